#pragma once
// The calendar views' day and clock helpers: local days against the UTC-midnight dates that all-day items
// keep, 12-hour clock texts, answer labels, the week-start setting and the orders the views draw in.

#include <cstdint>
#include <string>
#include <vector>

#include "calendar/occurrences.h"

namespace kivo {

class Store;

int64_t localDateAsUtc(int64_t t);                   // the UTC-midnight date of t's local day
int64_t localDayStart(int64_t t);                    // local midnight starting t's day
int64_t localDayShift(int64_t t, int64_t n);         // local midnight n calendar days on
int64_t utcDateAsLocal(int64_t date);                // local midnight starting that date here
int64_t localDaysBetween(int64_t from, int64_t to);  // calendar days from from's local day to to's
int64_t atLocalClock(int64_t t, int minutes);        // t's local day when its clock shows that time

// "9:30a" / "9a" (compact) or "9:30 AM" (full), always 12-hour; markers in the user's language.
std::u16string clockText(int64_t t, bool compact);
// "Going", "Not going", "Maybe", "Delegated", else "No answer yet".
std::string attendanceLabel(const std::string& partstat);
// "cal.weekStart" is exactly "1".
bool weekStartsMonday(Store& store);

// One day column's piece of an occurrence in the week and day views.
struct GridSegment {
    Occurrence occurrence;
    int64_t top = 0;
    int64_t bottom = 0;
    int column = 0;
    int columns = 1;
};
struct AgendaDay {
    int64_t day = 0;  // local midnight
    std::vector<Occurrence> occurrences;
};

// All-day items first, each group keeping its order.
void dayItemOrder(std::vector<Occurrence>& items);
// By top, the longer first on equal tops.
void gridSegmentOrder(std::vector<GridSegment>& segments);
void agendaDayOrder(std::vector<AgendaDay>& days);
void reminderMinutesOrder(std::vector<int32_t>& minutes);

}  // namespace kivo
