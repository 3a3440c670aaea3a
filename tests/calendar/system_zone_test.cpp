// This PC's zone followed within one process: $TZ changed, then the system's zone files pointed at
// another zone, as when the user picks one while the program runs.

#include "calendar/system_zone.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "calendar/civil_time.h"
#include "core/zone_changes.h"
#include "tests/support/scoped_tz.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

TEST(SystemZone, ThePcsZoneFollowsAChangeWhileTheProgramRuns) {
    test::SavedTz saved;
    const int64_t noon = 1719835200;  // 2024-07-01 12:00 UTC
    setenv("TZ", "Europe/Berlin", 1);
    EXPECT_EQ(localTimeZoneId(), "Europe/Berlin");
    EXPECT_EQ(localDateTime(noon).hour, 14);
    setenv("TZ", ":Asia/Kolkata", 1);
    EXPECT_EQ(localTimeZoneId(), "Asia/Kolkata");
    EXPECT_EQ(localDateTime(noon).minute, 30);

    unsetenv("TZ");
    test::TempDir dir("kivo-zone");
    const std::string link = dir.file("localtime");
    fs::create_symlink("/usr/share/zoneinfo/Europe/Dublin", link);
    setSystemZoneFiles(link, dir.file("timezone"));
    EXPECT_TRUE(test::waitUntil(10000, [] { return localTimeZoneId() == "Europe/Dublin"; }))
        << localTimeZoneId();
    fs::remove(link);
    fs::create_symlink("/usr/share/zoneinfo/America/St_Johns", link);
    EXPECT_TRUE(test::waitUntil(10000, [] { return localTimeZoneId() == "America/St_Johns"; }))
        << localTimeZoneId();
    EXPECT_EQ(localDateTime(noon).hour, 9);
    setSystemZoneFiles("/etc/localtime", "/etc/timezone");
}

}  // namespace
}  // namespace kivo
