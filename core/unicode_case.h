#pragma once
// Upper- and lower-casing of any UTF-8 text by Unicode's rules, the same in every locale (the root
// locale's mappings: "ß" upper-cases to "SS", "İ" lower-cases to "i̇").

#include <string>
#include <string_view>

namespace kivo {

std::string unicodeUpper(std::string_view utf8);
std::string unicodeLower(std::string_view utf8);

}  // namespace kivo
