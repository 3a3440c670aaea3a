/*
 * Converts between iCalendar text and the values the calendar works with. On the reading side
 * forEachIcsLine joins folded lines, finds the colon and hands name, parameters and value to a
 * sink; the value stays raw until the caller picks the parser for its type. On the writing side a
 * text must be escaped before its line is folded, because escapeIcsText would turn the line breaks
 * of a fold into \n. The functions share no state between calls.
 */
#include "calendar/ics_text.h"

#include <algorithm>
#include <cstdio>

#include "calendar/civil_time.h"
#include "core/ascii.h"
#include "core/text.h"

namespace kivo {

namespace {

// The first position at or after `from` where `c` stands outside double quotes, else npos.
size_t findUnquoted(std::string_view s, char c, size_t from = 0) {
    // Counting starts unquoted, so `from` must itself lie outside quotes; splitLine keeps to this
    // by starting at 0 or just after a semicolon found here.
    bool quoted = false;
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        else if (s[i] == c && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// `colon` must be the first unquoted colon. DTSTART;TZID=Europe/Paris:20240105T090000 gives the
// name DTSTART, one parameter TZID and the rest as value.
IcsLine splitLine(std::string_view line, size_t colon) {
    IcsLine out;
    out.value.assign(line.substr(colon + 1));
    const std::string_view head = line.substr(0, colon);
    size_t start = 0;
    bool first = true;
    while (true) {
        const size_t semi = findUnquoted(head, ';', start);
        const std::string_view piece =
            head.substr(start, semi == std::string_view::npos ? semi : semi - start);
        if (first) {
            out.name = upper(piece);
            first = false;
        } else {
            // The first '=' divides, so a value may contain more of them; a piece without one is
            // skipped, and a repeated parameter keeps its last value.
            const size_t eq = piece.find('=');
            if (eq != std::string_view::npos)
                out.params[upper(piece.substr(0, eq))] = trim(piece.substr(eq + 1), "\"");
        }
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return out;
}

}  // namespace

std::vector<IcsLine> tokenizeIcs(std::string_view text) {
    std::vector<IcsLine> lines;
    forEachIcsLine(text, [&lines](IcsLine& line) { lines.push_back(std::move(line)); });
    return lines;
}

void forEachIcsLine(std::string_view text, const std::function<void(IcsLine&)>& sink) {
    std::string line;
    size_t i = 0;
    const size_t n = text.size();
    auto flush = [&] {
        if (line.empty()) return;
        const size_t colon = findUnquoted(line, ':');
        if (colon != std::string::npos) {
            IcsLine parsed = splitLine(line, colon);
            sink(parsed);
        }
        line.clear();
    };
    while (i < n) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // One line end: CR LF, a lone CR or a lone LF.
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            // What follows the break decides: white space continues the line, so it is not
            // flushed. "SUMMARY:Hel", a break and " lo" give Hello, and a UTF-8 sequence cut by
            // the fold is whole again.
            if (i < n && (text[i] == ' ' || text[i] == '\t')) {
                ++i;  // a fold: the break and one white space vanish
                continue;
            }
            flush();
            continue;
        }
        const size_t stop = text.find_first_of("\r\n", i);
        const size_t end = stop == std::string_view::npos ? n : stop;
        line.append(text.substr(i, end - i));
        i = end;
    }
    flush();
}

std::string unescapeIcsText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            // Both characters are consumed at once, so an escaped backslash followed by n stays a
            // backslash and an n instead of becoming a line break.
            if (next == '\\' || next == ',' || next == ';') {
                out.push_back(next);
                ++i;
                continue;
            }
            if (next == 'n' || next == 'N') {
                out.push_back('\n');
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string escapeIcsText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ',':
                out += "\\,";
                break;
            case ';':
                out += "\\;";
                break;
            case '\r':
                // CR LF is one break and must give one \n, not two.
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                out += "\\n";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string foldIcsLine(std::string_view line) {
    std::string out;
    out.reserve(line.size() + line.size() / 36 + 2);
    size_t count = 0;
    size_t i = 0;
    while (i < line.size()) {
        const unsigned char b = static_cast<unsigned char>(line[i]);
        size_t len = 1;
        if ((b & 0xE0) == 0xC0)
            len = 2;
        else if ((b & 0xF0) == 0xE0)
            len = 3;
        else if ((b & 0xF8) == 0xF0)
            len = 4;
        len = std::min(len, line.size() - i);
        if (count + len > 74) {
            out += "\r\n ";
            // The space that opens a continuation counts too, so 73 octets are left: 100 ASCII
            // characters become 74 and then the space with 26.
            count = 1;
        }
        out.append(line.substr(i, len));
        count += len;
        i += len;
    }
    out += "\r\n";
    return out;
}

std::string icsDate(int64_t utc) {
    const CivilTime c = utcDateTime(utc);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
    return buf;
}

std::string icsUtcTime(int64_t utc) {
    const CivilTime c = utcDateTime(utc);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buf;
}

// Adds up number and unit pairs in whatever order they come: -P1DT2H is -(86400 + 7200) = -93600.
// A result of 0 can be a real zero or a failure, which `ok` tells apart.
int64_t parseIcsDuration(std::string_view text, bool* ok) {
    if (ok) *ok = false;
    const std::string t = trim(text);
    if (t.empty()) return 0;
    size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    if (i >= t.size() || t[i] != 'P') return 0;
    ++i;
    bool timePart = false;
    bool any = false;
    int64_t sum = 0;
    while (i < t.size()) {
        // After T the letter M means minutes; before it M is refused, as months have no fixed
        // length.
        if (t[i] == 'T') {
            timePart = true;
            ++i;
            continue;
        }
        int64_t number = 0;
        const size_t digits = i;
        while (i < t.size() && isAsciiDigit(t[i])) {
            if (__builtin_mul_overflow(number, int64_t(10), &number) ||
                __builtin_add_overflow(number, int64_t(t[i] - '0'), &number))
                return 0;
            ++i;
        }
        if (i == digits || i >= t.size()) return 0;
        int64_t unit = 0;
        const char d = t[i++];
        if (!timePart && d == 'W')
            unit = 604800;
        else if (!timePart && d == 'D')
            unit = 86400;
        else if (timePart && d == 'H')
            unit = 3600;
        else if (timePart && d == 'M')
            unit = 60;
        else if (timePart && d == 'S')
            unit = 1;
        else
            return 0;
        int64_t part = 0;
        if (__builtin_mul_overflow(number, unit, &part) || __builtin_add_overflow(sum, part, &sum)) return 0;
        any = true;
    }
    // P or PT alone names no length and is a failure.
    if (!any) return 0;
    if (ok) *ok = true;
    return negative ? -sum : sum;
}

int parseUtcOffset(std::string_view text) {
    const std::string t = trim(text);
    // Five characters are the least that two(1) and two(3) need below. Unreadable text gives 0,
    // the same as UTC; +0530 gives 5 * 3600 + 30 * 60 = 19800.
    if (t.size() < 5 || (t[0] != '+' && t[0] != '-')) return 0;
    for (size_t i = 1; i < t.size(); ++i)
        if (!isAsciiDigit(t[i])) return 0;
    auto two = [&t](size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    int seconds = two(1) * 3600 + two(3) * 60;
    // two(5) reads t[5] and t[6], so seconds need seven characters, as in +013015.
    if (t.size() > 6) seconds += two(5);
    return t[0] == '-' ? -seconds : seconds;
}

std::string calAddress(std::string_view value) {
    std::string v = trim(value);
    if (istartsWith(v, "mailto:")) v = trim(std::string_view(v).substr(7));
    return lower(v);
}

std::string cnParam(std::string_view name) {
    if (name.empty()) return {};
    std::string out = ";CN=\"";
    // A quoted parameter cannot hold a double quote, and a line break would end the content line,
    // so these become an apostrophe and a space.
    for (char c : name) out.push_back(c == '\r' || c == '\n' ? ' ' : c == '"' ? '\'' : c);
    out += '"';
    return out;
}

int64_t leadingNumber(std::string_view text, int64_t lo, int64_t hi) {
    size_t i = 0;
    while (i < text.size() && isAsciiSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    bool saturated = false;
    while (i < text.size() && isAsciiDigit(text[i])) {
        // Once a step overflows, value holds a wrapped number; the flag stops further arithmetic
        // and makes the bound the result.
        if (!saturated && (__builtin_mul_overflow(value, int64_t(10), &value) ||
                           __builtin_add_overflow(value, int64_t(text[i] - '0'), &value)))
            saturated = true;
        ++i;
    }
    if (saturated) return negative ? lo : hi;
    // With [0, 99], 12abc gives 12, 150 gives 99 and -5 gives 0.
    return std::clamp(negative ? -value : value, lo, hi);
}

}  // namespace kivo
