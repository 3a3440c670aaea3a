// The calendar view's state: opening it at a day and layout, stepping it, reading its lists again (from the
// events kept in memory, read from the store once per data version), what every change of events or tasks
// calls, its clicks that move it, and the wheel over its grid and "Coming up".

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "calendar/tasks.h"
#include "store/store.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_navigation.h"

namespace kivo {

namespace {

constexpr float kWheelStep = 105;

// 1 overdue, 2 due today, 3 later, for a task with a due date.
int dueState(const CalEvent& task, int64_t now) {
    const int64_t today = localDayStart(now);
    if (task.allDay) {
        const int64_t day = utcDateAsLocal(task.start);
        return day < today ? 1 : day == today ? 2 : 3;
    }
    if (task.start < now) return 1;
    return localDayStart(task.start) == today ? 2 : 3;
}

// The local midnights of the days the items are on, at most 200.
std::set<int64_t> busyDays(const std::vector<Occurrence>& items) {
    std::set<int64_t> days;
    for (const Occurrence& o : items) {
        const int64_t first = o.allDay ? utcDateAsLocal(o.start) : localDayStart(o.start);
        const int64_t end = std::max(first + 1, o.allDay ? utcDateAsLocal(o.end) : o.end);
        for (int64_t d = first; d < end && days.size() < 200; d = localDayShift(d, 1)) days.insert(d);
        if (days.size() >= 200) break;
    }
    return days;
}

}  // namespace

void App::showCalendarAt(int64_t day, int view) {
    if (locked) return;
    if (sheet != kSheetNone) closeSheet();
    if (notesOpen) closeNotes();
    if (tasksOpen) closeTasks();
    if (day != 0) calAnchor = localDayStart(day);
    if (calAnchor == 0) calAnchor = localDayStart(calendarNow());
    if (view >= 0) {
        calView = std::min(view, 3);
        db.setSetting("cal.view", std::to_string(calView));
    }
    if (!calOpen) {
        calOpen = true;
        db.setSetting("ui_cal", "1");
        kickCalSync();
        // Its data is read again at each look, which come every 30 seconds from now on.
        lookForRemindersSoon();
    }
    const CivilTime c = localDateTime(calAnchor);
    miniYear = c.year;
    miniMonth = c.month;
    gridScroll = -1;
    // Opening or going to a day makes the sidebar's lists afresh, as time went on since they were made.
    calSideVersion = ~uint64_t{0};
    reloadCalendar();
    focusField(nullptr);
    invalidate();
}

void App::calStep(int n) {
    if (calAnchor == 0) calAnchor = localDayStart(calendarNow());
    calAnchor = stepAnchor(calView, calAnchor, n);
    const CivilTime c = localDateTime(calAnchor);
    miniYear = c.year;
    miniMonth = c.month;
    reloadCalendar();
    invalidate();
}

void App::closeCalendar() {
    calOpen = false;
    // Their pixels are of no use until the calendar opens again.
    calGrid.release();
    calGridItems.release();
    calBar.release();
    db.setSetting("ui_cal", "0");
    focusField(nullptr);
    invalidate();
}

void App::reloadCalendar() {
    const int64_t now = calendarNow();
    if (calAnchor == 0) calAnchor = localDayStart(now);
    const bool monday = weekStartsMonday(db);
    const DayRange range = viewRange(calView, calAnchor, monday);
    rangeFrom = range.from;
    rangeTo = range.to;
    // A step keeps the sidebar's lists while the data version (which the 30-second tick moves too) and the
    // mini month stay.
    const bool sideMoved = calSideVersion != calendarTick;
    bool failed = false;
    try {
        // The store is read once per data version; stepping and the sidebar expand what is kept.
        if (calEventsVersion != calendarTick) {
            calEvents = db.events(false);
            calEventsVersion = calendarTick;
        }
        if (calPcId == 0) calPcId = calendarPcId(db);
        calItems = listOccurrences(calEvents, rangeFrom, rangeTo);
        const CivilTime a = localDateTime(calAnchor);
        const int64_t g =
            monthGridStart(miniYear ? miniYear : a.year, miniMonth ? miniMonth : a.month, monday);
        if (sideMoved || g != calMiniFrom) {
            miniItems = listOccurrences(calEvents, g, localDayShift(g, 42));
            miniBusyDays = busyDays(miniItems);
        }
        calMiniFrom = g;
        if (sideMoved) comingUp = comingUpFrom(listOccurrences(calEvents, now, now + 2592000), now);
    } catch (const std::exception& e) {
        toast(toWide(e.what()), true);
        failed = true;
    }
    calLoadedVersion = calendarTick;
    calSideVersion = failed ? ~uint64_t{0} : calendarTick;
    if (!sideMoved) return;
    // The tasks come from the same events in memory, in the task list's order.
    std::vector<const CalEvent*> open;
    for (const CalEvent& e : calEvents)
        if (e.kind == "task" && e.done <= 0 && e.start > 0) open.push_back(&e);
    std::stable_sort(open.begin(), open.end(),
                     [](const CalEvent* x, const CalEvent* y) { return taskOrder(*x, *y); });
    dueTasks.clear();
    dueTaskStates.clear();
    for (int state : {1, 2})
        for (const CalEvent* task : open)
            if (dueState(*task, now) == state) {
                dueTasks.push_back(*task);
                dueTaskStates.push_back(state);
            }
}

void App::calendarChanged() {
    ++calendarTick;
    lookForRemindersSoon();
    if (calOpen) reloadCalendar();
    // The event card shows the event as stored now, and closes when it went.
    if (sheet == kSheetEventCard && cardEvent) {
        std::optional<CalEvent> e = db.event(cardSid);
        if (e && !e->deleted)
            cardEvent = std::move(e);
        else
            closeSheet();
    }
    invalidate();
    // Readers in other windows may show invitation cards.
    for (ChildWindow& child : windows)
        if (child.window) child.window->invalidate();
}

bool App::calClick(const HotRect& hot) {
    if (calendarSettingsClick(hot) || eventCardClick(hot) || eventEditorClick(hot) || taskEditorClick(hot))
        return true;
    switch (hot.kind) {
        case kHotNewEvent: {
            // The next full hour today; 9:00 on another day on show.
            const int64_t now = calendarNow(), today = localDayStart(now);
            const int64_t base = calAnchor != 0 ? calAnchor : today;
            const CivilTime c = localDateTime(base == today ? now : base);
            const int64_t start = base == today ? makeLocalTime(c.year, c.month, c.day, c.hour + 1, 0, 0)
                                                : makeLocalTime(c.year, c.month, c.day, 9, 0, 0);
            newEvent(start, start + 3600, false);
            return true;
        }
        case kHotCalItem: {
            // Tasks have an editor of their own.
            const std::optional<CalEvent> item = db.event(hot.key);
            if (item && item->kind == "task")
                openTaskEditor(hot.key, nullptr, false);
            else
                openEventCard(hot.key, hot.id);
            return true;
        }
        case kHotCalEmpty: {
            const CivilTime c = localDateTime(hot.id);
            if (hot.index == 2) {
                const int64_t date = localDateAsUtc(hot.id);
                newEvent(date, date + 86400, true);
            } else if (hot.index == 1) {
                const int64_t start = makeLocalTime(c.year, c.month, c.day, 9, 0, 0);
                newEvent(start, start + 3600, false);
            } else {
                // The half hour under the pointer.
                const float scroll = std::max(gridScroll, 0.0f);
                const int slot =
                    std::clamp(int(std::floor((mouseY - (hot.rect.y - scroll)) / (hourHeight / 2))), 0, 47);
                const int64_t start = makeLocalTime(c.year, c.month, c.day, slot / 2, slot % 2 ? 30 : 0, 0);
                newEvent(start, start + 3600, false);
            }
            return true;
        }
        case kHotRailCalendar:
            if (calOpen)
                closeCalendar();
            else
                showCalendarAt(0, -1);
            return true;
        case kHotCalBack:
            closeCalendar();
            return true;
        case kHotCalToday:
            calAnchor = localDayStart(calendarNow());
            showCalendarAt(calAnchor, -1);
            return true;
        case kHotCalPrevious:
        case kHotCalNext:
            calStep(hot.kind == kHotCalNext ? 1 : -1);
            return true;
        case kHotCalLayout:
            showCalendarAt(0, std::clamp(hot.index, 0, 3));
            return true;
        case kHotMiniPrevious:
        case kHotMiniNext: {
            if (miniYear == 0) {
                const CivilTime a = localDateTime(calAnchor ? calAnchor : calendarNow());
                miniYear = a.year;
                miniMonth = a.month;
            }
            const int d = hot.kind == kHotMiniNext ? miniMonth : miniMonth - 2;
            if (d < 0) --miniYear;
            if (d > 11) ++miniYear;
            miniMonth = (d + 12) % 12 + 1;
            reloadCalendar();
            invalidate();
            return true;
        }
        case kHotMiniDay:
            calAnchor = hot.id;
            if (calView == kCalAgenda) calView = kCalDay;
            showCalendarAt(hot.id, -1);
            return true;
        case kHotCalShowDay:
            showCalendarAt(hot.id, kCalDay);
            return true;
        default:
            return false;
    }
}

bool App::calendarWheel(float x, float y, float delta) {
    const float step = delta / -120 * kWheelStep;
    if (gridRect.contains(x, y)) {
        gridScroll = std::max(0.0f, std::max(gridScroll, 0.0f) + step);  // the top is clamped when drawn
        return true;
    }
    if (comingRect.contains(x, y)) {
        comingScroll = std::max(0.0f, comingScroll + step);
        return true;
    }
    return false;
}

}  // namespace kivo
