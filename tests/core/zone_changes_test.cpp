// The local zone followed within one process: $TZ changed without the C library being told, and the
// system's zone files pointed at another zone.
#include "core/zone_changes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/date_time.h"
#include "tests/support/scoped_tz.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

TEST(ZoneChanges, ATzChangedWhileTheProgramRunsIsFollowed) {
    test::SavedTz saved;
    const int64_t noon = 1719835200;  // 2024-07-01 12:00 UTC
    setenv("TZ", "Europe/Berlin", 1);
    const uint64_t berlin = localZoneVersion();
    EXPECT_EQ(rfc5322Date(noon), "Mon, 01 Jul 2024 14:00:00 +0200");
    setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_NE(localZoneVersion(), berlin);
    EXPECT_EQ(rfc5322Date(noon), "Mon, 01 Jul 2024 21:00:00 +0900");
    EXPECT_EQ(localZoneVersion(), localZoneVersion()) << "nothing changed in between";
}

// As when the user picks another zone: the link is made anew, and a copied zone file names its zone in
// the other file.
TEST(ZoneChanges, TheSystemZoneFilesAreLookedAtAgainWithinSeconds) {
    test::SavedTz saved;
    unsetenv("TZ");
    test::TempDir dir("kivo-zone");
    const std::string link = dir.file("localtime");
    fs::create_symlink("/usr/share/zoneinfo/Europe/Berlin", link);
    setSystemZoneFiles(link, dir.file("timezone"));
    const uint64_t berlin = localZoneVersion();
    EXPECT_EQ(systemZoneName(), "Europe/Berlin");

    fs::remove(link);
    fs::create_symlink("/usr/share/zoneinfo/posix/Asia/Tokyo", link);
    EXPECT_TRUE(test::waitUntil(10000, [&] { return localZoneVersion() != berlin; }));
    EXPECT_EQ(systemZoneName(), "Asia/Tokyo");
    const uint64_t tokyo = localZoneVersion();

    fs::remove(link);
    fs::copy_file("/usr/share/zoneinfo/America/New_York", link);
    dir.write("timezone", "America/New_York\n");
    EXPECT_TRUE(test::waitUntil(10000, [&] { return localZoneVersion() != tokyo; }));
    EXPECT_EQ(systemZoneName(), "America/New_York");
    setSystemZoneFiles("/etc/localtime", "/etc/timezone");
}

}  // namespace
}  // namespace kivo
