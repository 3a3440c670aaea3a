/*
 * Pins the turning of calendar fields into Unix seconds and the text of a mail date, which follows
 * the time zone in force but not the locale.
 */
#include "core/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tests/support/scoped_locale.h"
#include "tests/support/scoped_tz.h"

namespace kivo {
namespace {

TEST(DateTime, ToUnixTime) {
    struct {
        // Years count through 0 in the Gregorian calendar run backwards: from 1 March of year -1
        // to 1 March of year 0 is 366 days, as year 0 is a leap year.
        int64_t y;
        int mo, d, h, mi, s;
        int64_t expected;
    } cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {2000, 3, 1, 0, 0, 0, 951868800},
        {1969, 12, 31, 23, 59, 59, -1},
        {2000, 2, 29, 12, 0, 0, 951825600},
        {2024, 12, 31, 23, 59, 60, 1735689600},  // a leap second simply adds
        {1970, 1, 1, 25, 0, 0, 90000},           // out-of-range hours add their seconds
        {1600, 1, 1, 0, 0, 0, -11676096000},
        {-1, 3, 1, 0, 0, 0, -62193657600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toUnixTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected) << c.y << "-" << c.mo << "-" << c.d;
}

TEST(DateTime, Rfc5322DateUsesTheLocalOffsetAndEnglishNames) {
    struct {
        // A POSIX zone string counts west as positive, so "<+01>-1" is one hour ahead of UTC and
        // "<-0330>3:30" is three and a half hours behind.
        const char* tz;
        int64_t t;
        const char* expected;
    } cases[] = {
        {"UTC0", 0, "Thu, 01 Jan 1970 00:00:00 +0000"},
        {"<+01>-1", 0, "Thu, 01 Jan 1970 01:00:00 +0100"},
        {"<-0330>3:30", 1700000000, "Tue, 14 Nov 2023 18:43:20 -0330"},
        {"Europe/Berlin", 1719835200, "Mon, 01 Jul 2024 14:00:00 +0200"},
        {"Asia/Kolkata", 1735689599, "Wed, 01 Jan 2025 05:29:59 +0530"},
        {"America/New_York", 1709452800, "Sun, 03 Mar 2024 03:00:00 -0500"},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        test::ScopedLocale scoped(locale);
        ASSERT_TRUE(scoped.ok()) << locale;
        for (const auto& c : cases) {
            test::ScopedTz zone(c.tz);
            EXPECT_EQ(rfc5322Date(c.t), c.expected) << c.tz << " " << locale;
        }
    }
}

}  // namespace
}  // namespace kivo
