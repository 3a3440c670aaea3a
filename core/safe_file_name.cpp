/*
 * Cleans a name as code points first, then adjusts the UTF-8 result. The order matters: trimming
 * can leave nothing, which is settled before the first byte is looked at, and the length is
 * checked last so that an added underscore counts too.
 */
#include "core/safe_file_name.h"

#include "core/ascii.h"
#include "core/utf8.h"

namespace kivo {

namespace {

// Compares the whole stem in upper case: "com1" is reserved, while "COM0" and "COM10" are not.
bool reservedDeviceName(const std::string& stem) {
    static constexpr std::string_view kNames[] = {"CON", "PRN", "AUX", "NUL"};
    std::string upper;
    for (char c : stem) upper.push_back(asciiUpper(c));
    for (std::string_view n : kNames)
        if (upper == n) return true;
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string safeFileName(std::string_view name) {
    std::u32string kept;
    for (char32_t c : codePointsOf(name)) {
        if (isHiddenFormatChar(c)) continue;
        bool refused = c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' ||
                       c == '\\' || c == '|' || c == '?' || c == '*';
        kept.push_back(refused ? U'_' : c);
    }
    while (!kept.empty() && (kept.back() == U' ' || kept.back() == U'.')) kept.pop_back();
    size_t start = 0;
    while (start < kept.size() && kept[start] == U' ') ++start;

    std::string out;
    for (size_t i = start; i < kept.size(); ++i) appendUtf8(out, kept[i]);
    if (out.empty()) return "attachment";

    // The stem ends at the first dot, so "nul.tar.gz" is caught as well.
    if (reservedDeviceName(out.substr(0, out.find('.')))) out.insert(out.begin(), '_');
    if (out[0] == '.') out.insert(out.begin(), '_');

    if (out.size() > kMaxFileNameBytes) {
        std::string extension;
        size_t dot = out.rfind('.');
        if (dot != std::string::npos && dot > 0) {
            std::string_view ext = std::string_view(out).substr(dot);
            // A longer tail is not treated as an extension and is cut with the rest.
            if (codePointsOf(ext).size() <= 12) extension = ext;
        }
        // With ".pdf" kept, the stem may take 196 bytes.
        std::string stem(cutUtf8(out, kMaxFileNameBytes - extension.size()));
        out = stem + extension;
    }
    return out;
}

}  // namespace kivo
