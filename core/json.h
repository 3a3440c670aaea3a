#pragma once
// Kivo's one JSON value: server requests and answers, the Microsoft sign-in answers and token blob, and the
// JSON that other parts keep in text columns. Arrays and objects are shared between copies (no
// copy-on-write), so handing a parsed answer around copies no elements. Accessors are lenient: a missing
// member, a wrong kind or an index out of range gives a shared null or empty value, or the caller's default.
// A value serves one thread at a time; copies may live on different threads.

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kivo {

class Json {
public:
    enum class Kind : int { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    // Only the payload that belongs to `kind` is read; the others may hold leftovers.
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;  // every number, integers included
    std::string text;   // bytes as received: UTF-8 by convention, never checked
    std::shared_ptr<std::vector<Json>> arr;
    std::shared_ptr<std::map<std::string, Json>> obj;  // ordered by key bytes

    Json() = default;
    Json(bool b) : kind(Kind::Bool), boolean(b) {}
    Json(double d) : kind(Kind::Number), number(d) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Json(T i) : kind(Kind::Number), number(static_cast<double>(i)) {}
    Json(std::string s) : kind(Kind::String), text(std::move(s)) {}
    Json(const char* s) : kind(Kind::String), text(s) {}  // not a Bool

    static Json array();
    static Json object();

    bool asBool(bool def = false) const;
    int64_t asInt(int64_t def = 0) const;
    std::string asString(const std::string& def = {}) const;

    const std::vector<Json>& items() const;
    const std::map<std::string, Json>& members() const;
    const Json& get(const std::string& key) const;
    const Json& at(size_t index) const;
    bool has(const std::string& key) const;
    size_t size() const;

    // Turn a value of another kind into a fresh container first; the change is seen by every copy that
    // shares the container.
    Json& push(Json value);
    Json& set(std::string key, Json value);

    // Compact JSON; a number that is infinite or NaN is written as null, so the text always reads back.
    void dumpTo(std::string& out) const;
    std::string dump() const;

    // One JSON text; raises Error "Bad JSON from server: <reason> at <byte offset>". At most 200 values may
    // be nested, scalars included, and the text may hold at most kJsonMaxValues values in all.
    static Json parse(const std::string& text);
};

inline constexpr int kJsonMaxDepth = 200;
// The most values one parse builds, containers and scalars alike, counted before any is built. A value
// costs about eighty bytes of tree and a flat array of zeros holds one in every two bytes of text, so this
// bounds what a hostile text can make of its bytes (a tree of at most about 90 MiB), where the largest
// answers the program asks for, a whole address book, hold well under half a million values.
inline constexpr size_t kJsonMaxValues = 1'000'000;

// What the accessors hand out for a missing value; never changed.
extern const Json kJsonNull;
extern const std::vector<Json> kJsonEmptyArray;
extern const std::map<std::string, Json> kJsonEmptyObject;

// s as a JSON string literal: only the quote, the backslash and bytes below 0x20 are escaped.
void appendJsonString(std::string& out, const std::string& s);

}  // namespace kivo
