#include "app/layout_settings.h"

#include <cmath>

#include "core/percent_encoding.h"
#include "core/text.h"

namespace kivo {

namespace {

std::string escapeKey(const std::string& key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == ';')
            out += "%3B";
        else if (c == '=')
            out += "%3D";
        else if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

// A width as a whole number of DIPs, cut toward zero; widths beyond what a screen holds stay in range.
std::string widthText(float width) {
    if (!std::isfinite(width)) return "0";
    double w = std::trunc(std::fmax(-1e9, std::fmin(1e9, static_cast<double>(width))));
    return std::to_string(static_cast<long long>(w));
}

// A stored width: digits only; anything else (or a number too large) gives the fallback.
float widthValue(const std::string& text, float fallback) {
    uint64_t v = 0;
    if (!parseUint(text, v) || v > 1000000000) return fallback;
    return static_cast<float>(v);
}

// Calls `entry` with the unescaped key and the value of each field holding "=", split at its last "=".
template <typename Entry>
void eachEntry(const std::vector<std::string>& fields, size_t first, Entry entry) {
    for (size_t i = first; i < fields.size(); ++i) {
        size_t eq = fields[i].rfind('=');
        if (eq == std::string::npos) continue;
        entry(percentDecode(std::string_view(fields[i]).substr(0, eq)), fields[i].substr(eq + 1));
    }
}

}  // namespace

std::string folderKey(int64_t accountId, const std::string& folder) {
    std::string key = std::to_string(accountId);
    key += '|';
    key += folder;
    return key;
}

void readWidths(const std::string& value, float& sidebarWidth, std::map<std::string, float>& listWidths) {
    std::vector<std::string> fields = split(value, ';');
    if (!fields[0].empty()) sidebarWidth = widthValue(fields[0], kDefaultSidebarWidth);
    eachEntry(fields, 1, [&](std::string key, const std::string& width) {
        listWidths[std::move(key)] = widthValue(width, kDefaultListWidth);
    });
}

std::string writeWidths(float sidebarWidth, const std::map<std::string, float>& listWidths) {
    std::string out = widthText(sidebarWidth);
    for (const auto& [key, width] : listWidths) {
        out += ';';
        out += escapeKey(key);
        out += '=';
        out += widthText(width);
    }
    return out;
}

void readPanes(const std::string& value, std::map<std::string, bool>& paneByFolder) {
    eachEntry(split(value, ';'), 0,
              [&](std::string key, const std::string& on) { paneByFolder[std::move(key)] = on == "1"; });
}

std::string writePanes(const std::map<std::string, bool>& paneByFolder) {
    std::string out;
    for (const auto& [key, on] : paneByFolder) {
        out += escapeKey(key);
        out += on ? "=1;" : "=0;";
    }
    return out;
}

}  // namespace kivo
