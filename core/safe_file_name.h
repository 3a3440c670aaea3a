#pragma once
// File names taken from mail (an attachment's name, a message's subject) made safe to create: no path
// separators or characters other systems refuse, no invisible or direction-changing characters that
// could disguise the real extension, no hidden files, no device names, and a bounded length.
//
//   safeFileName("\u202Egpj.exe")  // "gpj.exe": the override is dropped, the real extension shows
//   safeFileName("CON.txt")        // "_CON.txt"
//   safeFileName(".profile")       // "_.profile"

#include <string>
#include <string_view>

namespace kivo {

inline constexpr size_t kMaxFileNameBytes = 200;

// Always a usable name: "attachment" when nothing is left. At most kMaxFileNameBytes UTF-8 bytes, cut on
// a character boundary before the extension (up to 12 characters with its dot), which is kept.
std::string safeFileName(std::string_view name);

}  // namespace kivo
