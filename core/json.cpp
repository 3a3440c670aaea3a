#include "core/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/ascii.h"
#include "core/error.h"
#include "core/utf8.h"

namespace kivo {

const Json kJsonNull;
const std::vector<Json> kJsonEmptyArray;
const std::map<std::string, Json> kJsonEmptyObject;

namespace {

// Integers below 9e15 as plain digits (exact in a double); everything else as printf's "%.17g" would,
// which reads back to the same double.
void appendNumberText(std::string& out, double d) {
    char buf[32];
    std::to_chars_result r;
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
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t magnitude = 0;
    size_t digits = 0;
    for (; i < s.size() && isAsciiDigit(s[i]); ++i, ++digits) {
        unsigned d = s[i] - '0';
        magnitude = magnitude > (limit - d) / 10 ? limit : magnitude * 10 + d;
    }
    if (digits == 0) return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNumberByte(char c) {
    return isAsciiDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The byte that a backslash and c stand for; 0 when that is no such escape (u is read apart).
char simpleEscape(char c) {
    switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

// from_chars leaves the value alone when the number is too large or too small for a double, where strtod
// gives infinity or zero. Which one follows from the decimal exponent of the first significant digit.
double outOfRangeNumber(const char* p, const char* end) {
    bool negative = *p == '-';
    if (negative) ++p;
    int64_t magnitude = 0;  // digits before the point, or minus the zeros after it before the first digit
    bool significant = false, afterPoint = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (*p != '0' || significant) {
            if (!afterPoint) ++magnitude;
            significant = true;
        } else if (afterPoint) {
            --magnitude;
        }
    }
    int64_t exponent = 0;
    if (p < end) {
        ++p;
        bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end && isAsciiDigit(*p); ++p) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    double value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

class JsonParser {
public:
    explicit JsonParser(const std::string& text) : s(text.data()), n(text.size()) {}

    Json parseDocument() {
        Json value;
        parseValue(value);
        skipSpace();
        if (pos < n) fail("trailing data");
        return value;
    }

private:
    void skipSpace() {
        while (pos < n && isJsonSpace(s[pos])) ++pos;
    }

    bool follows(const char* word, size_t length) const {
        return n - pos >= length && std::memcmp(s + pos, word, length) == 0;
    }

    // Fills `out` in place (a fresh Null), so containers are built where they stay.
    void parseValue(Json& out) {
        skipSpace();
        if (pos >= n) fail("unexpected end");
        if (++depth > kJsonMaxDepth) fail("too deep");
        switch (s[pos]) {
            case '{':
                parseObject(out);
                break;
            case '[':
                parseArray(out);
                break;
            case '"':
                out.kind = Json::Kind::String;
                parseString(out.text);
                break;
            case 't':
            case 'f':
            case 'n':
                parseWord(out);
                break;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                parseNumber(out);
                break;
            default:
                fail("unexpected character");
        }
        --depth;
    }

    void parseObject(Json& out) {
        ++pos;
        out.kind = Json::Kind::Object;
        out.obj = std::make_shared<std::map<std::string, Json>>();
        auto& members = *out.obj;
        if (closesAt('}')) return;
        std::string key;
        do {
            skipSpace();
            key.clear();
            parseString(key);
            skipSpace();
            if (pos >= n || s[pos] != ':') fail("expected :");
            ++pos;
            // Keys mostly come in order (this writer's, and most servers'): the hint makes such an insert
            // constant time.
            size_t before = members.size();
            auto it = members.try_emplace(members.end(), key);
            if (members.size() == before)
                it->second = Json();  // a later duplicate replaces the earlier value
            parseValue(it->second);
        } while (another('}', "expected , or }"));
    }

    void parseArray(Json& out) {
        ++pos;
        out.kind = Json::Kind::Array;
        out.arr = std::make_shared<std::vector<Json>>();
        auto& items = *out.arr;
        if (closesAt(']')) return;
        do {
            parseValue(items.emplace_back());
        } while (another(']', "expected , or ]"));
    }

    // Right after the opening byte: true for an empty container, whose closing byte is then consumed.
    bool closesAt(char close) {
        skipSpace();
        if (pos >= n || s[pos] != close) return false;
        ++pos;
        return true;
    }

    // After a member or element: true when a comma announces the next, false at the closing byte.
    bool another(char close, const char* expected) {
        skipSpace();
        if (pos < n && s[pos] == ',') {
            ++pos;
            return true;
        }
        if (pos >= n || s[pos] != close) fail(expected);
        ++pos;
        return false;
    }

    // Only the word is checked; whatever follows it is judged by the caller.
    void parseWord(Json& out) {
        if (follows("true", 4)) {
            out = Json(true);
            pos += 4;
        } else if (follows("false", 5)) {
            out = Json(false);
            pos += 5;
        } else if (follows("null", 4)) {
            pos += 4;
        } else {
            fail("unexpected character");
        }
    }

    // The token is every following byte that can occur in a number; its longest leading part that forms a
    // number is the value (a lone minus sign gives 0), the rest of the token is ignored.
    void parseNumber(Json& out) {
        size_t start = pos;
        while (pos < n && isNumberByte(s[pos])) ++pos;
        double value = 0;
        auto r = std::from_chars(s + start, s + pos, value);
        if (r.ec == std::errc::result_out_of_range) value = outOfRangeNumber(s + start, r.ptr);
        out.kind = Json::Kind::Number;
        out.number = value;
    }

    void parseString(std::string& out) {
        if (pos >= n || s[pos] != '"') fail("expected string");
        ++pos;
        for (;;) {
            size_t run = pos;
            while (pos < n && s[pos] != '"' && s[pos] != '\\') ++pos;
            out.append(s + run, pos - run);
            if (pos >= n) fail("unterminated string");
            if (s[pos++] == '"') return;
            if (pos >= n) fail("unterminated string");
            if (s[pos] == 'u') {
                ++pos;
                parseUnicodeEscape(out);
                continue;
            }
            char decoded = simpleEscape(s[pos]);
            if (!decoded) fail("bad escape");
            out += decoded;
            ++pos;
        }
    }

    // At the four hex digits after "\u". A high surrogate joins the low surrogate escaped right after it;
    // any other value, a lone surrogate included, stands alone.
    void parseUnicodeEscape(std::string& out) {
        if (n - pos < 4) fail("short \\u escape");
        uint32_t cp = hex4();
        pos += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF && n - pos >= 6 && s[pos] == '\\' && s[pos + 1] == 'u') {
            pos += 2;
            uint32_t low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = (cp - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
                pos += 4;
            } else {
                pos -= 2;  // not a pair: the next escape is read on its own
            }
        }
        appendUtf8(out, cp);
    }

    uint32_t hex4() const {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) {
            int digit = hexDigitValue(s[pos + i]);
            if (digit < 0) fail("bad \\u escape");
            value = value << 4 | digit;
        }
        return value;
    }

    [[noreturn]] void fail(const char* msg) const {
        throw Error(std::string("Bad JSON from server: ") + msg + " at " + std::to_string(pos));
    }

    const char* s;  // the text, not owned
    size_t n;
    size_t pos = 0;  // offset of the next byte
    int depth = 0;   // values being parsed, nested
};

}  // namespace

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
            if (number >= 0x1p63) return std::numeric_limits<int64_t>::max();
            if (number <= -0x1p63) return std::numeric_limits<int64_t>::min();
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
    auto it = obj->find(key);
    return it == obj->end() ? kJsonNull : it->second;
}

const Json& Json::at(size_t index) const {
    const auto& list = items();
    return index < list.size() ? list[index] : kJsonNull;
}

bool Json::has(const std::string& key) const {
    return kind == Kind::Object && obj && obj->count(key) != 0;
}

size_t Json::size() const {
    if (kind == Kind::Array) return items().size();
    if (kind == Kind::Object) return members().size();
    return 0;
}

Json& Json::push(Json value) {
    if (kind != Kind::Array || !arr) {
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
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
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
    return JsonParser(text).parseDocument();
}

}  // namespace kivo
