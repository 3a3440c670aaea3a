#pragma once
// Text folded for matching what someone types against names and addresses: compatibility decomposition
// (NFKD), combining accents (U+0300 to U+036F) dropped, then lower case. "Ëlise" and "elise" fold alike,
// and so do "ﬁ" and "fi". The same in every locale.

#include <string>
#include <string_view>

namespace kivo {

std::string searchFold(std::string_view utf8);

}  // namespace kivo
