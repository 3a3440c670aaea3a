// Saving the event editor and deleting events. Each asks at most one question: whether the people
// concerned are told by mail. The answer is recorded on the event by the calendar engine, and the calendar
// synchronisation thread sends the mails (the Kivo server those of its mailboxes): nothing is mailed from
// the window.

#include <algorithm>
#include <exception>

#include "app/app.h"
#include "calendar/cal_save.h"
#include "calendar/calendar_clock.h"
#include "calendar/calendar_days.h"
#include "calendar/civil_time.h"
#include "calendar/system_zone.h"
#include "core/text.h"
#include "net/recipients.h"
#include "platform/message_box.h"
#include "store/store.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_texts.h"
#include "views/editor_focus.h"
#include "views/typed_dates.h"

namespace kivo {

namespace {

// A Yes/No (or Yes/No/Cancel) question captioned "Kivo" with a question icon.
BoxAnswer askAboutMail(WindowHandle owner, const std::string& text, bool withCancel) {
    return askKivo(owner, text, BoxIcon::question, withCancel ? BoxButtons::yesNoCancel : BoxButtons::yesNo,
                   withCancel ? BoxAnswer::cancel : BoxAnswer::yes);
}

std::string peopleCount(size_t n) {
    return std::to_string(n) + (n == 1 ? " person" : " people");
}

bool hasAddress(const std::vector<Attendee>& people, const std::string& email) {
    // Compares without regard to case, so the same address written in capitals counts as the same
    // person.
    return std::any_of(people.begin(), people.end(),
                       [&](const Attendee& p) { return iequals(p.email, email); });
}

}  // namespace

// Reads and checks all the fields into a copy before anything is asked or stored. Each failure
// returns with the sheet still open and ed.event unchanged, so saving can simply be tried again.
void App::saveEvent() {
    EventEditor& ed = editor;
    if (sheet != kSheetEventEditor) return;
    const CalEnv env = calEnv(false);
    const bool canEditPeople = ed.isNew || env.organizedByMe(ed.event);
    // Returns nothing, which lets the checks below report a message and leave saveEvent in a
    // single return statement.
    auto fail = [&](std::u16string message, EditField* field) {
        refuseInEditor(*this, ed.error, std::move(message), field);
    };

    // Typed dates are read relative to the event's own day, or to today when it has no start. An
    // all-day start is a UTC date and must become a local one first, or the day could be off by
    // one.
    int64_t reference = ed.event.start != 0 ? ed.event.start : calendarNow();
    if (ed.event.allDay && ed.event.start != 0) reference = utcDateAsLocal(reference);
    reference = localDayStart(reference);
    int64_t startDay = 0, endDay = 0;
    if (!parseTypedDate(ed.startDate.text, reference, startDay))
        return fail(u"Starts: that date isn't one I can read (try Oct 12, 2026)", &ed.startDate);
    // The end is read relative to the start day just parsed, so the start has to be parsed first.
    if (!parseTypedDate(ed.endDate.text, startDay, endDay))
        return fail(u"Ends: that date isn't one I can read (try Oct 12, 2026)", &ed.endDate);

    // An end left as it was opened moves with the start: a moved date keeps the event's days, a moved
    // start keeps its length. Only an end the user typed, or an event that had no sensible end, is cut to
    // half an hour when it is not after the start.
    const bool endDateKept = endDay == localDayStart(ed.openedEnd);
    // Opened as Oct 12 to 14 with the start retyped as Oct 20, the end text still says Oct 14, so
    // the two days between are added and the end becomes Oct 22.
    if (endDateKept) endDay = localDayShift(startDay, localDaysBetween(ed.openedStart, ed.openedEnd));
    CalEvent copy = ed.event;
    copy.allDay = ed.allDay;
    if (ed.allDay) {
        copy.start = localDateAsUtc(startDay);
        // The stored end is the midnight after the last day, so Oct 12 alone runs to Oct 13.
        // Adding 86400 is exact because these are UTC days, which have no daylight saving. An end
        // before the start becomes a single day.
        copy.end = localDateAsUtc(std::max(startDay, endDay)) + 86400;
    } else {
        int startMinutes = 0, endMinutes = 0;
        if (!parseTimeOfDay(ed.startTime.text, startMinutes))
            return fail(u"Starts: that time isn't one I can read (try 10:00 AM)", &ed.startTime);
        if (!parseTimeOfDay(ed.endTime.text, endMinutes))
            return fail(u"Ends: that time isn't one I can read (try 11:00 AM)", &ed.endTime);
        copy.start = atLocalClock(startDay, startMinutes);
        const CivilTime shownEnd = localDateTime(ed.openedEnd);
        // Compared to the minute because the text shows no seconds. An event opened as 9:00 to
        // 10:30 with the start retyped as 2:00 PM and the end left alone keeps its 90 minutes and
        // ends at 3:30 PM.
        const bool endKept = endDateKept && shownEnd.hour * 60 + shownEnd.minute == endMinutes;
        const int64_t length = ed.openedEnd - ed.openedStart;
        const int64_t end = endKept && length > 0 ? copy.start + length : atLocalClock(endDay, endMinutes);
        copy.end = end > copy.start ? end : copy.start + 1800;
        // A stored event keeps the zone it has, so saving it on a PC in another zone does not
        // change that.
        if (copy.tz.empty() || ed.isNew) copy.tz = localTimeZoneId();
    }
    copy.title = toUtf8(ed.title.text);
    copy.location = toUtf8(ed.place.text);
    copy.notes = toUtf8(ed.notes.text);
    copy.rrule = ed.rrule;
    copy.alarms = ed.alarms;
    copy.color = ed.color;

    // The typed people go into this local list and not into ed.people, so a later failure leaves
    // the chips and the text as they were.
    std::vector<Attendee> people = ed.people;
    const std::string typed = trim(toUtf8(ed.peopleText.text));
    if (!typed.empty()) {
        try {
            for (const Address& a : parseRecipients(typed)) {
                const std::string email = lower(a.email);
                // The list is tested as it grows, so an address typed twice is added once, just
                // like one that already has a chip.
                if (hasAddress(people, email)) continue;
                Attendee person;
                person.email = email;
                person.name = a.name;
                people.push_back(person);
            }
        } catch (const std::exception& e) {
            // The parser's own message goes to the error line and the people field is named as the
            // cause.
            return fail(toWide(e.what()), &ed.peopleText);
        }
    }
    copy.attendees = people;
    // When the chosen account is no longer in the store, the copy keeps the mailbox it had.
    if (canEditPeople && ed.sender != 0)
        if (std::optional<Account> mailbox = db.account(ed.sender)) env.assignAccount(copy, *mailbox);

    // Mail needs a Yes to a question, so wherever no question is set below nothing is sent.
    bool send = false;
    std::string question;
    // Somebody who may not edit the people is not asked, as the invitations are not theirs to
    // send.
    if (!canEditPeople) {
    } else if (people.empty()) {
        // An emptied list matters only if the event was opened with people on it; they are the
        // ones to be told.
        if (!ed.isNew && !ed.openedPeople.empty())
            question = "Tell the people you removed that they're no longer invited?";
    } else if (ed.isNew) {
        question = "Email invitations to " + peopleCount(people.size()) + "?";
    } else {
        // The start it was opened with: in occurrence mode the occurrence's (or its override's).
        const int64_t openedStart = ed.event.start;
        const std::string openedRule = ed.occurrenceMode ? "" : ed.event.rrule;
        bool same = copy.start == openedStart && copy.title == ed.event.title &&
                    copy.location == ed.event.location && copy.rrule == openedRule &&
                    people.size() == ed.openedPeople.size();
        // One direction is enough because the sizes were compared above: with equal counts of
        // distinct addresses, each one found means the lists are the same.
        for (const Attendee& p : people) same = same && hasAddress(ed.openedPeople, p.email);
        if (!same) question = "Email the update to the people invited?";
    }
    // Asked after the last check of the fields, so a mistyped date does not cost an answer first.
    if (!question.empty()) send = askAboutMail(hwnd, question, false) == BoxAnswer::yes;

    CalSaveResult saved;
    try {
        if (ed.occurrenceMode) {
            // The occurrence is named by the time it was opened with, not by copy.start, which may
            // have been moved to another day.
            saved = saveOccurrence(env, ed.event.sid, ed.occurrence, copy, send);
        } else {
            if (ed.isNew) copy.sid.clear();
            saved = saveCalEvent(env, copy, send);
        }
    } catch (const std::exception& e) {
        // No field is to blame for a failed save, so none is named. The sheet stays open and the
        // texts are kept.
        return fail(toWide(e.what()), nullptr);
    }

    closeSheet();
    kickCalSync();
    calendarChanged();
    // Taken from the result and not from the copy, so the message and the day shown match what was
    // stored.
    const CalEvent& e = saved.event;
    std::u16string said = u"Saved";
    if (send) {
        if (env.isLocalAccount(e) && e.pc != 0)
            said = u"Saved \u2014 sending the emails";
        else if (e.pc == 0 && e.acct >= 1)
            said = linked() ? u"Saved \u2014 sending the emails"
                            : u"Saved \u2014 the emails go out when the server can be reached";
    }
    toast(said, false);
    if (calOpen) {
        const int64_t day = localDayStart(e.allDay ? utcDateAsLocal(e.start) : e.start);
        // The range includes rangeFrom but not rangeTo. The calendar moves only when the saved day
        // lies outside it, so an event that is already in view does not make the page jump.
        if (day < rangeFrom || day >= rangeTo) showCalendarAt(day, -1);
    }
    invalidate();
}

// Shows one box at most, and which one depends on who is affected: the people invited, the
// organizer, or nobody. An occurrence above zero is named in the plain question, and the value is
// handed on to deleteCalEvent.
void App::deleteEvent(const std::string& sid, int64_t occurrence) {
    const std::optional<CalEvent> found = db.event(sid);
    if (!found || found->deleted) return;
    const CalEvent& e = *found;
    const CalEnv env = calEnv(false);
    const bool organizer = env.organizedByMe(e);
    const bool mailbox = e.acct != 0;
    bool send = false;
    if (!e.attendees.empty() && organizer && mailbox) {
        const BoxAnswer a = askAboutMail(
            hwnd, "Tell the " + peopleCount(e.attendees.size()) + " you invited that it's cancelled?", true);
        // Cancel keeps the event, while Yes and No both delete it and differ only in the mail.
        if (a == BoxAnswer::cancel) return;
        send = a == BoxAnswer::yes;
    } else if (!organizer && (e.myStatus == "accepted" || e.myStatus == "tentative") && mailbox) {
        // Reached by somebody invited who had accepted, perhaps tentatively. With any other answer
        // the plain question below is asked and no mail is sent.
        const BoxAnswer a = askAboutMail(hwnd, "Tell the organizer you're not going?", true);
        if (a == BoxAnswer::cancel) return;
        send = a == BoxAnswer::yes;
    } else {
        std::string text = "Delete \u201c" + toUtf8(itemTitle(e.title)) + "\u201d";
        if (occurrence > 0) {
            // An all-day occurrence is a UTC midnight, which west of Greenwich falls on the
            // evening before in local time, so it is converted as a date to name the right day.
            const int64_t day = e.allDay ? utcDateAsLocal(occurrence) : localDayStart(occurrence);
            text += " on " + toUtf8(dateText(day, true));
        }
        if (!askOkCancel(hwnd, text + "?", BoxIcon::question, BoxAnswer::cancel)) return;
    }
    try {
        deleteCalEvent(env, sid, occurrence, send);
    } catch (const std::exception& ex) {
        // Returns before the card is closed, so the event is still on screen beside the message.
        toast(toWide(ex.what()), true);
        invalidate();
        return;
    }
    // Other sheets are left open; only the card would still be showing the deleted event.
    if (sheet == kSheetEventCard) closeSheet();
    kickCalSync();
    calendarChanged();
    toast(send ? u"Deleted \u2014 sending the emails" : u"Deleted", false);
    invalidate();
}

}  // namespace kivo
