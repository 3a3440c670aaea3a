#pragma once
// Text that a server sent, made fit to show on the desktop and to copy: what would act rather than show
// (isDisguisingChar: line breaks, escape, the direction overrides, ...) is written as its code point, so a
// server's message can neither start a line that looks like another's, drive the terminal it is pasted
// into, nor turn itself around.
//
//   visibleText("ok\n\u202E\x1b[2J")  // "ok<U+000A><U+202E><U+001B>[2J"

#include <string>
#include <string_view>

namespace kivo {

// Ill-formed UTF-8 becomes U+FFFD; each disguising character (all lie below U+10000) becomes "<U+", its
// code point in four upper-case hexadecimal digits, and ">".
std::string visibleText(std::string_view text);

}  // namespace kivo
