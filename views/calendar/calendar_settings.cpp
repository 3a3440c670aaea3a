// The Calendar section of the Settings page and what its rows do: the default reminder cycles through
// none, 0, 5, 10, 15, 30 and 60 minutes; the week starts on Sunday or Monday; reminders on this PC are
// switched on or off.

#include <algorithm>
#include <iterator>

#include "app/app.h"
#include "calendar/reminder_text.h"
#include "store/store.h"
#include "ui/settings_rows.h"
#include "views/calendar/cal_pieces.h"

namespace kivo {

namespace {

constexpr int kHotDefaultReminder = 146;
constexpr int kHotWeekStart = 147;
constexpr int kHotReminderNotices = 148;

}  // namespace

void App::drawCalendarSettings(float x, float& y, float w) {
    drawSectionHeading(*this, x, y, w, u"Calendar");
    y += 2;
    const SettingsReadings& r = settingsReadings;
    Pen pen{x, y, w};
    settingsChoiceRow(
        *this, pen, u"Default reminder", u"Added to new events and to invitations you accept",
        r.defaultAlarm < 0 ? std::u16string(u"None") : reminderText(static_cast<int>(r.defaultAlarm)),
        kHotDefaultReminder);
    settingsChoiceRow(*this, pen, u"Weeks start on", u"Month and week views",
                      r.weekStartsMonday ? u"Monday" : u"Sunday", kHotWeekStart);
    y = pen.y;
    const Rect row{x, y, w, 44};
    drawOptionRow(*this, row, u"Event reminders on this PC",
                  u"A Linux notification when a reminder is due (email reminders come from the server)",
                  r.calNotify, bodyFont(14.5f, 500), bodyFont(12.5f, 400));
    addHot(row, kHotReminderNotices);
    y += 58;
}

bool App::calendarSettingsClick(const HotRect& hot) {
    switch (hot.kind) {
        case kHotDefaultReminder: {
            static constexpr int cycle[] = {-1, 0, 5, 10, 15, 30, 60};
            const int64_t now = readSettings(db).defaultAlarm;
            const auto at = std::find(std::begin(cycle), std::end(cycle), now);
            const size_t position = at == std::end(cycle) ? 0 : static_cast<size_t>(at - std::begin(cycle));
            db.setSetting("cal.defaultAlarm", std::to_string(cycle[(position + 1) % std::size(cycle)]));
            break;
        }
        case kHotWeekStart:
            db.setSetting("cal.weekStart", db.getSetting("cal.weekStart", "0") == "1" ? "0" : "1");
            // The calendar's weeks and month grid are laid out again.
            calendarChanged();
            break;
        case kHotReminderNotices:
            db.setSetting("cal.notify", db.getSetting("cal.notify", "1") == "1" ? "0" : "1");
            break;
        default:
            return false;
    }
    settingsReadings = readSettings(db);
    invalidate();
    return true;
}

}  // namespace kivo
