#include "core/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/ascii.h"
#include "core/error.h"
#include "core/utf8.h"

namespace kivo {

namespace {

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

}  // namespace

void JsonReader::skipSpace() {
    pos_ = spaceEnd(pos_);
}

size_t JsonReader::spaceEnd(size_t from) const {
    while (from < n_ && isJsonSpace(s_[from])) ++from;
    return from;
}

// Counts the values of the value ahead without building any: a container holds one more for each comma in
// it and one for a first element or member; a string's bytes are passed over. Exact for every text the
// parser accepts; a text it would refuse anyway may be refused for its count first.
void JsonReader::refuseTooManyValues() {
    size_t p = spaceEnd(pos_);
    if (p >= n_ || (s_[p] != '[' && s_[p] != '{')) return;  // a scalar, or what is no value at all
    size_t values = 1;
    int depth = 0;
    for (; p < n_; ++p) {
        const char c = s_[p];
        size_t next = 0;  // where a further value begins; 0 when none does here
        if (c == '"') {
            // To the closing quote: the first one after an even run of backslashes.
            for (;;) {
                const void* quote = std::memchr(s_ + p + 1, '"', n_ - p - 1);
                if (!quote) return;  // unterminated: the parser says so
                p = static_cast<size_t>(static_cast<const char*>(quote) - s_);
                size_t backslashes = 0;
                while (s_[p - 1 - backslashes] == '\\') ++backslashes;
                if (backslashes % 2 == 0) break;
            }
        } else if (c == '[' || c == '{') {
            ++depth;
            const size_t first = spaceEnd(p + 1);
            if (first < n_ && s_[first] != ']' && s_[first] != '}') next = first;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) return;
        } else if (c == ',') {
            next = spaceEnd(p + 1);
        }
        if (next != 0 && ++values > maxValues_) {
            pos_ = next;
            fail("too many values");
        }
    }
}

bool JsonReader::follows(const char* word, size_t length) const {
    return n_ - pos_ >= length && std::memcmp(s_ + pos_, word, length) == 0;
}

// Fills `out` in place (a fresh Null), so containers are built where they stay.
void JsonReader::parseValue(Json& out) {
    skipSpace();
    if (pos_ >= n_) fail("unexpected end");
    if (++depth_ > kJsonMaxDepth) fail("too deep");
    switch (s_[pos_]) {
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
    --depth_;
}

void JsonReader::parseObject(Json& out) {
    ++pos_;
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
        if (pos_ >= n_ || s_[pos_] != ':') fail("expected :");
        ++pos_;
        // Keys mostly come in order (this writer's, and most servers'): the hint makes such an insert
        // constant time.
        size_t before = members.size();
        auto it = members.try_emplace(members.end(), key);
        if (members.size() == before) it->second = Json();  // a later duplicate replaces the earlier value
        parseValue(it->second);
    } while (another('}', "expected , or }"));
}

void JsonReader::parseArray(Json& out) {
    ++pos_;
    out.kind = Json::Kind::Array;
    out.arr = std::make_shared<std::vector<Json>>();
    auto& items = *out.arr;
    if (closesAt(']')) return;
    do {
        parseValue(items.emplace_back());
    } while (another(']', "expected , or ]"));
}

// Right after the opening byte: true for an empty container, whose closing byte is then consumed.
bool JsonReader::closesAt(char close) {
    skipSpace();
    if (pos_ >= n_ || s_[pos_] != close) return false;
    ++pos_;
    return true;
}

// After a member or element: true when a comma announces the next, false at the closing byte.
bool JsonReader::another(char close, const char* expected) {
    skipSpace();
    if (pos_ < n_ && s_[pos_] == ',') {
        ++pos_;
        return true;
    }
    if (pos_ >= n_ || s_[pos_] != close) fail(expected);
    ++pos_;
    return false;
}

// Only the word is checked; whatever follows it is judged by the caller.
void JsonReader::parseWord(Json& out) {
    if (follows("true", 4)) {
        out = Json(true);
        pos_ += 4;
    } else if (follows("false", 5)) {
        out = Json(false);
        pos_ += 5;
    } else if (follows("null", 4)) {
        pos_ += 4;
    } else {
        fail("unexpected character");
    }
}

// The token is every following byte that can occur in a number; its longest leading part that forms a
// number is the value (a lone minus sign gives 0), the rest of the token is ignored.
void JsonReader::parseNumber(Json& out) {
    size_t start = pos_;
    while (pos_ < n_ && isNumberByte(s_[pos_])) ++pos_;
    double value = 0;
    auto r = std::from_chars(s_ + start, s_ + pos_, value);
    if (r.ec == std::errc::result_out_of_range) value = outOfRangeNumber(s_ + start, r.ptr);
    out.kind = Json::Kind::Number;
    out.number = value;
}

void JsonReader::parseString(std::string& out) {
    if (pos_ >= n_ || s_[pos_] != '"') fail("expected string");
    ++pos_;
    for (;;) {
        size_t run = pos_;
        while (pos_ < n_ && s_[pos_] != '"' && s_[pos_] != '\\') ++pos_;
        out.append(s_ + run, pos_ - run);
        if (pos_ >= n_) fail("unterminated string");
        if (s_[pos_++] == '"') return;
        if (pos_ >= n_) fail("unterminated string");
        if (s_[pos_] == 'u') {
            ++pos_;
            parseUnicodeEscape(out);
            continue;
        }
        char decoded = simpleEscape(s_[pos_]);
        if (!decoded) fail("bad escape");
        out += decoded;
        ++pos_;
    }
}

// At the four hex digits after "\u". A high surrogate joins the low surrogate escaped right after it;
// any other value, a lone surrogate included, stands alone.
void JsonReader::parseUnicodeEscape(std::string& out) {
    if (n_ - pos_ < 4) fail("short \\u escape");
    uint32_t cp = hex4();
    pos_ += 4;
    if (cp >= 0xD800 && cp <= 0xDBFF && n_ - pos_ >= 6 && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
        pos_ += 2;
        uint32_t low = hex4();
        if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = (cp - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
            pos_ += 4;
        } else {
            pos_ -= 2;  // not a pair: the next escape is read on its own
        }
    }
    appendUtf8(out, cp);
}

uint32_t JsonReader::hex4() const {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        int digit = hexDigitValue(s_[pos_ + i]);
        if (digit < 0) fail("bad \\u escape");
        value = value << 4 | digit;
    }
    return value;
}

void JsonReader::fail(const char* message) const {
    throw Error(std::string("Bad JSON from server: ") + message + " at " + std::to_string(pos_));
}

Json::Kind JsonReader::peek() {
    skipSpace();
    if (pos_ >= n_) return Json::Kind::Null;
    switch (s_[pos_]) {
        case '{':
            return Json::Kind::Object;
        case '[':
            return Json::Kind::Array;
        case '"':
            return Json::Kind::String;
        case 't':
        case 'f':
            return Json::Kind::Bool;
        case '-':
            return Json::Kind::Number;
        default:
            return isAsciiDigit(s_[pos_]) ? Json::Kind::Number : Json::Kind::Null;
    }
}

Json JsonReader::value() {
    refuseTooManyValues();
    Json out;
    parseValue(out);
    return out;
}

bool JsonReader::readString(std::string& out) {
    if (peek() != Json::Kind::String) return false;
    out.clear();
    parseString(out);
    return true;
}

bool JsonReader::enter(char open) {
    skipSpace();
    if (pos_ >= n_ || s_[pos_] != open) {
        skip();
        return false;
    }
    if (++depth_ > kJsonMaxDepth) fail("too deep");
    ++pos_;
    first_.push_back(true);
    return true;
}

bool JsonReader::enterObject() {
    return enter('{');
}

bool JsonReader::enterArray() {
    return enter('[');
}

// Before the next member or element of the innermost container stepped into: true when one follows;
// false at the closing byte, which is consumed and the container left.
bool JsonReader::leaveOrGoOn(char close, const char* expected) {
    if (first_.empty()) fail("not in a container");
    bool more;
    if (first_.back()) {
        first_.back() = false;
        more = !closesAt(close);
    } else {
        more = another(close, expected);
    }
    if (!more) {
        first_.pop_back();
        --depth_;
    }
    return more;
}

bool JsonReader::nextKey(std::string& key) {
    if (!leaveOrGoOn('}', "expected , or }")) return false;
    skipSpace();
    key.clear();
    parseString(key);
    skipSpace();
    if (pos_ >= n_ || s_[pos_] != ':') fail("expected :");
    ++pos_;
    return true;
}

bool JsonReader::nextItem() {
    return leaveOrGoOn(']', "expected , or ]");
}

void JsonReader::finish() {
    skipSpace();
    if (pos_ < n_) fail("trailing data");
}

}  // namespace kivo
