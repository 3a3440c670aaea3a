/*
 * Splits a header value into its lower-cased main value and its named parameters, joining
 * parameters spread over RFC 2231 sections. parseParams() cuts the value with segments(), unquotes
 * each parameter, and either stores it at once or files it by base name and section number. Once
 * all segments are read, assemble() makes one string of each group, so sections may arrive in any
 * order.
 */
#include "format/mime_params.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "core/ascii.h"
#include "core/charset.h"
#include "core/percent_encoding.h"
#include "core/text.h"

namespace kivo {

namespace {

// The value between ';'s outside double quotes; a backslash inside quotes carries the next byte along.
std::vector<std::string_view> segments(std::string_view value) {
    std::vector<std::string_view> out;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted && c == '\\') {
            // Skipping the escaped byte keeps \" from ending the quoted text.
            if (i + 1 < value.size()) ++i;
        } else if (!quoted && c == ';') {
            out.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is pushed even when empty, so the result has at least one element and
    // parts.front() is valid. A quote never closed runs to the end.
    out.push_back(value.substr(start));
    return out;
}

std::string unquote(std::string_view value) {
    // The size test keeps a lone '"' from counting as both its opening and closing quote.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    std::string_view inner = value.substr(1, value.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        out += inner[i];
    }
    return out;
}

// A whole decimal number that a section number holds. A larger one names no section: taken modulo 2^32 it
// would come back as a low section ("filename*4294967296" as section 0) and replace the name.
bool sectionNumber(std::string_view text, int32_t& number) {
    // from_chars would take a minus sign for a signed number, so anything but digits is refused
    // first. Empty text passes this loop but fails the conversion.
    for (char c : text)
        if (!isAsciiDigit(c)) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

struct Section {
    std::string value;
    bool encoded = false;
};

// RFC 2231: the sections in order, the charset of the first one applied to the whole.
std::string assemble(const std::map<int32_t, Section>& sections) {
    std::string joined, charset;
    bool first = true;
    for (const auto& [number, section] : sections) {
        std::string_view data = section.value;
        if (first && section.encoded) {
            // In "UTF-8''%41" the quotes stand at 5 and 6: the charset is "UTF-8", the language
            // between them is skipped, and "%41" is left as data.
            size_t q1 = data.find('\'');
            size_t q2 = q1 == std::string_view::npos ? q1 : data.find('\'', q1 + 1);
            if (q2 != std::string_view::npos) {
                charset = data.substr(0, q1);
                data.remove_prefix(q2 + 1);
            }
        }
        first = false;
        // Only encoded sections are %-decoded; a '%' in a plain one is literal.
        if (section.encoded)
            joined += percentDecode(data);
        else
            joined += data;
    }
    // The charset is applied after joining, so a character whose bytes are split between two
    // sections is still read whole.
    return charset.empty() ? joined : decodeCharset(joined, charset);
}

}  // namespace

void parseParams(std::string_view value, std::string& mainValue, MimeParams& params) {
    const std::vector<std::string_view> parts = segments(value);
    mainValue = lower(trim(parts.front()));
    std::map<std::string, std::map<int32_t, Section>> sectioned;
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view segment = parts[i];
        size_t eq = segment.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name = lower(trim(segment.substr(0, eq)));
        std::string text = unquote(trim(segment.substr(eq + 1)));
        size_t star = name.find('*');
        if (star == std::string::npos || star == 0) {
            params[name] = std::move(text);
            continue;
        }
        // For "filename*1*" the rest is "1*": section 1, encoded. For "filename*" it is empty: a
        // single encoded value, filed as section 0.
        std::string_view rest = std::string_view(name).substr(star + 1);
        bool encoded = false;
        if (!rest.empty() && rest.back() == '*') {
            rest.remove_suffix(1);
            encoded = true;
        }
        int32_t number = 0;
        if (rest.empty()) {
            encoded = true;
        } else if (!sectionNumber(rest, number)) {
            // Not a section number, so the parameter is kept under its full name, star included.
            params[name] = std::move(text);
            continue;
        }
        sectioned[name.substr(0, star)][number] = Section{std::move(text), encoded};
    }
    // Runs last, so a sectioned or encoded value replaces a plain parameter of the same name,
    // wherever that stood in the header.
    for (const auto& [base, sections] : sectioned) params[base] = assemble(sections);
}

}  // namespace kivo
