#include "core/safe_file_name.h"

#include <vector>

#include "core/ascii.h"
#include "core/utf8.h"

namespace kivo {

namespace {

std::vector<char32_t> codePoints(std::string_view utf8) {
    std::string valid = validUtf8(std::string(utf8));
    std::vector<char32_t> out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        unsigned char c = static_cast<unsigned char>(valid[i]);
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len && i + k < valid.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

bool invisible(char32_t c) {
    return c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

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
    std::vector<char32_t> kept;
    for (char32_t c : codePoints(name)) {
        if (invisible(c)) continue;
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

    if (reservedDeviceName(out.substr(0, out.find('.')))) out.insert(out.begin(), '_');
    if (out[0] == '.') out.insert(out.begin(), '_');

    if (out.size() > kMaxFileNameBytes) {
        std::string extension;
        size_t dot = out.rfind('.');
        if (dot != std::string::npos && dot > 0) {
            std::string_view ext = std::string_view(out).substr(dot);
            if (codePoints(ext).size() <= 12) extension = ext;
        }
        std::string stem(cutUtf8(out, kMaxFileNameBytes - extension.size()));
        out = stem + extension;
    }
    return out;
}

}  // namespace kivo
