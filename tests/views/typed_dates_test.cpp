// Dates and times typed into the editors, read and unread, in two zones with daylight saving.

#include "views/typed_dates.h"

#include "tests/views/calendar/cal_zone_test.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::CalZoneTest;

// Only a morning or afternoon mark may follow the time ("9 pizza" is none), and minutes have two digits
// ("12.5" is neither 12:05 nor 12:50).
TEST(TypedTimes, ReadAndUnread) {
    struct {
        const char16_t* text;
        int minutes;  // -1: not read
    } cases[] = {
        {u"noon", 720},    {u"NOON", 720},    {u"  noon \t", 720},
        {u"12 noon", -1},  {u"midnight", 0},  {u"9", 540},
        {u"9pm", 1260},    {u"9 pm", 1260},   {u"9:00 PM", 1260},
        {u"9.00p", 1260},  {u"9 p.m.", 1260}, {u"930", 570},
        {u"1430", 870},    {u"0930", 570},    {u"9:", 540},
        {u"12am", 0},      {u"12:30am", 30},  {u"12pm", 720},
        {u"0am", -1},      {u"13pm", -1},     {u"24:00", -1},
        {u"9:60", -1},     {u"9h30", -1},     {u"at 9", -1},
        {u"9:30 am", 570}, {u"9:30am", 570},  {u"9:30 xyz", -1},
        {u"9:30 AM", 570}, {u"", -1},         {u"   ", -1},
        {u"23:59", 1439},  {u"12345", -1},    {u"99999999999999999999", -1},
        {u"9 pizza", -1},  {u"9 am pm", -1},  {u"9:30 AM EST", -1},
        {u"12.5", -1},     {u"9:5", -1},      {u"9:055", -1},
        {u"009:30", -1},   {u"9 a.m.", 540},  {u"9.", 540},
        {u"7 p", 1140},    {u"12.05", 725},   {u"\u0669:30", -1},
    };
    for (const auto& c : cases) {
        int minutes = -7;
        const bool read = parseTimeOfDay(c.text, minutes);
        EXPECT_EQ(read, c.minutes >= 0) << toUtf8(c.text);
        EXPECT_EQ(minutes, read ? c.minutes : -7) << "unread leaves the value as it was";
    }
}

class TypedDates : public CalZoneTest {
protected:
    // The date read, as year * 10000 + month * 100 + day, checked to be a local midnight; 0 when unread.
    int read(const char16_t* text, int64_t base = 0) {
        int64_t when = 0;
        if (!parseTypedDate(text, base, when)) return 0;
        const CivilTime c = localDateTime(when);
        EXPECT_EQ(c.hour * 60 + c.minute, 0) << GetParam();
        return c.year * 10000 + c.month * 100 + c.day;
    }
};

TEST_P(TypedDates, ReadAndUnread) {
    // Friday, October 16, 2026, in the afternoon; texts without a year take 2027 from the base.
    setCalendarNow(local(2026, 10, 16, 15, 30));
    const int64_t base = local(2027, 3, 1, 12);
    struct {
        const char16_t* text;
        int date;
    } cases[] = {
        {u"today", 20261016},
        {u"Tomorrow", 20261017},
        {u"fri", 20261023},  // today is Friday: a week ahead
        {u"sat", 20261017},
        {u"friday", 20261023},
        {u"fri.", 20261023},
        {u"fri, ", 20261023},
        {u"thu", 20261022},
        {u"Thursday.", 20261022},
        {u"tue, oct 12", 20271012},  // a weekday before a date has to be its weekday
        {u"fri, oct 12", 0},
        {u"Tuesday October 12, 2027", 20271012},
        {u"Tue 10/12/2027", 20271012},
        {u"Fri 10/12/2027", 0},
        {u"friday 12", 0},
        {u"frisbee", 0},
        {u"month", 0},
        {u"Oct 12, 2026", 20261012},
        {u"12 Oct 2026", 20261012},
        {u"October 12 2026", 20261012},
        {u"2026 oct 12", 20261012},
        {u"10/12/2026", 20261012},
        {u"2026-10-12", 20261012},
        {u"oct 12", 20271012},
        {u"10/12", 20271012},
        {u"12/25", 20271225},
        {u"12th oct", 20271012},
        {u"oct 12th", 20271012},
        {u"oct 12th, 2026", 20261012},
        {u"Oct. 12, 2026", 20261012},
        {u"12-Oct-2026", 20261012},
        {u"oct12", 20271012},
        {u"sept 3", 20270903},
        {u"12.10.2026", 20261210},  // month first with any one separator
        {u"oct 2026", 0},
        {u"2026-10", 20261001},
        {u"13/10/2026", 0},
        {u"Feb 29, 2027", 0},
        {u"2/30", 0},
        {u"Feb 29, 2028", 20280229},
        {u"10/12/26", 20261012},
        {u"10/12/00", 20001012},
        {u"10/12/0", 0},  // a one-digit year is no year
        {u"10/12/026", 0},
        {u"45-3-1", 20450301},
        {u"next week", 0},
        {u"in 3 days", 0},
        {u"", 0},
        {u"  \t", 0},
        {u"---", 0},
        {u"oct", 0},
        {u"12", 0},
        {u"10/12/99999", 0},
        {u"Mar 29, 2026", 20260329},  // the spring change in Berlin
        {u"11/1/2026", 20261101},     // the autumn change in New York
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text, base), c.date) << GetParam() << " " << toUtf8(c.text);
    // Without a base the year is this one.
    EXPECT_EQ(read(u"oct 12"), 20261012);
}

// Text that is not read in full is no date: a time of day, a word that only begins like a month, a minus
// sign, digits of another script, a weekday that is not the date's.
TEST_P(TypedDates, WhatIsNotReadInFullIsRefused) {
    setCalendarNow(local(2026, 10, 14, 10));  // Wednesday
    struct {
        const char16_t* text;
        int date;
    } cases[] = {
        {u"Oct 20 9:30", 0},
        {u"Oct 12 15:00", 0},
        {u"Oct 12 15", 0},
        {u"Oct 20 9.30", 0},
        {u"Oct 20 9am", 0},
        {u"10/20 9", 0},
        {u"10/12 15", 0},
        {u"Mon Nov 2 2026", 20261102},
        {u"Tue Nov 2 2026", 0},
        {u"junk 5", 0},
        {u"octopus 12", 0},
        {u"may day 1", 0},
        {u"oct nov 12", 0},
        {u"0001-01-01", 0},
        {u"1600-12-31", 0},
        {u"1601-01-01", 16010101},
        {u"oct -3 2026", 0},
        {u"-oct 3", 0},
        {u"oct 3 2026 7", 0},
        {u"10/12/2026/1", 0},
        {u"10-12/2026", 0},
        {u"10/12/", 0},
        {u"Oct 12 \u0662\u0660\u0662\u0667", 0},
        {u"Oct 12 2026\u00a0", 0},
        {u"Oct 12 @ 2026", 0},
        {u"Oct 20", 20261020},
        {u"Oct 20, 2026", 20261020},
        {u"wed", 20261021},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.date) << GetParam() << " " << toUtf8(c.text);
}

TEST_P(TypedDates, TodayAndTomorrowFollowTheClockNotTheBase) {
    setCalendarNow(local(2026, 12, 31, 23, 50));
    EXPECT_EQ(read(u"tomorrow", local(2020, 6, 1)), 20270101);
    EXPECT_EQ(read(u"today", local(2020, 6, 1)), 20261231);
}

INSTANTIATE_TEST_SUITE_P(Zones, TypedDates, ::testing::ValuesIn(test::kCalZones), test::zoneTestName);

}  // namespace
}  // namespace kivo
