// Zone names: the Windows table row by row against CLDR and ICU, and the normalisation of TZIDs.

#include "calendar/zone_names.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <map>
#include <set>

#include "calendar/tz_database.h"
#include "tests/calendar/oracle.h"

namespace kivo {
namespace {

std::string icuCanonical(const std::string& id) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(id), out, status);
    std::string s;
    out.toUTF8String(s);
    return U_FAILURE(status) ? id : s;
}

TEST(ZoneNames, TableRowsAgreeWithCldrAndIcu) {
    std::set<std::pair<std::string, std::string>> cldr;
    for (const std::string& line : test::oracleLines("zone_table.py", "")) {
        const size_t tab = line.find('\t');
        cldr.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    ASSERT_GT(cldr.size(), 400u);
    // Rows that CLDR writes otherwise, and why.
    const std::map<std::string, std::string> expected = {
        {"UTC|UTC", "CLDR maps the Windows zone UTC to Etc/UTC"},
        {"Coordinated Universal Time|UTC", "a display name, no Windows zone id"},
        {"Mexico Standard Time|America/Mexico_City", "a legacy Windows name that CLDR no longer lists"},
        {"US Eastern Standard Time|America/Indiana/Indianapolis",
         "CLDR keeps the old id America/Indianapolis"},
        {"India Standard Time|Asia/Kolkata", "CLDR keeps the old id Asia/Calcutta"},
    };
    std::set<std::string> differing;
    for (const auto& row : zoneTable) {
        const std::string key = std::string(row.windows) + "|" + row.iana;
        // Every row names a zone of the system's database.
        EXPECT_NE(findZone(row.iana), nullptr) << row.iana;
        if (cldr.count({row.windows, row.iana})) {
            // ICU, reading the same CLDR data, maps the IANA name back to the same Windows name.
            EXPECT_EQ(windowsZoneFromIana(icuCanonical(row.iana)) == row.windows ||
                          std::string(row.windows) == windowsZoneFromIana(row.iana),
                      true)
                << key;
            continue;
        }
        differing.insert(key);
    }
    std::set<std::string> expectedKeys;
    for (const auto& [key, why] : expected) expectedKeys.insert(key);
    // Rows that differ without a reason above fail; reasons for rows that no longer differ fail too.
    for (const auto& key : differing) EXPECT_TRUE(expectedKeys.count(key)) << key << " differs from CLDR";
    for (const auto& key : expectedKeys) EXPECT_TRUE(differing.count(key)) << key << " now agrees with CLDR";
}

TEST(ZoneNames, LookupsBothWays) {
    EXPECT_EQ(ianaFromWindowsZone("Eastern Standard Time"), "America/New_York");
    EXPECT_EQ(ianaFromWindowsZone("eastern standard time"), "America/New_York");
    EXPECT_EQ(windowsZoneFromIana("America/Toronto"), "Eastern Standard Time");
    // Beyond the table, ICU's CLDR mapping.
    EXPECT_EQ(ianaFromWindowsZone("Venezuela Standard Time"), "America/Caracas");
    EXPECT_EQ(windowsZoneFromIana("America/Lima"), "SA Pacific Standard Time");
    EXPECT_EQ(ianaFromWindowsZone("Martian Standard Time"), "");
    EXPECT_EQ(windowsZoneFromIana("Mars/Base"), "");
}

TEST(ZoneNames, IanaNames) {
    for (const char* yes : {"America/Argentina/Buenos_Aires", "Etc/GMT+5", "Europe/Berlin"})
        EXPECT_TRUE(isIanaZoneName(yes)) << yes;
    for (const char* no : {"europe/berlin", "Europe/", "/Europe", "Europe/Berlin Time", "UTC", "Mars/Base2"})
        EXPECT_FALSE(isIanaZoneName(no)) << no;
}

TEST(ZoneNames, Normalize) {
    struct {
        const char* tzid;
        const char* zone;
    } cases[] = {
        {"\"/Europe/Berlin\"", "Europe/Berlin"},
        {"utc", "UTC"},
        {"gmt", "UTC"},
        {"z", "UTC"},
        {"Etc/UTC", "UTC"},
        {"W. Europe Standard Time", "Europe/Berlin"},
        {"Eastern Time (US & Canada)", "America/New_York"},
        {"(UTC-05:00) Eastern Time (US & Canada)", "America/New_York"},
        {"/softwarestudio.org/Olson_20011030_5/Europe/Paris", "Europe/Paris"},
        {"/mozilla.org/20070129_1/Asia/Tokyo", "Asia/Tokyo"},
        // The table's Windows names are sought before the path: the same zone under its older name.
        {"/mozilla.org/20070129_1/America/Argentina/Buenos_Aires", "America/Buenos_Aires"},
        // Display names resolve by their cities, never to UTC for the "UTC" in them.
        {"(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "Europe/Amsterdam"},
        {"(UTC+10:00) Canberra, Melbourne, Sydney", "Australia/Canberra"},
        {"(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi", "Asia/Kolkata"},
        {"(UTC) Dublin, Edinburgh, Lisbon, London", "Europe/Dublin"},
        {"(UTC) Coordinated Universal Time", "UTC"},
        // ... or, without a known city, by their offset.
        {"(UTC+03:00) Somewhere Else", "Etc/GMT-3"},
        {"(UTC-03:30) Nowhere", "America/St_Johns"},
        {"Mars/Olympus", ""},
        {"", ""},
        {"Custom Zone 1", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeTzid(c.tzid), c.zone) << c.tzid;
}

}  // namespace
}  // namespace kivo
