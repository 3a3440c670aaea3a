/*
 * Small text helpers that work byte by byte and ignore the locale. The case-insensitive searches
 * all rest on iequals, and trim is a copy of what trimView finds. The views from trimView and
 * trimEnd point into the caller's text, so they are valid only as long as it is; the other text
 * results are new strings.
 */
#include "core/text.h"

#include "core/ascii.h"

namespace kivo {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiUpper(c);
    return out;
}

std::string trim(std::string_view text, std::string_view set) {
    return std::string(trimView(text, set));
}

std::string_view trimView(std::string_view text, std::string_view set) {
    size_t first = text.find_first_not_of(set);
    // Nothing but characters of the set leaves an empty view; past this line a last kept character
    // is sure to exist.
    if (first == std::string_view::npos) return set.empty() ? text : std::string_view();
    size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

std::string_view trimEnd(std::string_view text, std::string_view set) {
    const size_t last = text.find_last_not_of(set);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

bool istartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// The start is tested before the needle, so an empty needle is found at any start up to and
// including the end, but not beyond it.
size_t ifind(std::string_view haystack, std::string_view needle, size_t start) {
    if (start > haystack.size()) return std::string_view::npos;
    if (needle.empty()) return start;
    if (needle.size() > haystack.size()) return std::string_view::npos;
    char first = asciiLower(needle[0]);
    // Comparing the first character here spares most positions the full comparison.
    for (size_t i = start; i + needle.size() <= haystack.size(); ++i)
        if (asciiLower(haystack[i]) == first && iequals(haystack.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty pattern matches everywhere without moving forward, so the loop below would never
    // end.
    if (from.empty()) return text;
    size_t pos = text.find(from);
    if (pos == std::string::npos) return text;
    // Built afresh: replacing in place would move the rest of the text at every match.
    std::string out;
    out.reserve(text.size());
    size_t begin = 0;
    for (; pos != std::string::npos; pos = text.find(from, begin)) {
        out.append(text, begin, pos - begin);
        out.append(to);
        // The search resumes after the match in the original text, so inserted text is never
        // searched: "aa" to "b" turns "aaa" into "ba".
        begin = pos + from.size();
    }
    out.append(text, begin, std::string::npos);
    return out;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> fields;
    size_t begin = 0;
    for (size_t pos; (pos = text.find(separator, begin)) != std::string_view::npos; begin = pos + 1)
        fields.emplace_back(text.substr(begin, pos - begin));
    // The rest after the last separator is a field even when empty: "a,,b" gives three fields,
    // "a," two, and an empty text one.
    fields.emplace_back(text.substr(begin));
    return fields;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isAsciiSpace(text[i])) ++i;
        size_t begin = i;
        while (i < text.size() && !isAsciiSpace(text[i])) ++i;
        // Trailing spaces leave i equal to begin, and no empty word is added.
        if (i > begin) words.emplace_back(text.substr(begin, i - begin));
    }
    return words;
}

// Takes digits only, with no sign or spaces; leading zeros are allowed. On failure out keeps its
// old value.
bool parseUint(std::string_view text, uint64_t& out) {
    if (text.empty()) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i])) return false;
        // A fixed bound before each further digit keeps value * 10 + 9 inside 64 bits.
        if (i > 0 && value > 1844674407370955160ull) return false;
        value = value * 10 + uint64_t(text[i] - '0');
    }
    out = value;
    return true;
}

uint64_t toUint(std::string_view text, uint64_t fallback) {
    uint64_t value;
    // value is unset when parsing fails, so it is read only on success.
    return parseUint(text, value) ? value : fallback;
}

std::string groupedDigits(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets
        // one with six left and one with three left, "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace kivo
