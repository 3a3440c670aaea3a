/*
 * Turns zone names of several spellings into IANA names, and maps between IANA and Windows names.
 * normalizeTzid goes from exact matches to guesses and returns at the first hit, so moving a step
 * changes which zone a text gets. A helper returns an empty string for no match, and that sends
 * control on to the next step. The fixed table is asked before ICU and before the names of the tz
 * database, which makes its row order part of the result.
 */
#include "calendar/zone_names.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <vector>

#include "calendar/tz_database.h"
#include "core/ascii.h"
#include "core/text.h"

namespace kivo {

// Row order decides wherever a name occurs twice. America/New_York stands above America/Toronto,
// so "Eastern Standard Time" gives New York, while the later row still lets Toronto find its
// Windows name. A further city of a Windows zone belongs below the row that answers for that zone.
// The size is repeated in the header and must equal the number of rows: unfilled rows would hold
// null pointers, which the scans read as text.
const ZoneTableRow zoneTable[72] = {
    {"Eastern Standard Time", "America/New_York"},
    {"Central Standard Time", "America/Chicago"},
    {"Mountain Standard Time", "America/Denver"},
    {"US Mountain Standard Time", "America/Phoenix"},
    {"Pacific Standard Time", "America/Los_Angeles"},
    {"Alaskan Standard Time", "America/Anchorage"},
    {"Hawaiian Standard Time", "Pacific/Honolulu"},
    {"Atlantic Standard Time", "America/Halifax"},
    {"Newfoundland Standard Time", "America/St_Johns"},
    {"US Eastern Standard Time", "America/Indiana/Indianapolis"},
    {"Canada Central Standard Time", "America/Regina"},
    {"Central America Standard Time", "America/Guatemala"},
    {"Central Standard Time (Mexico)", "America/Mexico_City"},
    {"Mexico Standard Time", "America/Mexico_City"},
    {"SA Pacific Standard Time", "America/Bogota"},
    {"SA Eastern Standard Time", "America/Cayenne"},
    {"E. South America Standard Time", "America/Sao_Paulo"},
    {"Argentina Standard Time", "America/Buenos_Aires"},
    {"Pacific SA Standard Time", "America/Santiago"},
    {"GMT Standard Time", "Europe/London"},
    {"Greenwich Standard Time", "Atlantic/Reykjavik"},
    {"UTC", "UTC"},
    {"Coordinated Universal Time", "UTC"},
    {"W. Europe Standard Time", "Europe/Berlin"},
    {"Central Europe Standard Time", "Europe/Budapest"},
    {"Romance Standard Time", "Europe/Paris"},
    {"Central European Standard Time", "Europe/Warsaw"},
    {"E. Europe Standard Time", "Europe/Chisinau"},
    {"FLE Standard Time", "Europe/Kiev"},
    {"GTB Standard Time", "Europe/Bucharest"},
    {"Russian Standard Time", "Europe/Moscow"},
    {"Turkey Standard Time", "Europe/Istanbul"},
    {"Israel Standard Time", "Asia/Jerusalem"},
    {"South Africa Standard Time", "Africa/Johannesburg"},
    {"Egypt Standard Time", "Africa/Cairo"},
    {"Arabian Standard Time", "Asia/Dubai"},
    {"India Standard Time", "Asia/Kolkata"},
    {"China Standard Time", "Asia/Shanghai"},
    {"Singapore Standard Time", "Asia/Singapore"},
    {"Tokyo Standard Time", "Asia/Tokyo"},
    {"Korea Standard Time", "Asia/Seoul"},
    {"AUS Eastern Standard Time", "Australia/Sydney"},
    {"E. Australia Standard Time", "Australia/Brisbane"},
    {"W. Australia Standard Time", "Australia/Perth"},
    {"Cen. Australia Standard Time", "Australia/Adelaide"},
    {"New Zealand Standard Time", "Pacific/Auckland"},
    {"Eastern Standard Time", "America/Toronto"},
    {"Pacific Standard Time", "America/Vancouver"},
    {"Central Standard Time", "America/Winnipeg"},
    {"Mountain Standard Time", "America/Edmonton"},
    {"GMT Standard Time", "Europe/Dublin"},
    {"GMT Standard Time", "Europe/Lisbon"},
    {"W. Europe Standard Time", "Europe/Amsterdam"},
    {"W. Europe Standard Time", "Europe/Rome"},
    {"W. Europe Standard Time", "Europe/Stockholm"},
    {"W. Europe Standard Time", "Europe/Vienna"},
    {"W. Europe Standard Time", "Europe/Zurich"},
    {"Romance Standard Time", "Europe/Madrid"},
    {"Romance Standard Time", "Europe/Brussels"},
    {"Romance Standard Time", "Europe/Copenhagen"},
    {"Central Europe Standard Time", "Europe/Prague"},
    {"FLE Standard Time", "Europe/Helsinki"},
    {"GTB Standard Time", "Europe/Athens"},
    {"AUS Eastern Standard Time", "Australia/Melbourne"},
    {"China Standard Time", "Asia/Hong_Kong"},
    {"Taipei Standard Time", "Asia/Taipei"},
    {"SE Asia Standard Time", "Asia/Bangkok"},
    {"Arabian Standard Time", "Asia/Muscat"},
    {"Pakistan Standard Time", "Asia/Karachi"},
    {"W. Central Africa Standard Time", "Africa/Lagos"},
    {"E. Africa Standard Time", "Africa/Nairobi"},
    {"Morocco Standard Time", "Africa/Casablanca"},
};

namespace {

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Compares the whole text, so a display name that merely starts with "(UTC+01:00)" is not taken
// for UTC.
bool namesUtc(std::string_view text) {
    return iequals(text, "UTC") || iequals(text, "Z") || iequals(text, "GMT") || iequals(text, "Etc/UTC");
}

// The "UTC+01:00" of a display name "(UTC+01:00) Amsterdam, Berlin", else empty.
std::string_view displayOffset(std::string_view text) {
    if (text.empty() || text[0] != '(') return {};
    const size_t close = text.find(')');
    // The head needs at least three letters: in "(UTC)" the closing bracket is at index 4, the
    // lowest accepted. The result is a view into the caller's text and lives no longer than that.
    if (close == std::string_view::npos || close < 4) return {};
    const std::string_view head = text.substr(1, close - 1);
    if (!istartsWith(head, "UTC") && !istartsWith(head, "GMT")) return {};
    return head;
}

// The zone of the first city of a display name that the database knows.
std::string displayCity(std::string_view text) {
    // The bracketed offset only proves that this is a display name; it is not compared with the
    // offset of the city found.
    const std::string_view head = displayOffset(text);
    if (head.empty()) return {};

    // Cities: the table's zones first, then every zone of the database, by the last part of their names.
    static const std::map<std::string, std::string> cities = [] {
        std::map<std::string, std::string> m;
        auto add = [&m](const std::string& zone) {
            const size_t slash = zone.rfind('/');
            if (slash == std::string::npos) return;
            // emplace keeps the first zone stored for a city, so a table row wins over a database
            // zone with the same last part. "America/New_York" is stored under "new york", the way
            // display names write it.
            m.emplace(lower(replaceAll(zone.substr(slash + 1), "_", " ")), zone);
        };
        for (const auto& row : zoneTable) add(row.iana);
        for (const auto& zone : allZoneNames()) add(zone);
        return m;
    }();
    // The 2 stands for the brackets around the head. For "(UTC+01:00) Bern, Rome" the head has 9
    // characters, the cities start at index 11, and when "bern" is not in the map "rome" gives
    // Europe/Rome.
    for (const std::string& part : split(text.substr(head.size() + 2), ',')) {
        const std::string city = lower(trim(part));
        auto it = cities.find(city);
        if (it != cities.end()) return it->second;
    }
    return {};
}

// A display name with no known city: "(UTC)" is UTC, whole hours the fixed Etc zones, other offsets the
// first table zone whose standard offset it is.
std::string displayOffsetZone(std::string_view text) {
    const std::string_view head = displayOffset(text);
    if (head.empty()) return {};
    // Both accepted prefixes, UTC and GMT, are three letters long, so the sign comes first in what
    // remains.
    std::string_view off = head.substr(3);
    if (off.empty()) return "UTC";
    if (off.size() < 3 || (off[0] != '+' && off[0] != '-') || !isAsciiDigit(off[1]) || !isAsciiDigit(off[2]))
        return {};
    const int hours = (off[1] - '0') * 10 + (off[2] - '0');
    int minutes = 0;
    if (off.size() >= 6 && off[3] == ':' && isAsciiDigit(off[4]) && isAsciiDigit(off[5]))
        minutes = (off[4] - '0') * 10 + (off[5] - '0');
    // The sign applies to the minutes too: "-03:30" is -(10800 + 1800) = -12600 seconds.
    const int seconds = (off[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    if (seconds == 0) return "UTC";
    if (minutes == 0 && hours <= 14) {
        // The Etc names carry the POSIX sign: Etc/GMT-1 is an hour east of UTC.
        return std::string("Etc/GMT") + (seconds > 0 ? "-" : "+") + std::to_string(hours);
    }
    // Half and quarter hours: the first table zone whose standard offset matches.
    for (const auto& row : zoneTable) {
        const Zone* zone = findZone(row.iana);
        if (!zone) continue;
        // The offsets at the start of January and of July 2024. Daylight time adds to the offset,
        // so the smaller one is standard time in either hemisphere: Adelaide has 37800 in January
        // and 34200 in July, and so matches "+09:30". "+05:30" is 19800 and gives Asia/Kolkata.
        const int january = zoneOffsetAt(zone, 1704067200), july = zoneOffsetAt(zone, 1719792000);
        if (std::min(january, july) == seconds) return row.iana;
    }
    return {};
}

}  // namespace

// Checks the form only and does not ask the database, so "Europe/Nowhere" passes. The area must
// match in case, and a name without a slash, such as "UTC", fails.
bool isIanaZoneName(std::string_view name) {
    static constexpr std::string_view kAreas[] = {"Africa",    "America", "Antarctica", "Asia",    "Atlantic",
                                                  "Australia", "Europe",  "Indian",     "Pacific", "Etc"};
    const size_t slash = name.find('/');
    // An empty name has no slash and returns here before back() is reached, which needs at least
    // one character.
    if (slash == std::string_view::npos || slash == 0 || name.back() == '/') return false;
    bool area = false;
    for (auto a : kAreas) area = area || name.substr(0, slash) == a;
    if (!area) return false;
    for (char c : name)
        if (!isAsciiAlnum(c) && c != '+' && c != '-' && c != '/' && c != '_') return false;
    return true;
}

std::string normalizeTzid(std::string_view tzid) {
    // Slashes are trimmed with the quotes and spaces, so a vendor path loses its leading slash
    // here.
    const std::string text = trim(tzid, "\" /");
    if (text.empty()) return {};
    // Comes before the IANA test, which would accept "Etc/UTC" and return it unchanged; this way
    // the spellings of UTC end as one name.
    if (namesUtc(text)) return "UTC";
    if (isIanaZoneName(text)) return text;
    std::string iana = ianaFromWindowsZone(text);
    if (!iana.empty()) return iana;
    // Display names: by their cities, their zone's Windows name, or their offset; never by the "UTC" that
    // all of them contain.
    iana = displayCity(text);
    if (!iana.empty()) return iana;
    for (const auto& row : zoneTable) {
        const std::string shortName = replaceAll(row.windows, " Standard Time", "");
        if (std::string_view(row.iana) == "UTC") continue;
        if (ifind(text, shortName) != std::string::npos) return row.iana;
    }
    iana = displayOffsetZone(text);
    if (!iana.empty()) return iana;
    // Vendor paths such as "/softwarestudio.org/Olson_20011030_5/Europe/Paris".
    size_t end = text.size();
    // Each turn takes one more part from the end. For the path above, "Paris" has no area and
    // fails, then "Europe/Paris" passes. Three turns are enough for names of three parts, such as
    // America/Kentucky/Louisville.
    for (int i = 0; i < 3; ++i) {
        const size_t slash = text.rfind('/', end == 0 ? 0 : end - 1);
        if (slash == std::string::npos) break;
        const std::string tail = text.substr(slash + 1);
        if (isIanaZoneName(tail)) return tail;
        if (slash == 0) break;
        // The next search starts just before this slash, otherwise it would find the same one
        // again.
        end = slash;
    }
    return {};
}

std::string windowsZoneFromIana(std::string_view iana) {
    if (iana.empty()) return {};
    for (const auto& row : zoneTable)
        if (iequals(iana, row.iana)) return row.windows;
    // Bounds what is handed to ICU, and keeps the length well within the int that StringPiece
    // takes.
    if (iana.size() > 64) return {};
    // ICU calls return at once when the status passed in already holds a failure, so it has to
    // start at zero.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    icu::TimeZone::getWindowsID(icu::UnicodeString::fromUTF8(icu::StringPiece(iana.data(), int(iana.size()))),
                                out, status);
    if (U_FAILURE(status) || out.isEmpty()) return {};
    return toUtf8(out);
}

// Not the inverse of windowsZoneFromIana: America/Toronto gives "Eastern Standard Time", which
// comes back as America/New_York.
std::string ianaFromWindowsZone(std::string_view windows) {
    if (windows.empty()) return {};
    for (const auto& row : zoneTable)
        if (iequals(windows, row.windows)) return row.iana;
    if (windows.size() > 64) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    // "001" is the region code for the world and selects the default zone of a Windows name rather
    // than that of one country.
    icu::TimeZone::getIDForWindowsID(
        icu::UnicodeString::fromUTF8(icu::StringPiece(windows.data(), int(windows.size()))), "001", out,
        status);
    if (U_FAILURE(status) || out.isEmpty()) return {};
    return toUtf8(out);
}

}  // namespace kivo
