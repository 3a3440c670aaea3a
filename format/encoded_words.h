#pragma once
// Header text: raw header values (folded, 8-bit, RFC 2047 encoded words) to clean UTF-8 for display.

#include <string>
#include <string_view>

namespace kivo {

// Unfolds, reads bytes that are not UTF-8 as Windows-1252, decodes B and Q encoded words from their
// charsets and trims. Never fails: what is not a well-formed encoded word passes through as text.
std::string decodeHeader(std::string_view value);

}  // namespace kivo
