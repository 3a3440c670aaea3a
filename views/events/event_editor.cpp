// The event editor: a new event over a span or a stored one (or one occurrence of a series) loaded into
// the editor's working copy and texts, its keys (the arrows step the dates and times), its clicks and its
// reminder menu. Saving is event_save.cpp's; painting event_editor_paint.cpp's.

#include <algorithm>

#include "app/app.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/reminder_text.h"
#include "platform/keys.h"
#include "store/store.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_texts.h"
#include "views/editor_focus.h"
#include "views/typed_dates.h"

namespace kivo {

namespace {

// The editor's fields in focus order: title, start date and time, end date and time, place, people.
std::vector<EditField*> focusOrder(EventEditor& ed) {
    // The times are left out for an all-day event and the people where they cannot be edited, so
    // focus skips fields that are not drawn. Notes are not in the list: eventFieldKey moves on to
    // them after the last entry.
    std::vector<EditField*> order{&ed.title, &ed.startDate};
    if (!ed.allDay) order.push_back(&ed.startTime);
    order.push_back(&ed.endDate);
    if (!ed.allDay) order.push_back(&ed.endTime);
    order.push_back(&ed.place);
    if (ed.canEditPeople) order.push_back(&ed.peopleText);
    return order;
}

// Caret and anchor both go to the new end, which leaves nothing selected. Kept at their old places
// they could lie past the end of a shorter text.
void writeBack(EditField& field, std::u16string text) {
    field.setText(std::move(text));
    field.caret = field.anchor = field.text.size();
}

}  // namespace

// Fills the working copy itself, then opens the editor with an empty sid, which makes
// openEventEditor skip the load from the store. For an all-day event the two times must be UTC
// midnights with the end on the day after the last one, as that is how they are read back.
void App::newEvent(int64_t start, int64_t end, bool allDay) {
    CalEvent e;
    e.alarms = defaultAlarms(db);
    e.start = start;
    e.end = end;
    e.allDay = allDay;
    editor.event = e;
    editor.isNew = true;
    editor.occurrenceMode = false;
    editor.occurrence = 0;
    openEventEditor("", 0, false);
}

// With a sid the stored event replaces the working copy; with an empty one the caller must have
// filled editor.event and isNew already. The texts are then derived from that copy, and opened
// values are kept beside them for saveEvent to compare.
void App::openEventEditor(const std::string& sid, int64_t occurrence, bool oneOccurrence) {
    EventEditor& ed = editor;
    if (!sid.empty()) {
        std::optional<CalEvent> stored = db.event(sid);
        // A missing event leaves the working copy untouched, because nothing is assigned before
        // this test.
        if (!stored || stored->deleted) {
            toast(u"That event is gone (deleted on another device?)", true);
            invalidate();
            return;
        }
        ed.event = *stored;
        ed.isNew = false;
        ed.occurrence = occurrence;
    }
    CalEvent& e = ed.event;
    ed.occurrenceMode = false;
    // One occurrence can be edited only for a stored event that has a rule and a positive
    // occurrence time; anything else opens the whole event.
    if (!sid.empty() && oneOccurrence && !e.rrule.empty() && occurrence > 0) {
        ed.occurrenceMode = true;
        // The end must move before the start is overwritten, or the shift would be zero. A series
        // from 1000 to 4600 opened at 87400 shifts by 86400, giving 87400 to 91000 with its length
        // kept.
        e.end += occurrence - e.start;
        e.start = occurrence;
        // An occurrence changed earlier is an event of its own with the same uid, its rid holding
        // the start the rule gave it. Its own values win over the shifted ones of the series;
        // colour and attendees stay those of the series.
        for (const CalEvent& other : db.eventsByUid(e.uid))
            if (other.rid == occurrence && !other.deleted) {
                e.title = other.title;
                e.location = other.location;
                e.notes = other.notes;
                e.start = other.start;
                e.end = other.end;
                e.alarms = other.alarms;
            }
    }
    ed.allDay = e.allDay;
    // A single occurrence carries no rule, so the saved copy gets none. The series' rule stays in
    // ed.event.
    ed.rrule = ed.occurrenceMode ? "" : e.rrule;
    ed.color = e.color;
    ed.alarms = e.alarms;
    ed.people = e.attendees;
    // Stays as it was at opening while ed.people changes, so that saveEvent can tell who was added
    // or removed.
    ed.openedPeople = e.attendees;
    ed.error.clear();
    ed.scroll = 0;

    const CalEnv env = calEnv(false);
    ed.canEditPeople = ed.isNew || env.organizedByMe(e);
    const Account* mailbox = env.accountOf(e);
    // Without a mailbox for the event the first account is proposed. Zero means there is no
    // account, and saveEvent then assigns none.
    ed.sender = mailbox ? mailbox->id : accounts.empty() ? 0 : accounts.front().account.id;

    ed.title.setText(toWide(e.title));
    ed.title.hint = u"Add a title";
    int64_t S = e.start, E = e.end;
    if (e.allDay) {
        // All-day events are stored as UTC dates with the end on the following day, so the end is
        // shown one day earlier: Oct 12 to Oct 13 in the store reads Oct 12 in both fields. The
        // max keeps an end from showing before its start.
        S = utcDateAsLocal(e.start);
        E = std::max(S, localDayShift(utcDateAsLocal(e.end), -1));
    }
    ed.startDate.setText(dateText(localDayStart(S), true));
    ed.endDate.setText(dateText(localDayStart(E), true));
    // An all-day event has no clock times, so these stand ready for when All day is unticked.
    ed.startTime.setText(e.allDay ? u"9:00 AM" : clockText(S, false));
    ed.endTime.setText(e.allDay ? u"10:00 AM" : clockText(E, false));
    // These must agree with the texts just written, since saveEvent recognises an untouched end by
    // comparing the two. For an all-day event that means 9:00 and 10:00 on its first and last day.
    ed.openedStart = e.allDay ? atLocalClock(S, 9 * 60) : S;
    ed.openedEnd = e.allDay ? atLocalClock(E, 10 * 60) : E;
    ed.startDate.hint = ed.endDate.hint = u"Oct 12, 2026";
    ed.startTime.hint = ed.endTime.hint = u"10:00 AM";
    ed.place.setText(toWide(e.location));
    ed.place.hint = u"Add a place or a meeting link";
    ed.peopleText.setText(u"");
    ed.peopleText.hint = u"Invite people: name or email, separated by commas";
    ed.notes.setText(toWide(e.notes));
    ed.notes.hint = u"Notes";
    for (EditField* f :
         {&ed.title, &ed.startDate, &ed.startTime, &ed.endDate, &ed.endTime, &ed.place, &ed.peopleText})
        f->caret = f->anchor = f->text.size();

    // The old sheet is closed before the new kind is set; in the other order closeSheet would act
    // on the editor being opened.
    if (sheet != kSheetNone) closeSheet();
    sheet = kSheetEventEditor;
    // Zero makes the first drawing find a different height, store the measured one and ask for
    // another drawing.
    eventEditorHeight = 0;
    focusSelected(*this, ed.title);
    // The letter of a shortcut that opened the editor must not land in the title.
    swallowChar = true;
    invalidate();
}

// The order of the tests matters: Up and Down first step a time or date field, and only in the
// other fields do they move the focus as Tab does.
void App::eventFieldKey(EditField* field, int key) {
    EventEditor& ed = editor;
    if (key == kKeyEscape) {
        closeSheet();
        invalidate();
        return;
    }
    if (key == kKeyEnter) {
        saveEvent();
        return;
    }
    const bool up = key == kKeyUp, down = key == kKeyDown;
    if ((up || down) && (field == &ed.startTime || field == &ed.endTime)) {
        int minutes = 9 * 60;
        // Text that cannot be read counts as 9:00, set again here in case the failed parse changed
        // the value.
        if (!parseTimeOfDay(field->text, minutes)) minutes = 9 * 60;
        const int was = minutes;
        // Cuts to a quarter hour, then steps, so 9:50 goes up to 10:00 (590 to 585 to 600). Adding
        // 1440 before the remainder lets midnight step down to 11:45 PM.
        minutes = (minutes / 15 * 15 + (up ? 15 : -15) + 1440) % 1440;
        // The clock text of that time on the event's own day (any day would do but for daylight saving).
        const int64_t day = ed.event.start > 0 ? ed.event.start : calendarNow();
        auto clock = [&](int m) { return clockText(atLocalClock(day, m), false); };
        writeBack(*field, clock(minutes));
        int endMinutes = 0;
        // The end follows by the same number of minutes, if it can be read. The double remainder
        // is for a start that wraps: 11:45 PM to midnight is a change of -1425, which takes an end
        // of 12:45 AM to -1380 and then to 1:00 AM.
        if (field == &ed.startTime && parseTimeOfDay(ed.endTime.text, endMinutes))
            writeBack(ed.endTime, clock(((endMinutes + minutes - was) % 1440 + 1440) % 1440));
        invalidate();
        return;
    }
    if ((up || down) && (field == &ed.startDate || field == &ed.endDate)) {
        const int64_t today = localDayStart(calendarNow());
        int64_t day = today;
        // An unreadable date counts as today, so Up then gives tomorrow.
        if (!parseTypedDate(field->text, today, day)) day = today;
        writeBack(*field, dateText(localDayShift(day, up ? 1 : -1), true));
        int64_t end = 0;
        // A stepped start date takes a readable end date along by one day, which keeps the number
        // of days between them. Stepping the end leaves the start alone.
        if (field == &ed.startDate && parseTypedDate(ed.endDate.text, today, end))
            writeBack(ed.endDate, dateText(localDayShift(end, up ? 1 : -1), true));
        invalidate();
        return;
    }
    if (up || down || key == kKeyTab) {
        const bool back = up || (key == kKeyTab && shiftHeld);
        const std::vector<EditField*> order = focusOrder(ed);
        const auto at = std::find(order.begin(), order.end(), field);
        if (at == order.end()) return;
        if (back) {
            // Going back stops at the title, while going forward past the last field enters the
            // notes.
            if (at == order.begin()) return;
            focusSelected(*this, **(at - 1));
        } else if (at + 1 == order.end()) {
            focusArea(&ed.notes);
        } else {
            focusSelected(*this, **(at + 1));
        }
        invalidate();
    }
}

// Returns false for keys it does not use, plain Enter among them, so the caller can treat them as
// ordinary typing. Tab leads back to the title, which closes the ring that eventFieldKey opens
// towards the notes.
bool App::eventNotesKey(int key, bool ctrl, bool shift) {
    EventEditor& ed = editor;
    if (key == kKeyEscape) {
        closeSheet();
    } else if (key == kKeyEnter && ctrl) {
        saveEvent();
    } else if (key == kKeyTab) {
        // Shift+Tab goes back to the people field, or to the place when the people cannot be edited.
        focusSelected(*this, !shift ? ed.title : ed.canEditPeople ? ed.peopleText : ed.place);
    } else {
        return false;
    }
    invalidate();
    return true;
}

// The hot rects carry the indexes they had when last painted, so each index is checked against its
// list before use. A kind that is not the editor's returns false without a redraw.
bool App::eventEditorClick(const HotRect& hot) {
    EventEditor& ed = editor;
    switch (hot.kind) {
        case kHotEditorSave:
            saveEvent();
            break;
        case kHotEditorCancel:
            closeSheet();
            break;
        case kHotEditorAllDay:
            // Only the flag changes; the time texts stay and are there again when the box is
            // unticked.
            ed.allDay = !ed.allDay;
            break;
        case kHotEditorRepeat:
            if (hot.index >= 0 && hot.index < int(std::size(kRepeatChoices)))
                ed.rrule = kRepeatChoices[hot.index].rrule;
            break;
        case kHotEditorAddReminder:
            edAlarmMenu(hot.rect.x, hot.rect.y + hot.rect.height + 4);
            break;
        case kHotEditorRemoveReminder:
            if (hot.index >= 0 && size_t(hot.index) < ed.alarms.size())
                ed.alarms.erase(ed.alarms.begin() + hot.index);
            break;
        case kHotEditorRemovePerson:
            if (hot.index >= 0 && size_t(hot.index) < ed.people.size())
                ed.people.erase(ed.people.begin() + hot.index);
            break;
        case kHotEditorSender:
            ed.sender = hot.id;
            break;
        case kHotEditorColor:
            if (hot.index >= 0 && hot.index < int(std::size(kEventColors)))
                ed.color = kEventColors[hot.index];
            break;
        default:
            return false;
    }
    invalidate();
    return true;
}

void App::edAlarmMenu(float x, float y) {
    std::vector<MenuItem> items;
    MenuItem heading;
    heading.label = u"Remind me";
    heading.section = true;
    items.push_back(heading);
    for (int32_t minutes : kReminderChoices) {
        // Reminders already chosen are not offered, so the menu cannot add one twice.
        if (std::find(editor.alarms.begin(), editor.alarms.end(), minutes) != editor.alarms.end()) continue;
        MenuItem item;
        item.label = reminderText(minutes);
        item.icon = "bell";
        // The minutes are captured by value because the action runs after this loop has ended.
        // Sorting keeps the chips in ascending order whatever order they were picked in.
        item.action = [this, minutes] {
            editor.alarms.push_back(minutes);
            std::sort(editor.alarms.begin(), editor.alarms.end());
            invalidate();
        };
        items.push_back(std::move(item));
    }
    openMenu(x, y, std::move(items));
    invalidate();
}

}  // namespace kivo
