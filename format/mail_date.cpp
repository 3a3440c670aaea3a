/*
 * Turns loosely written mail dates into Unix seconds by judging each word by its shape rather than
 * its place. tokens() supplies the words, and parseMailDate() tries each as a month, a clock time,
 * a numeric offset, a plain number and a zone name, in that order. Nothing is computed until every
 * word is read, so the parts may come in varied order.
 */
#include "format/mail_date.h"

#include <array>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/date_time.h"
#include "core/text.h"

namespace kivo {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// Minutes are east of UTC, so these western zones are negative: EST is five hours behind, -300.
struct ZoneName {
    std::string_view name;
    int minutes;
};
constexpr std::array<ZoneName, 8> kZones = {{{"EDT", -240},
                                             {"EST", -300},
                                             {"CDT", -300},
                                             {"CST", -360},
                                             {"MDT", -360},
                                             {"MST", -420},
                                             {"PDT", -420},
                                             {"PST", -480}}};

// Words split at runs of white space (commas count as spaces); a word holding "-" that does not begin with
// a sign is split further at every "-" (the INTERNALDATE form 12-Mar-2024).
std::vector<std::string> tokens(std::string_view text) {
    std::string copy(text);
    for (char& c : copy)
        if (c == ',') c = ' ';
    std::vector<std::string> out;
    for (std::string& word : splitWords(copy)) {
        // word[0] is read only once a '-' was found, so the word is not empty. A leading sign
        // keeps "-0700" whole for the offset test.
        if (word.find('-') == std::string::npos || word[0] == '+' || word[0] == '-') {
            out.push_back(std::move(word));
            continue;
        }
        for (std::string& piece : split(word, '-'))
            if (!piece.empty()) out.push_back(std::move(piece));
    }
    return out;
}

bool isNumber(std::string_view token) {
    uint64_t ignored;
    return parseUint(token, ignored);
}

}  // namespace

int monthIndex(std::string_view word) {
    if (word.size() < 3) return -1;
    std::string head = lower(word.substr(0, 3));
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (kMonths[i] == head) return int(i);
    return -1;
}

int64_t parseMailDate(std::string_view text) {
    int64_t day = -1, month = -1, year = -1;
    uint64_t hour = 0, minute = 0, second = 0;
    int64_t offset = 0;  // minutes east of UTC
    for (const std::string& token : tokens(text)) {
        // Only the first month word counts; a weekday such as "Tue" gives -1 here and ends up in
        // the zone branch, where it matches nothing.
        if (month < 0 && token.size() >= 3 && isAsciiAlpha(token[0]) && monthIndex(token) >= 0) {
            month = monthIndex(token);
        } else if (token.find(':') != std::string::npos) {
            std::vector<std::string> pieces = split(token, ':');
            hour = toUint(pieces[0], 0);
            minute = pieces.size() > 1 ? toUint(pieces[1], 0) : 0;
            // Two characters at most, so "30.25" still gives 30 seconds.
            second = pieces.size() > 2 ? toUint(std::string_view(pieces[2]).substr(0, 2), 0) : 0;
        } else if (token.size() == 5 && (token[0] == '+' || token[0] == '-')) {
            uint64_t n = toUint(std::string_view(token).substr(1), 0);
            // Digits are hhmm: "-0730" gives n = 730, 7 * 60 + 30 = 450, so -450.
            offset = int64_t(n / 100 * 60 + n % 100) * (token[0] == '-' ? -1 : 1);
        } else if (isNumber(token)) {
            uint64_t n = toUint(token, 0);
            // The first number below 32 is the day, and the next number the year: in "12 Mar 24",
            // 12 is the day and 24 becomes 2024. Later numbers are ignored.
            if (day == -1 && n < 32) {
                day = int64_t(n);
            } else if (year == -1) {
                year = n < 50       ? int64_t(n) + 2000
                       : n < 100    ? int64_t(n) + 1900
                       : n > 999999 ? 999999
                                    : int64_t(n);
            }
        } else {
            std::string zone = upper(token);
            for (const ZoneName& z : kZones)
                if (z.name == zone) offset = z.minutes;
        }
    }
    // The -1 start values mark parts never found; a written day of 0 is refused too.
    if (day <= 0 || month < 0 || year < 1970) return 0;
    // Hours, minutes and seconds are as written (an hour of 25 simply adds its seconds), within reason.
    auto clamp = [](uint64_t v) { return int64_t(v > 1000000 ? 1000000 : v); };
    // An offset east of UTC is subtracted: 10:20:30 +0100 is 09:20:30 UTC.
    return toUnixTime(year, int(month) + 1, int(day), clamp(hour), clamp(minute), clamp(second)) -
           offset * 60;
}

}  // namespace kivo
