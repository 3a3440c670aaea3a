/*
 * Converts between Json values and JSON text, and reads a value leniently as another kind. Parsing
 * hands the text to a JsonReader, which builds the tree; dumping walks the tree recursively and
 * appends to one output string. Accessors check kind before touching a payload and return
 * references, either into the shared container or to the empty constants below. push and set write
 * through the shared pointer, so the change reaches each copy holding the same container.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/ascii.h"
#include "core/error.h"
#include "core/json_reader.h"

namespace kivo {

const Json kJsonNull;
const std::vector<Json> kJsonEmptyArray;
const std::map<std::string, Json> kJsonEmptyObject;

namespace {

// Integers below 9e15 as plain digits (exact in a double); everything else as printf's "%.17g" would,
// which reads back to the same double.
void appendNumberText(std::string& out, double d) {
    // The longest output takes 24 characters, as in -1.2345678901234567e-308, so the conversion
    // cannot run out of room and r.ec needs no check.
    char buf[32];
    std::to_chars_result r;
    // The bound also keeps the cast within int64_t; infinity and NaN fail the condition and take
    // the other branch.
    if (d == std::floor(d) && std::fabs(d) < 9e15) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(d));  // -0 becomes 0
    } else {
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
    }
    out.append(buf, r.ptr);
}

// Leading white space and a sign allowed, digits up to the first other byte, saturating on overflow;
// false when no digit was read.
bool parseLeadingInt(const std::string& s, int64_t& value) {
    size_t i = 0;
    while (i < s.size() && isAsciiSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // A negative number may reach 2^63, one more than a positive one.
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t magnitude = 0;
    size_t digits = 0;
    for (; i < s.size() && isAsciiDigit(s[i]); ++i, ++digits) {
        unsigned d = s[i] - '0';
        // Tests before multiplying, so nothing wraps. With limit 9223372036854775807 and d = 8, a
        // magnitude of 922337203685477580 exceeds (limit - d) / 10 = 922337203685477579 and
        // saturates; further digits leave it at limit.
        magnitude = magnitude > (limit - d) / 10 ? limit : magnitude * 10 + d;
    }
    if (digits == 0) return false;
    // Negates while unsigned, because 2^63 has no positive int64_t to negate.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

}  // namespace

// Allocates at once, so copies made before the first push already share the array.
Json Json::array() {
    Json j;
    j.kind = Kind::Array;
    j.arr = std::make_shared<std::vector<Json>>();
    return j;
}

Json Json::object() {
    Json j;
    j.kind = Kind::Object;
    j.obj = std::make_shared<std::map<std::string, Json>>();
    return j;
}

// The default serves only null, arrays and objects: a string other than these two gives false,
// even "yes" or an empty one.
bool Json::asBool(bool def) const {
    switch (kind) {
        case Kind::Bool:
            return boolean;
        case Kind::Number:
            return number != 0;  // NaN too
        case Kind::String:
            return text == "1" || text == "true";
        default:
            return def;
    }
}

int64_t Json::asInt(int64_t def) const {
    switch (kind) {
        case Kind::Number:
            // llround has no answer outside int64 (nor for NaN): saturate instead.
            if (std::isnan(number)) return def;
            // 2^63 is exact as a double while the int64_t maximum is not, hence >= against the
            // power of two.
            if (number >= 0x1p63) return std::numeric_limits<int64_t>::max();
            if (number <= -0x1p63) return std::numeric_limits<int64_t>::min();
            // Halves round away from zero, so the number 2.5 gives 3, whereas the string "2.5"
            // stops at the point and gives 2.
            return std::llround(number);
        case Kind::String: {
            int64_t value;
            return parseLeadingInt(text, value) ? value : def;
        }
        case Kind::Bool:
            return boolean ? 1 : 0;
        default:
            return def;
    }
}

std::string Json::asString(const std::string& def) const {
    switch (kind) {
        case Kind::String:
            return text;
        case Kind::Number: {
            std::string out;
            // 0.1 comes out as 0.10000000000000001. Infinity becomes "inf" here, although dumpTo
            // writes null for it.
            appendNumberText(out, number);
            return out;
        }
        case Kind::Bool:
            return boolean ? "true" : "false";
        default:
            return def;
    }
}

const std::vector<Json>& Json::items() const {
    return kind == Kind::Array && arr ? *arr : kJsonEmptyArray;
}

const std::map<std::string, Json>& Json::members() const {
    return kind == Kind::Object && obj ? *obj : kJsonEmptyObject;
}

const Json& Json::get(const std::string& key) const {
    if (kind != Kind::Object || !obj) return kJsonNull;
    // find, unlike operator[], adds no member for a missing key.
    auto it = obj->find(key);
    return it == obj->end() ? kJsonNull : it->second;
}

const Json& Json::at(size_t index) const {
    const auto& list = items();
    return index < list.size() ? list[index] : kJsonNull;
}

// True also for a member whose value is null, which get alone cannot tell from a missing one.
bool Json::has(const std::string& key) const {
    return kind == Kind::Object && obj && obj->count(key) != 0;
}

size_t Json::size() const {
    if (kind == Kind::Array) return items().size();
    if (kind == Kind::Object) return members().size();
    return 0;
}

// Taking value by copy lets an element of this same array be pushed even if the vector
// reallocates; references obtained earlier from at may then dangle. Never push a value that shares
// this array: it would contain itself and dumpTo would not end.
Json& Json::push(Json value) {
    if (kind != Kind::Array || !arr) {
        // A new vector, not a cleared one, leaves other holders of an old array untouched.
        kind = Kind::Array;
        arr = std::make_shared<std::vector<Json>>();
    }
    arr->push_back(std::move(value));
    return *this;
}

Json& Json::set(std::string key, Json value) {
    if (kind != Kind::Object || !obj) {
        kind = Kind::Object;
        obj = std::make_shared<std::map<std::string, Json>>();
    }
    (*obj)[std::move(key)] = std::move(value);
    return *this;
}

void appendJsonString(std::string& out, const std::string& s) {
    out += '"';
    // Start of the bytes not yet copied; plain stretches are appended whole when an escape or the
    // end is reached.
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped.
        unsigned char c = s[i];
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(escape, sizeof escape);
            }
        }
    }
    out.append(s, run, std::string::npos);
    out += '"';
}

void Json::dumpTo(std::string& out) const {
    switch (kind) {
        case Kind::Null:
            out += "null";
            break;
        case Kind::Bool:
            out += boolean ? "true" : "false";
            break;
        case Kind::Number:
            // JSON has no infinity nor NaN: null keeps the text readable.
            if (std::isfinite(number))
                appendNumberText(out, number);
            else
                out += "null";
            break;
        case Kind::String:
            appendJsonString(out, text);
            break;
        case Kind::Array: {
            out += '[';
            bool first = true;
            for (const Json& item : items()) {
                if (!first) out += ',';
                first = false;
                item.dumpTo(out);
            }
            out += ']';
            break;
        }
        case Kind::Object: {
            out += '{';
            bool first = true;
            // Members come out in key byte order, whatever order they were set in.
            for (const auto& [key, value] : members()) {
                if (!first) out += ',';
                first = false;
                appendJsonString(out, key);
                out += ':';
                value.dumpTo(out);
            }
            out += '}';
            break;
        }
    }
}

std::string Json::dump() const {
    std::string out;
    dumpTo(out);
    return out;
}

Json Json::parse(const std::string& text) {
    JsonReader reader(text);
    Json value = reader.value();
    // Without this, "1 2" would parse as 1; here it fails with "trailing data" at 2.
    reader.finish();
    return value;
}

}  // namespace kivo
