/*
 * Checks how month names and the date texts of mail become numbers. Expected times are built with
 * toUnixTime in UTC, so a case with a zone also checks that its offset is taken off. A result of 0
 * stands for text that gives no usable date and for dates before 1970.
 */
#include "format/mail_date.h"

#include <gtest/gtest.h>

#include "core/date_time.h"

namespace kivo {
namespace {

// Indexes start at 0 and case is ignored. "Ma" gives -1, as it could be March or May.
TEST(MailDate, MonthIndex) {
    EXPECT_EQ(monthIndex("Jan"), 0);
    EXPECT_EQ(monthIndex("DECEMBER"), 11);
    EXPECT_EQ(monthIndex("mAy"), 4);
    EXPECT_EQ(monthIndex("Ma"), -1);
    EXPECT_EQ(monthIndex("Mon"), -1);
}

// 10:20:30 +0100 is 09:20:30 UTC, and 10:20 EST is 15:20. Of two zones the later counts: "GMT PDT"
// adds 7 hours. Two-digit years up to 49 fall in the 2000s, from 50 in the 1900s.
TEST(MailDate, Parse) {
    // Midnight UTC despite the name: the result when no time of day is given.
    const int64_t noon = toUnixTime(2024, 3, 12, 0, 0, 0);
    struct {
        std::string_view text;
        int64_t expected;
    } cases[] = {
        {"Tue, 12 Mar 2024 10:20:30 +0100", toUnixTime(2024, 3, 12, 9, 20, 30)},
        {"12 Mar 24 10:20 EST", toUnixTime(2024, 3, 12, 15, 20, 0)},
        {"12-Mar-2024 10:20:30 -0700", toUnixTime(2024, 3, 12, 17, 20, 30)},
        {"Tue, 12 Mar 2024 10:20:30 +0530", toUnixTime(2024, 3, 12, 4, 50, 30)},
        {"Tue, 12 Mar 2024 10:20:30 +0100 (CET)", toUnixTime(2024, 3, 12, 9, 20, 30)},
        {"Tue, 12 Mar 2024 10:20:30 (CET)", toUnixTime(2024, 3, 12, 10, 20, 30)},
        {"Tue, 12 Mar 2024 10:20:30 GMT PDT", toUnixTime(2024, 3, 12, 17, 20, 30)},
        {"Tue, 12 Mar 2024 10:20:30.123 +0000", toUnixTime(2024, 3, 12, 10, 20, 30)},
        {"Tuesday, March 12, 2024 10:20", toUnixTime(2024, 3, 12, 10, 20, 0)},
        {"Mar 12 2024", noon},
        {"12 Mar 99", toUnixTime(1999, 3, 12, 0, 0, 0)},
        {"12 Mar 49", toUnixTime(2049, 3, 12, 0, 0, 0)},
        {"12 Mar 70", toUnixTime(1970, 3, 12, 0, 0, 0)},
        {"12 Mar 50", 0},  // 1950: before 1970
        {"12 Mar 2024 1:2:x", toUnixTime(2024, 3, 12, 1, 2, 0)},
        {"12 Mar 2024 +01x0", noon},
        {"2024-03-12T10:20:30Z", 0},
        {"Mon, 12 Mar 1969 00:00:00 GMT", 0},
        {"Mon, 0 Mar 2024", 0},
        {"", 0},
        {"garbage", 0},
        {"12 Mar 99999999999999999999 99999999999:99999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMailDate(c.text), c.expected) << c.text;
    // Absurd numbers give some late date, without overflowing.
    EXPECT_GT(parseMailDate("12 Mar 9999999 99999999999:99999999999"), 0);
}

}  // namespace
}  // namespace kivo
