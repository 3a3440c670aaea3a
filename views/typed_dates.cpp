#include "views/typed_dates.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_clock.h"
#include "calendar/civil_time.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// Years a typed date may name: the range every date of the calendar is kept in.
constexpr int64_t kFirstYear = 1601, kLastYear = 9999;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == ',';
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

// The index of a name in its list of spellings (each entry "jan|january"), or -1.
int nameIndex(std::string_view word, std::initializer_list<std::string_view> spellings) {
    int index = 0;
    for (std::string_view names : spellings) {
        for (size_t at = 0; at <= names.size();) {
            const size_t bar = names.find('|', at);
            const size_t end = bar == std::string_view::npos ? names.size() : bar;
            if (names.substr(at, end - at) == word) return index;
            at = end + 1;
        }
        ++index;
    }
    return -1;
}

int weekdayIndex(std::string_view word) {  // 0 = Sunday
    return nameIndex(word, {"sun|sunday", "mon|monday", "tue|tues|tuesday", "wed|wednesday",
                            "thu|thur|thurs|thursday", "fri|friday", "sat|saturday"});
}

int monthNumber(std::string_view word) {  // 1..12, 0 when none
    return 1 + nameIndex(word, {"jan|january", "feb|february", "mar|march", "apr|april", "may", "jun|june",
                                "jul|july", "aug|august", "sep|sept|september", "oct|october", "nov|november",
                                "dec|december"});
}

// A run of letters or of digits, with the separators typed before it ("" when it follows the run before
// directly, as in "oct12" or "12th").
struct Token {
    std::string text;
    bool number = false;
    std::string before;
};

// The words and numbers of a date text, and what ends it. False for a character that is neither an ASCII
// letter, an ASCII digit nor a separator (space, tab, ",", ".", "/", "-"): digits of other scripts, signs and
// symbols are never skipped over.
bool tokenize(const std::string& s, std::vector<Token>& tokens, std::string& after) {
    std::string gap;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (isDigit(c) || isLetter(c)) {
            Token t;
            t.number = isDigit(c);
            size_t j = i;
            while (j < s.size() && (t.number ? isDigit(s[j]) : isLetter(s[j]))) ++j;
            t.text = s.substr(i, j - i);
            t.before = std::move(gap);
            gap.clear();
            tokens.push_back(std::move(t));
            i = j;
        } else if (isSpace(c) || c == '.' || c == '/' || c == '-') {
            gap += c;
            ++i;
        } else {
            return false;
        }
    }
    after = gap;
    return true;
}

// Between the words of a date: white space and commas, after at most one ".", "/" or "-" ("Oct. 12",
// "12-Oct-2026", "fri, oct 12"). A "-" after a space is a minus sign ("oct -3"), no separator.
bool wordGap(const std::string& gap) {
    size_t i = 0;
    if (!gap.empty() && (gap[0] == '.' || gap[0] == '/' || gap[0] == '-')) i = 1;
    for (; i < gap.size(); ++i)
        if (!isSpace(gap[i])) return false;
    return true;
}

// A year written out: four digits, or two for this century; a number of another length is no year.
bool yearOf(const Token& t, int64_t& year) {
    if (t.text.size() == 4) {
        year = digitsValue(t.text);
        return true;
    }
    if (t.text.size() == 2) {
        year = 2000 + digitsValue(t.text);
        return true;
    }
    return false;
}

// A date from its words after any weekday name: a month name with a day and maybe a year ("oct 12",
// "12th October 2026", "2026 oct 12"), or numbers joined by one of "/", "-" and "." (month first:
// "10/12/2026", "12/25"; year first: "2026-10-12", "2026-10"). Every word and number must have its place:
// a time of day, a second month or a stray word makes the text no date.
bool readDate(const std::vector<Token>& tokens, size_t first, int defaultYear, int64_t& year, int64_t& month,
              int64_t& day) {
    if (first > 0 && !wordGap(tokens[first].before)) return false;
    std::vector<const Token*> numbers;
    month = 0;
    for (size_t i = first; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.number) {
            numbers.push_back(&t);
        } else if (const int m = monthNumber(t.text)) {
            if (month != 0) return false;
            month = m;
        } else if ((t.text == "st" || t.text == "nd" || t.text == "rd" || t.text == "th") &&
                   t.before.empty() && i > first && tokens[i - 1].number && tokens[i - 1].text.size() <= 2) {
            continue;  // "12th" is 12
        } else {
            return false;
        }
    }
    year = defaultYear;
    if (month != 0) {
        for (size_t i = first; i < tokens.size(); ++i)
            if (!tokens[i].before.empty() && !wordGap(tokens[i].before)) return false;
        // One day of one or two digits and at most one year of four: "oct 12 15" is no date, and neither
        // is the "9 30" of "oct 20 9:30".
        bool haveDay = false, haveYear = false;
        for (const Token* n : numbers) {
            if (n->text.size() <= 2 && !haveDay) {
                day = digitsValue(n->text);
                haveDay = true;
            } else if (n->text.size() == 4 && !haveYear) {
                year = digitsValue(n->text);
                haveYear = true;
            } else {
                return false;
            }
        }
        return haveDay;
    }
    // Numbers only, joined by one separator throughout.
    if (numbers.size() != tokens.size() - first || numbers.size() < 2 || numbers.size() > 3) return false;
    const std::string joint = numbers[1]->before;
    if (joint != "/" && joint != "-" && joint != ".") return false;
    if (numbers.size() == 3 && numbers[2]->before != joint) return false;
    const Token &a = *numbers[0], &b = *numbers[1];
    if (b.text.size() > 2) return false;
    if (a.text.size() == 4 || (a.text.size() == 2 && digitsValue(a.text) > 31)) {
        yearOf(a, year);
        month = digitsValue(b.text);
        day = 1;
        if (numbers.size() == 3) {
            if (numbers[2]->text.size() > 2) return false;
            day = digitsValue(numbers[2]->text);
        }
        return true;
    }
    if (a.text.size() > 2) return false;
    month = digitsValue(a.text);
    day = digitsValue(b.text);
    return numbers.size() == 2 || yearOf(*numbers[2], year);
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
        // "9:" is 9:00, but "12.5" is neither 12:05 nor 12:50.
        if (hourDigits.size() > 2 || minuteDigits.size() == 1 || minuteDigits.size() > 2) return false;
    } else if (i == 3 || i == 4) {
        // "930" is 9:30, "1430" 14:30.
        minuteDigits = hourDigits.substr(i - 2);
        hourDigits = hourDigits.substr(0, i - 2);
    }
    int64_t hour = digitsValue(hourDigits), minute = digitsValue(minuteDigits);
    const std::string rest = trimmed(std::string_view(s).substr(restAt), " \t\r\n");
    if (!rest.empty()) {
        // Only a morning or afternoon mark may follow: "9 pizza" is no time.
        const int half = nameIndex(rest, {"a|am|a.m|a.m.", "p|pm|p.m|p.m."});
        if (half < 0 || hour < 1 || hour > 12) return false;
        hour = hour % 12 + (half == 1 ? 12 : 0);
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    minutes = int(hour * 60 + minute);
    return true;
}

bool parseTypedDate(std::u16string_view text, int64_t base, int64_t& when) {
    const std::string s = prepared(text);
    if (s.empty()) return false;
    const int64_t now = calendarNow();
    const CivilTime today = localDateTime(now);
    const int defaultYear = localDateTime(base != 0 ? base : now).year;
    if (s == "today" || s == "tomorrow") {
        when = makeLocalTime(today.year, today.month, today.day + (s == "tomorrow" ? 1 : 0), 0, 0, 0);
        return true;
    }
    std::vector<Token> tokens;
    std::string after;
    if (!tokenize(s, tokens, after) || tokens.empty() || !tokens[0].before.empty()) return false;
    if (!after.empty() && after != "." && after != ",") return false;

    // A weekday name alone is the next such day (a week ahead on that very day); before a date it has to
    // be that date's weekday.
    const int weekday = tokens[0].number ? -1 : weekdayIndex(tokens[0].text);
    if (weekday >= 0 && tokens.size() == 1) {
        const int ahead = (weekday - today.weekday + 7) % 7;
        when = makeLocalTime(today.year, today.month, today.day + (ahead == 0 ? 7 : ahead), 0, 0, 0);
        return true;
    }
    int64_t year = 0, month = 0, day = 0;
    if (!readDate(tokens, weekday >= 0 ? 1 : 0, defaultYear, year, month, day)) return false;
    if (month < 1 || month > 12 || year < kFirstYear || year > kLastYear) return false;
    if (day < 1 || day > daysInMonth(int(year), int(month))) return false;
    if (weekday >= 0 && weekdayOf(int(year), int(month), int(day)) != weekday) return false;
    when = makeLocalTime(int(year), int(month), int(day), 0, 0, 0);
    return true;
}

}  // namespace kivo
