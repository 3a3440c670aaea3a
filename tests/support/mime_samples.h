#pragma once
// Small MIME messages made in tests.

#include <string>
#include <string_view>
#include <vector>

namespace kivo::test {

// A multipart/mixed message (boundary "B") of the given parts, each its header lines, a blank line and
// its body.
inline std::string mixedMessage(const std::vector<std::string>& parts) {
    std::string raw = "Content-Type: multipart/mixed; boundary=B\n\n";
    for (const std::string& part : parts) raw += "--B\n" + part + "\n";
    return raw + "--B--\n";
}

// The text with CR LF line ends.
inline std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A message nested `depth` multipart levels deep (boundaries that are no prefix of one another) around
// the given innermost part.
inline std::string nestedMessage(int depth, const std::string& innermost) {
    std::string raw;
    for (int level = 0; level < depth; ++level)
        raw += "Content-Type: multipart/mixed; boundary=b" + std::to_string(level) + "x\n\n--b" +
               std::to_string(level) + "x\n";
    return raw + innermost;
}

}  // namespace kivo::test
