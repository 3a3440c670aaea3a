#pragma once
// Reading JSON text piece by piece, for answers too large to hold as one Json tree: the caller walks
// objects and arrays member by member and takes each value it wants as a (small) Json, skipping the rest.
// It reads exactly what Json::parse reads, with the same errors (Error "Bad JSON from server: <reason> at
// <byte offset>") and the same limits; Json::parse is built on it.
//
//   JsonReader reader(body);
//   if (reader.enterObject()) {
//       std::string key;
//       while (reader.nextKey(key)) {
//           if (key == "changes" && reader.enterArray()) {
//               while (reader.nextItem()) use(reader.value());
//           } else {
//               reader.skip();
//           }
//       }
//   }
//   reader.finish();

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kivo {

class JsonReader {
public:
    // The text is not copied: it must outlive the reader. Each value built (value) may hold at most
    // `maxValues` values, itself included; they are counted before any is built, so a text holding more is
    // refused ("too many values", at the element or member one too many) without taking its memory.
    explicit JsonReader(std::string_view text, size_t maxValues = kJsonMaxValues)
        : s_(text.data()), n_(text.size()), maxValues_(maxValues) {}

    // The kind of the next value, by its first byte (Null also for what is no value: reading it fails).
    Json::Kind peek();
    // The next value, whole.
    Json value();
    // When the next value is a string, reads it into `out` (replacing what it held) and returns true;
    // otherwise reads nothing and returns false.
    bool readString(std::string& out);
    // Reads past the next value.
    void skip() { value(); }
    // At an object, steps into it and returns true; at any other value, reads past it and returns false.
    bool enterObject();
    // At an array, steps into it and returns true; at any other value, reads past it and returns false.
    bool enterArray();
    // In an object: the next member's key, whose value is then the next value; false (and the object is
    // left) at its end.
    bool nextKey(std::string& key);
    // In an array: true when another element follows as the next value; false (and the array is left) at
    // its end.
    bool nextItem();
    // Only white space may follow the document.
    void finish();

private:
    void skipSpace();
    size_t spaceEnd(size_t from) const;
    void refuseTooManyValues();
    bool follows(const char* word, size_t length) const;
    void parseValue(Json& out);
    void parseObject(Json& out);
    void parseArray(Json& out);
    bool closesAt(char close);
    bool another(char close, const char* expected);
    void parseWord(Json& out);
    void parseNumber(Json& out);
    void parseString(std::string& out);
    void parseUnicodeEscape(std::string& out);
    uint32_t hex4() const;
    bool enter(char open);
    bool leaveOrGoOn(char close, const char* expected);
    [[noreturn]] void fail(const char* message) const;

    const char* s_;  // the text, not owned
    size_t n_;
    size_t pos_ = 0;  // offset of the next byte
    int depth_ = 0;   // values being read, nested
    size_t maxValues_;
    // For each container stepped into by enterObject or enterArray: still before its first member.
    std::vector<bool> first_;
};

}  // namespace kivo
