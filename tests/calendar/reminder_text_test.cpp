// How a reminder's offset reads.

#include "calendar/reminder_text.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(ReminderText, NamesWholeWeeksDaysAndHours) {
    // An offset reads in the largest unit that divides it exactly: 90 is no whole number of hours
    // and stays in minutes, 4320 is 3 × 1440 and reads as days, 10080 is 7 × 1440 and becomes a
    // week.
    const std::pair<int, std::u16string> cases[] = {
        {0, u"At the start"},       {1, u"1 minutes before"},   {5, u"5 minutes before"},
        {15, u"15 minutes before"}, {60, u"1 hour before"},     {90, u"90 minutes before"},
        {120, u"2 hours before"},   {1440, u"1 day before"},    {2880, u"2 days before"},
        {10080, u"1 week before"},  {20160, u"2 weeks before"}, {4320, u"3 days before"},
    };
    for (const auto& [minutes, text] : cases) EXPECT_EQ(reminderText(minutes), text) << minutes;
}

}  // namespace
}  // namespace kivo
