#pragma once
// The dated instances of every event and task in a window, with changed and cancelled single instances
// applied, and the reminders that fall due.

#include <cstdint>
#include <string>
#include <vector>

#include "core/cal_event.h"

namespace kivo {

class Store;

struct Occurrence {
    std::string sid;
    std::string uid;
    int64_t rid = 0;  // the instance's start in its series (an override's own rid)
    int64_t start = 0;
    int64_t end = 0;
    std::string title;
    std::string location;
    std::string color;
    std::string myStatus;
    std::string status;
    bool allDay = false;
    bool isRecurring = false;
    bool isInvite = false;
    bool hasAlarms = false;
    bool isTask = false;
    bool isDone = false;
    int32_t attendeeCount = 0;
    int64_t acct = 0;
    int64_t pc = 0;

    // Lies partly inside [from, to); an all-day occurrence covers its dates' local days here, and an
    // occurrence of no length lasts one second.
    bool overlaps(int64_t from, int64_t to) const;
};

struct Reminder {
    std::string key;  // sid:rid:minutes
    std::string sid;
    std::string title;
    std::string location;
    int64_t rid = 0;
    int64_t start = 0;
    int64_t end = 0;
    int32_t minutes = 0;
    bool allDay = false;
    bool isTask = false;
    int64_t at = 0;  // the moment it falls due
};

// One listing holds at most this many occurrences: the series that would pass it is cut there, the ones
// after it are left out, and the log says so.
inline constexpr size_t kMostOccurrences = 100000;

Occurrence makeOccurrence(const CalEvent& event, int64_t rid, int64_t start, int64_t end);
// Sorted by start, then end.
std::vector<Occurrence> listOccurrences(Store& store, int64_t from, int64_t to);
// The same over events already read (live ones, in the store's order by start).
std::vector<Occurrence> listOccurrences(const std::vector<CalEvent>& events, int64_t from, int64_t to);
// Reminders whose time t has from < t <= to; an all-day instance reminds from 09:00 local on its date.
std::vector<Reminder> dueReminders(Store& store, int64_t from, int64_t to);

}  // namespace kivo
