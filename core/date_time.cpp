/*
 * Turns civil dates into Unix seconds by integer arithmetic and writes mail dates. rfc5322Date
 * takes the local civil time from localCivilTime and feeds it back through toUnixTime as if it
 * were UTC. The difference from its input is the zone's offset, so no separate offset lookup is
 * needed.
 */
#include "core/date_time.h"

#include <ctime>

#include "core/zone_changes.h"

namespace kivo {

int64_t toUnixTime(int64_t year, int month, int day, int64_t hour, int64_t minute, int64_t second) {
    // Howard Hinnant's days-from-civil: years start in March so the leap day comes last.
    int64_t y = month <= 2 ? year - 1 : year;
    // C++ division truncates toward zero, so negative years are shifted to round down: y = -1
    // gives era -1 and yoe 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Days since 1 March: that day gives 0, and 1 January gives (153 * 10 + 2) / 5 = 306.
    int64_t doy = (153 * (month <= 2 ? month + 9 : month - 3) + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

namespace {

// `value` must not be negative. `width` is a minimum: longer numbers are written in full.
void appendDigits(std::string& out, int64_t value, int width) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i) out.push_back('0');
    while (n > 0) out.push_back(buf[--n]);
}

}  // namespace

std::string rfc5322Date(int64_t unixTime) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm local = localCivilTime(unixTime);
    if (local.tm_mday == 0) return {};  // the C library could not give it
    // In whole minutes: local 01:00 at Unix time 0 gives 3600 / 60 = 60, written as +0100.
    int64_t offset = (toUnixTime(int64_t(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min, local.tm_sec) -
                      unixTime) /
                     60;
    int64_t year = int64_t(local.tm_year) + 1900;
    std::string out;
    out.reserve(32);
    out += kDays[local.tm_wday];
    out += ", ";
    appendDigits(out, local.tm_mday, 2);
    out += ' ';
    out += kMonths[local.tm_mon];
    out += ' ';
    if (year < 0) out += '-';  // as printf's %04d writes it
    // The sign takes one of the four columns: -5 becomes "-005".
    appendDigits(out, year < 0 ? -year : year, year < 0 ? 3 : 4);
    out += ' ';
    appendDigits(out, local.tm_hour, 2);
    out += ':';
    appendDigits(out, local.tm_min, 2);
    out += ':';
    appendDigits(out, local.tm_sec, 2);
    out += ' ';
    out += offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    appendDigits(out, offset / 60, 2);
    appendDigits(out, offset % 60, 2);
    return out;
}

}  // namespace kivo
