#pragma once
// HTML character references, for turning HTML bodies into plain text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

struct NamedEntity {
    std::string_view name;
    uint32_t codePoint;
};

// The references Kivo knows by name (matched case-sensitively).
inline constexpr std::array<NamedEntity, 47> kNamedEntities = {{
    {"amp", 0x26},     {"lt", 0x3C},      {"gt", 0x3E},       {"quot", 0x22},     {"apos", 0x27},
    {"nbsp", 0xA0},    {"ensp", 0x2002},  {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},
    {"zwj", 0x200D},   {"shy", 0xAD},     {"hellip", 0x2026}, {"mdash", 0x2014},  {"ndash", 0x2013},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"laquo", 0xAB},
    {"raquo", 0xBB},   {"bull", 0x2022},  {"middot", 0xB7},   {"iexcl", 0xA1},    {"iquest", 0xBF},
    {"sect", 0xA7},    {"para", 0xB6},    {"copy", 0xA9},     {"reg", 0xAE},      {"trade", 0x2122},
    {"euro", 0x20AC},  {"pound", 0xA3},   {"cent", 0xA2},     {"yen", 0xA5},      {"deg", 0xB0},
    {"times", 0xD7},   {"divide", 0xF7},  {"eacute", 0xE9},   {"egrave", 0xE8},   {"aacute", 0xE1},
    {"agrave", 0xE0},  {"uuml", 0xFC},    {"ouml", 0xF6},     {"auml", 0xE4},     {"szlig", 0xDF},
    {"ntilde", 0xF1},  {"ccedil", 0xE7},
}};

// Named, decimal and hexadecimal references become UTF-8; anything not recognised stays as written.
std::string decodeEntities(std::string_view text);

}  // namespace kivo
