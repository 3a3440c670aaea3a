// Reminders of events and tasks: at each look the window of time since the last look is scanned for
// reminders that came due, each is told once (a desktop notice, and a toast while unlocked), and the end of
// the window is kept so that a restart carries on where the last run stopped. After a long sleep or a
// clock change the window starts two minutes back, so old reminders are not shown late.
//
// A scan also notes when the next reminder falls due within the hour after it. Until then, while the
// events stand still, a look only moves the window's end in memory: the idle program reads and writes
// nothing. The end is written to the store at each scan (at least hourly) and when the window closes.
//
// The next look is timed for that next reminder, every 30 seconds while the calendar is shown, and at
// most five minutes ahead otherwise: the timer runs on the steady clock, so a sleep of the PC or a clock
// set forward delays what fell due meanwhile by no more than that. A change to the events brings the
// next look to a second away.

#include <algorithm>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "app/app.h"
#include "calendar/calendar_days.h"
#include "calendar/occurrences.h"
#include "core/activity_log.h"
#include "core/text.h"
#include "platform/window.h"
#include "store/store.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_texts.h"

namespace kivo {

namespace {

// A window that starts earlier than this before now, or after now, starts two minutes back instead.
constexpr int64_t kLongestGap = 6 * 3600;
constexpr int64_t kFreshStart = 120;
// How far past its window a scan looks for the next reminder: the longest a look goes without a scan.
constexpr int64_t kLookAhead = 3600;
// The longest wait between two looks while the calendar is hidden, and while it is shown (when its data is
// read again too).
constexpr int64_t kLongestWait = 300;
constexpr int64_t kShownCalendarWait = kReminderEveryMs / 1000;
// How long a reminder's toast stays.
constexpr unsigned kReminderToastMs = 45000;

std::string clock(int64_t t) {
    return toUtf8(clockText(t, false));
}

// When the reminder's item is: its day when that is not today, and its times; for a task, when it is due.
std::string whenText(const Reminder& r, int64_t now) {
    std::string when;
    if (r.isTask) {
        when = r.allDay ? "Task due today" : r.minutes > 0 ? "Task due at " + clock(r.start) : "Task due now";
    } else if (r.allDay) {
        when = "Today \u00b7 all day";
    } else {
        if (localDayStart(r.start) != localDayStart(now))
            when = toUtf8(dateText(r.start, false)) + " \u00b7 ";
        when += clock(r.start) + " \u2013 " + clock(r.end);
    }
    if (!r.location.empty()) when += " \u00b7 " + r.location;
    return when;
}

}  // namespace

void App::checkReminders() {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    checkRemindersAt(now);
    armReminderTimer(now);
}

void App::armReminderTimer(int64_t now) {
    const int64_t longest = calOpen && !locked ? kShownCalendarWait : kLongestWait;
    // Until a scan succeeds the next reminder is not known: the next look comes at the usual pace.
    const int64_t wait = nextReminderAt > now ? std::min(nextReminderAt - now, longest) : kShownCalendarWait;
    setWindowTimer(hwnd, kReminderTimer, static_cast<unsigned>(wait * 1000));
}

void App::lookForRemindersSoon() {
    // Only once the looks have begun, and not again while one is a second away.
    const long pending = pendingTimer(hwnd, kReminderTimer);
    if (pending > 1000) setWindowTimer(hwnd, kReminderTimer, 1000);
}

void App::checkRemindersAt(int64_t now) {
    // Nothing can have come due since the last look: the window's end moves on in memory only.
    if (remindersScanned != 0 && remindersScanned <= now && now < nextReminderAt &&
        db.eventsVersion() == remindersVersion) {
        remindersScanned = now;
        return;
    }
    try {
        int64_t from = remindersScanned;
        if (from == 0) {
            uint64_t stored = 0;
            from = parseUint(db.getSetting("cal.dueAt", "0"), stored) && stored <= uint64_t(INT64_MAX)
                       ? int64_t(stored)
                       : 0;
        }
        if (from == 0 || from < now - kLongestGap || from > now) from = now - kFreshStart;
        // The window is used up first: with notices off, or after a failure below, it is not scanned again
        // (and, until a scan succeeds, the next look scans).
        remindersScanned = now;
        nextReminderAt = now;
        keepReminderWindow();
        const uint64_t version = db.eventsVersion();
        remindersVersion = version;
        std::vector<Reminder> due = dueReminders(db, from, now + kLookAhead);
        int64_t next = now + kLookAhead;
        for (const Reminder& r : due)
            if (r.at > now) next = std::min(next, r.at);
        nextReminderAt = next;
        if (db.getSetting("cal.notify", "1") != "1") return;
        for (const Reminder& r : due) {
            if (r.at > now) continue;
            // Logged once: never told twice, across restarts and overlapping windows alike.
            if (db.logReminder("pc:" + r.key)) continue;
            const std::string title = toUtf8(itemTitle(r.title));
            const std::string when = whenText(r, now);
            if (locked) {
                // The PIN screen gives nothing of the item away.
                showNotice("Kivo reminder",
                           r.isTask ? "You have a task due" : "You have an event at " + clock(r.start));
                continue;
            }
            showNotice(title, when);
            toast(toWide(title + " \u2014 " + when), false);
            setWindowTimer(hwnd, kToastTimer, kReminderToastMs);
        }
    } catch (const std::exception& e) {
        logEvent("error", "this PC", std::string("Checking reminders failed: ") + e.what());
    }
}

void App::keepReminderWindow() {
    if (remindersScanned == remindersKept) return;
    try {
        db.setSetting("cal.dueAt", std::to_string(remindersScanned));
        remindersKept = remindersScanned;
    } catch (const std::exception& e) {
        logEvent("error", "this PC", std::string("Checking reminders failed: ") + e.what());
    }
}

}  // namespace kivo
