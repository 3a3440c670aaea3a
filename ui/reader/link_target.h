#pragma once
// What the reader shows of a link before it is opened, as a browser shows it: the address exactly as it
// will be opened, so a link whose text names one address and goes to another can be seen for what it is.
//
//   shownLinkTarget(" https://bank.example/ ")        // "https://bank.example/" (opening trims it too)
//   shownLinkTarget("https://x.example/\u202Efdp.exe")  // "https://x.example/%E2%80%AEfdp.exe"

#include <string>
#include <string_view>

namespace kivo {

// Longest target shown, in code points; a longer one ends in "…".
inline constexpr size_t kShownLinkLength = 600;

// The link trimmed as opening trims it; every character that acts rather than shows (isDisguisingChar) is
// written as the %-escapes of its UTF-8 bytes.
std::string shownLinkTarget(std::string_view link);

}  // namespace kivo
