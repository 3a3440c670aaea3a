#include "views/typed_dates.h"

#include <string>
#include <vector>

#include "calendar/calendar_clock.h"
#include "calendar/civil_time.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}

std::string trimmed(std::string_view s, std::string_view set) {
    const size_t a = s.find_first_not_of(set);
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(set);
    return std::string(s.substr(a, b - a + 1));
}

// Trimmed of white space and lower-cased (ASCII letters only).
std::string prepared(std::u16string_view text) {
    std::string s = trimmed(toUtf8(text), " \t\r\n");
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A run of digits as a number; anything past nine digits reads as a number no check lets through.
int64_t digitsValue(std::string_view digits) {
    if (digits.size() > 9) return 1000000000;
    int64_t v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

bool parseTimeOfDay(std::u16string_view text, int& minutes) {
    const std::string s = prepared(text);
    if (s.empty()) return false;
    if (s == "noon" || s == "midnight") {
        minutes = s == "noon" ? 720 : 0;
        return true;
    }
    if (!isDigit(s[0])) return false;
    size_t i = 0;
    while (i < s.size() && isDigit(s[i])) ++i;
    std::string_view hourDigits(s.data(), i), minuteDigits;
    size_t restAt = i;
    if (i < s.size() && (s[i] == ':' || s[i] == '.')) {
        size_t j = i + 1;
        while (j < s.size() && isDigit(s[j])) ++j;
        minuteDigits = std::string_view(s).substr(i + 1, j - i - 1);
        restAt = j;
    } else if (i == 3 || i == 4) {
        // "930" is 9:30, "1430" 14:30.
        minuteDigits = hourDigits.substr(i - 2);
        hourDigits = hourDigits.substr(0, i - 2);
    }
    int64_t hour = digitsValue(hourDigits), minute = digitsValue(minuteDigits);
    const std::string rest = trimmed(std::string_view(s).substr(restAt), " \t\r\n");
    if (!rest.empty()) {
        if (rest[0] != 'a' && rest[0] != 'p') return false;
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + (rest[0] == 'p' ? 12 : 0);
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    minutes = int(hour * 60 + minute);
    return true;
}

bool parseTypedDate(std::u16string_view text, int64_t base, int64_t& when) {
    std::string s = prepared(text);
    if (s.empty()) return false;
    const int64_t now = calendarNow();
    const CivilTime today = localDateTime(now);
    const int defaultYear = localDateTime(base != 0 ? base : now).year;
    if (s == "today" || s == "tomorrow") {
        when = makeLocalTime(today.year, today.month, today.day + (s == "tomorrow" ? 1 : 0), 0, 0, 0);
        return true;
    }
    static constexpr const char* kWeekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    for (int w = 0; w < 7; ++w) {
        if (s.compare(0, 3, kWeekdays[w]) != 0) continue;
        // "fri, oct 12" is read as "oct 12"; "friday" or "fri 12" is the next Friday.
        const size_t comma = s.find(", ");
        const std::string after =
            comma == std::string::npos ? std::string() : trimmed(s.substr(comma + 2), " ,");
        if (!after.empty()) {
            s = after;
            break;
        }
        const int ahead = (w - today.weekday + 7) % 7;
        when = makeLocalTime(today.year, today.month, today.day + (ahead == 0 ? 7 : ahead), 0, 0, 0);
        return true;
    }

    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    int month = 0;  // named in the text
    std::vector<int64_t> numbers;
    bool anyWord = false;
    for (size_t i = 0; i < s.size();) {
        if (!isDigit(s[i]) && !isLetter(s[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && (isDigit(s[j]) || isLetter(s[j]))) ++j;
        const std::string_view word = std::string_view(s).substr(i, j - i);
        i = j;
        anyWord = true;
        bool allDigits = true;
        std::string digits;
        for (char c : word) {
            if (isDigit(c))
                digits += c;
            else
                allDigits = false;
        }
        if (allDigits) {
            numbers.push_back(digitsValue(word));
            continue;
        }
        int named = 0;
        for (int m = 0; m < 12 && !named; ++m)
            if (word.compare(0, 3, kMonths[m]) == 0) named = m + 1;
        if (named) {
            month = named;
        } else if (month != 0 || word == "st" || word == "nd" || word == "rd" || word == "th") {
            continue;  // after a month name every other word is skipped, "12th" too
        } else if (digits.empty()) {
            return false;
        } else {
            numbers.push_back(digitsValue(digits));  // "12th" is 12
        }
    }
    if (!anyWord) return false;

    auto yearOf = [defaultYear](int64_t y) -> int64_t {
        if (y >= 1 && y <= 99) return y + 2000;
        return y >= 100 ? y : defaultYear;
    };
    const size_t n = numbers.size();
    const int64_t a = n > 0 ? numbers[0] : 0, b = n > 1 ? numbers[1] : 0, c = n > 2 ? numbers[2] : 0;
    int64_t year = defaultYear, day = 0, m = month;
    if (month != 0) {
        if (n == 0) return false;
        if (n == 1) {
            day = a;
        } else if (a <= 31) {
            day = a;
            year = yearOf(b);
        } else {
            year = a <= 99 ? a + 2000 : a;
            day = b;
        }
    } else {
        if (n < 2) return false;
        if (a <= 31) {
            m = a;
            day = b;
            year = n > 2 ? yearOf(c) : defaultYear;
        } else {
            year = a <= 99 ? a + 2000 : a;
            m = b;
            day = n > 2 ? c : 1;
        }
    }
    // Years past 9999 are no date anyone types on purpose.
    if (m < 1 || m > 12 || year < 1 || year > 9999) return false;
    if (day < 1 || day > daysInMonth(int(year), int(m))) return false;
    when = makeLocalTime(int(year), int(m), int(day), 0, 0, 0);
    return true;
}

}  // namespace kivo
