// Saving and deleting events and tasks: the sequence number, the attendees' answers, the organizer and the
// mail instruction each kind of change leaves; the limits of what is stored; single occurrences.

#include "calendar/cal_save.h"

#include <gtest/gtest.h>

#include <functional>

#include "calendar/event_lookup.h"
#include "calendar/item_cleanup.h"
#include "store/event_columns.h"
#include "tests/calendar/cal_fixture.h"
#include "tests/support/error_text.h"

namespace kivo {
namespace {

using test::CalTest;

// Saves, edits and deletes calendar items through saveCalEvent, saveOccurrence and deleteCalEvent,
// then checks the returned or stored item. The contexts come from quiet(), so no mail goes out:
// what the attendees or the organizer must be told is left as text in the item's itip field. Many
// steps build on what earlier ones stored, above all on an instruction still pending, so their
// order within a test matters.
class CalSaveTest : public CalTest {
protected:
    // An invitation Dave sent Alice, as stored when it came in.
    CalEvent davesInvitation() {
        // Written straight to the store, since saveCalEvent would treat the item as a change of
        // the user's own. Alice is an attendee here and Dave the organizer, which is what makes it
        // someone else's.
        CalEvent e = meeting();
        e.organizer = person("dave@example.test", "Dave");
        e.attendees.push_back(person("alice@example.test", "Alice", "accepted"));
        e.myStatus = "accepted";
        e.seq = 3;
        store->saveEvent(e);
        return e;
    }
    std::vector<std::string> answers(const CalEvent& e) {
        std::vector<std::string> out;
        for (const Attendee& a : e.attendees) out.push_back(a.email + "=" + a.partstat);
        return out;
    }
};

TEST_F(CalSaveTest, EachKindOfChangeLeavesItsSequenceAnswersInstructionAndOrganizer) {
    // Carol is the last attendee of meeting(), the one pop_back() removes. The instruction has to
    // carry her details because the saved attendee list no longer does.
    const std::string removed = attendeesToJson({person("carol@example.test", "Carol", "accepted")});
    struct Row {
        const char* name;
        bool fresh;  // a new item, else an edit of the stored meeting
        bool mine;   // else Dave's invitation
        std::function<void(CalEvent&)> change;
        // For the user's own items this is the rise over the sequence before the edit; for Dave's
        // it is the full value, 3 as it came in.
        int seq;
        bool reset;  // every answer back to needs-action
        std::string itip;
        std::string organizer;
    } rows[] = {
        {"new meeting", true, true, [](CalEvent&) {}, 0, false, "request", "alice@example.test"},
        {"new, nobody invited", true, true, [](CalEvent& e) { e.attendees.clear(); }, 0, false, "", ""},
        {"times", false, true, [](CalEvent& e) { e.start += 600, e.end += 600; }, 1, true, "request",
         "alice@example.test"},
        {"end only", false, true, [](CalEvent& e) { e.end += 600; }, 1, true, "request",
         "alice@example.test"},
        {"rule", false, true, [](CalEvent& e) { e.rrule = "FREQ=WEEKLY"; }, 1, true, "request",
         "alice@example.test"},
        {"title", false, true, [](CalEvent& e) { e.title = "Budget"; }, 1, false, "request",
         "alice@example.test"},
        {"place", false, true, [](CalEvent& e) { e.location = "Room 2"; }, 1, false, "request",
         "alice@example.test"},
        {"notes only", false, true, [](CalEvent& e) { e.notes = "Bring numbers"; }, 0, false, "request",
         "alice@example.test"},
        {"one taken off", false, true, [](CalEvent& e) { e.attendees.pop_back(); }, 0, false,
         "request+cancel-removed|" + removed, "alice@example.test"},
        {"times, not mine", false, false, [](CalEvent& e) { e.start += 600, e.end += 600; }, 3, false, "",
         "dave@example.test"},
        {"title, not mine", false, false, [](CalEvent& e) { e.title = "Mine now?"; }, 3, false, "",
         "dave@example.test"},
        {"notes, not mine", false, false, [](CalEvent& e) { e.notes = "my notes"; }, 3, false, "",
         "dave@example.test"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CalEvent edited = meeting();
        int base = 0;
        if (!row.fresh) {
            // Saved without notify, so nothing is pending and any instruction found afterwards
            // comes from the edit under test.
            edited = row.mine ? saveCalEvent(quiet(), meeting(), false).event : davesInvitation();
            base = edited.seq;
        }
        row.change(edited);
        const CalEvent saved = saveCalEvent(quiet(), edited, true).event;
        EXPECT_EQ(saved.seq, row.mine ? base + row.seq : row.seq);
        EXPECT_EQ(saved.itip, row.itip);
        EXPECT_EQ(saved.organizer.email, row.organizer);
        EXPECT_EQ(saved.sid.size(), 24u);
        for (const Attendee& a : saved.attendees) {
            if (row.mine) {
                EXPECT_EQ(a.partstat, row.reset ? "needs-action" : "accepted") << a.email;
            }
        }
        if (!row.mine) {
            // The other attendees' answers belong to Dave, so a local change of the times must not
            // reset them.
            EXPECT_EQ(answers(saved), answers(davesInvitation()));
        }
    }
}

TEST_F(CalSaveTest, InstructionsOwedAreKeptAcrossLaterChanges) {
    // Without notify nothing new is owed and what is pending stays.
    CalEvent e = saveCalEvent(quiet(), meeting(), true).event;
    e.title = "Renamed";
    EXPECT_EQ(saveCalEvent(quiet(), e, false).event.itip, "request");

    // Carol is taken off while the first invitation is still unsent, then the place changes: the
    // invitation and her cancellation are both still owed.
    e = stored(e.sid);
    e.attendees.pop_back();
    e = saveCalEvent(quiet(), e, true).event;
    e.location = "Room 2";
    e = saveCalEvent(quiet(), e, true).event;
    // The later change of place would by itself leave a plain "request"; merging it must not lose
    // Carol's cancellation.
    EXPECT_EQ(e.itip, "request+cancel-removed|" +
                          attendeesToJson({person("carol@example.test", "Carol", "accepted")}));
    // Invited again, she gets the invitation instead.
    e.attendees.push_back(person("carol@example.test", "Carol"));
    EXPECT_EQ(saveCalEvent(quiet(), e, true).event.itip, "request");

    // A deleted occurrence of a series whose invitation is unsent goes with that invitation.
    CalEvent series = meeting();
    series.rrule = "FREQ=DAILY;COUNT=5";
    series = saveCalEvent(quiet(), series, true).event;
    // The third argument is the start of the occurrence to delete, here the second day. The
    // attendees have not yet heard of the series, so no separate cancellation is owed and the
    // excluded date is enough.
    deleteCalEvent(quiet(), series.sid, kStart + 86400, true);
    EXPECT_EQ(stored(series.sid).itip, "request");
    EXPECT_EQ(stored(series.sid).exdates, std::vector<int64_t>{kStart + 86400});
}

TEST_F(CalSaveTest, TheLimitsHoldAtTheirBoundaries) {
    CalEvent e = meeting();
    const std::string euro = "\xe2\x82\xac";  // three bytes
    // The tab and line end are trimmed. 298 + 3 bytes would make 301, and the cut falls before the
    // euro sign, not within it. Further down, 297 + 3 = 300 just fits.
    e.title = "\t" + std::string(298, 'a') + euro + "\r\n";
    e.location = "line\none";
    // The line end shrinks to one byte, giving 19999; the euro would bring 20002 and is dropped
    // whole.
    e.notes = std::string(19998, 'n') + "\r\n" + euro;
    // Sorted and without duplicates, values from 0 to 40320 stay. Those outside are dropped, not
    // moved to the nearest limit.
    e.alarms = {15, -5, 15, 50000, 0, 40320, 40321};
    // One digit short, so the colour is cleared; the six-digit form below is kept.
    e.color = "#12345";
    CalEvent saved = saveCalEvent(quiet(), e, false).event;
    EXPECT_EQ(saved.title, std::string(298, 'a'));  // the euro would pass 300 bytes
    EXPECT_EQ(saved.location, "line one");
    EXPECT_EQ(saved.notes, std::string(19998, 'n') + "\n");
    EXPECT_EQ(saved.alarms, (std::vector<int32_t>{0, 15, 40320}));
    EXPECT_EQ(saved.color, "");
    e.color = "#123456";
    e.title = std::string(297, 'a') + euro;
    saved = saveCalEvent(quiet(), e, false).event;
    EXPECT_EQ(saved.color, "#123456");
    EXPECT_EQ(saved.title.size(), 300u);

    // Exactly the longest length is accepted, and one second more is refused. An end before the
    // start is not an error: it is moved up to the start.
    e.end = e.start + kLongestEvent;
    EXPECT_EQ(saveCalEvent(quiet(), e, false).event.end, e.end);
    e.end += 1;
    EXPECT_EQ(test::errorText([&] { saveCalEvent(quiet(), e, false); }), "Events can be at most a year long");
    e.end = e.start - 100;  // before its start
    EXPECT_EQ(saveCalEvent(quiet(), e, false).event.end, e.start);
    // The end still lies in 2024, so this item is also far too long. The message shows that the
    // missing start is checked first.
    e.start = 0;
    EXPECT_EQ(test::errorText([&] { saveCalEvent(quiet(), e, false); }), "Pick a start time");

    // All day: from midnight UTC of the first day, at least one whole day.
    CalEvent day = meeting();
    day.allDay = true;
    day.start = kStart + 3600;  // 10:00
    // 10:00 on the next day falls back to that day's midnight, which leaves one day. An end on the
    // first day itself would leave none and is raised to a full day. The time zone is cleared, as
    // whole days are kept in UTC.
    day.end = kStart + 86400 + 3600;
    day.tz = "Europe/Berlin";
    saved = saveCalEvent(quiet(), day, false).event;
    EXPECT_EQ(saved.start, kStart - 9 * 3600);
    EXPECT_EQ(saved.end, saved.start + 86400);
    EXPECT_EQ(saved.tz, "");
    day.end = day.start + 3600;
    EXPECT_EQ(saveCalEvent(quiet(), day, false).event.end, saved.start + 86400);

    // Attendees: cleaned, each once, at most 200, names on one line of at most 120 bytes.
    CalEvent crowd = meeting();
    // The second entry repeats the first in another spelling, and the next four are malformed.
    // Bob, Alice, Zed and the numbered people remain.
    crowd.attendees = {person("  Bob@Example.TEST\t", "Bob\nSmith"),
                       person("bob@example.test", "again"),
                       person("@example.test"),
                       person("bob@"),
                       person("a b@example.test"),
                       person("x<y@z.test"),
                       person("alice@example.test", "me"),
                       person("zed@example.test", std::string(119, 'z') + euro)};
    // Not a known answer, so it is stored as needs-action.
    crowd.attendees[0].partstat = "maybe";
    for (int i = 0; i < 250; ++i)
        crowd.attendees.push_back(person("p" + std::to_string(i) + "@example.test"));
    saved = saveCalEvent(quiet(), crowd, false).event;
    // The limit applies before the organizer is removed: Bob, Alice, Zed and p0 to p196 make 200,
    // and without Alice 199 are left.
    ASSERT_EQ(saved.attendees.size(), 200u - 1);  // the organizer's own address is taken off
    EXPECT_EQ(saved.attendees[0].email, "bob@example.test");
    EXPECT_EQ(saved.attendees[0].name, "Bob Smith");
    EXPECT_EQ(saved.attendees[0].partstat, "needs-action");
    EXPECT_EQ(saved.attendees[1].email, "zed@example.test");
    // 119 + 3 bytes would pass 120, so the euro sign goes as a whole here too.
    EXPECT_EQ(saved.attendees[1].name, std::string(119, 'z'));
    EXPECT_EQ(saved.attendees.back().email, "p196@example.test");
}

TEST_F(CalSaveTest, TasksAreDueDatesWithoutPeople) {
    CalEvent task;
    task.kind = "task";
    task.title = "  ";
    EXPECT_EQ(test::errorText([&] { saveCalEvent(quiet(), task, true); }), "Give the task a name");
    task.title = "Pay rent";
    task.attendees = {person("bob@example.test")};
    task.rrule = "FREQ=DAILY";
    // With no due date there is no day to cover, so the flag is cleared. A start of 0 is allowed
    // for a task, unlike for an event.
    task.allDay = true;
    CalEvent saved = saveCalEvent(quiet(), task, true).event;
    EXPECT_EQ(saved.start, 0);
    EXPECT_EQ(saved.end, 0);
    EXPECT_FALSE(saved.allDay);
    EXPECT_TRUE(saved.attendees.empty());
    EXPECT_EQ(saved.rrule, "");
    EXPECT_EQ(saved.itip, "");
    saved.start = kStart + 5000;
    // A timed task is a moment: this end is ignored and set to the start.
    saved.end = kStart + 99999;
    saved.allDay = false;
    saved.kind = "";  // the stored kind holds
    saved = saveCalEvent(quiet(), saved, true).event;
    EXPECT_EQ(saved.kind, "task");
    EXPECT_EQ(saved.end, saved.start);
    saved.allDay = true;
    saved = saveCalEvent(quiet(), saved, true).event;
    // The due time, kStart + 5000, falls back to midnight of June 1, nine hours before kStart.
    EXPECT_EQ(saved.start, kStart - 9 * 3600);
    EXPECT_EQ(saved.end, saved.start + 86400);
}

TEST_F(CalSaveTest, EditsOfAGoneItemAreRefusedBeforeAnythingIsWritten) {
    CalEvent e = saveCalEvent(quiet(), meeting(), false).event;
    // Deleting keeps the row and marks it, so the checks below meet both an item marked as deleted
    // and an unknown sid.
    deleteCalEvent(quiet(), e.sid, 0, false);
    e.title = "Again";
    EXPECT_EQ(test::errorText([&] { saveCalEvent(quiet(), e, true); }),
              "That event is gone (deleted on another device?)");
    EXPECT_EQ(test::errorText([&] { saveOccurrence(quiet(), e.sid, kStart, e, true); }),
              "That event is gone (deleted on another device?)");
    e.sid = "unknown";
    EXPECT_EQ(test::errorText([&] { saveCalEvent(quiet(), e, true); }),
              "That event is gone (deleted on another device?)");
    // Passing true lists the deleted row as well; its old title proves that the refused saves
    // wrote nothing.
    EXPECT_EQ(stored(store->events(true)[0].sid).title, "Planning");
    // Deleting what does not exist is no error, so a repeated delete does no harm.
    EXPECT_EQ(deleteCalEvent(quiet(), "unknown", 0, true), "");
}

TEST_F(CalSaveTest, OneOccurrenceIsSavedAndDeletedBesideItsSeries) {
    CalEvent series = meeting();
    series.rrule = "FREQ=DAILY;COUNT=5";
    series.color = "#aa0000";
    series = saveCalEvent(quiet(), series, false).event;
    // Starts as the series' rule gives them. They go on identifying an occurrence after it has
    // been moved.
    const int64_t second = kStart + 86400, third = kStart + 2 * 86400;

    // Only title and start are set. Length, colour and attendees must come from the series, but
    // not the rule, or the override would itself repeat.
    CalEvent change;
    change.title = "Planning (moved)";
    change.start = second + 7200;
    const CalEvent over = saveOccurrence(quiet(), series.sid, second, change, true).event;
    EXPECT_EQ(over.uid, series.uid);
    // The rid keeps the original start although the event now begins two hours later.
    EXPECT_EQ(over.rid, second);
    EXPECT_EQ(over.end, change.start + 3600);  // the series' length
    EXPECT_EQ(over.color, "#aa0000");
    EXPECT_EQ(over.attendees.size(), 2u);
    EXPECT_EQ(over.rrule, "");
    EXPECT_EQ(over.itip, "");
    // The series' invitation is updated and carries the override.
    EXPECT_EQ(stored(series.sid).seq, 1);
    EXPECT_EQ(stored(series.sid).itip, "request");

    // Saving it again through its series edits the same override; through itself, no mail.
    change.title = "Planning (moved again)";
    EXPECT_EQ(saveOccurrence(quiet(), series.sid, second, change, false).event.sid, over.sid);
    change.title = "Direct";
    change.start = second;
    // Addressed by its own sid, so no occurrence start is needed. Even with notify set, the series
    // keeps its sequence.
    EXPECT_EQ(saveOccurrence(quiet(), over.sid, 0, change, true).event.title, "Direct");
    EXPECT_EQ(stored(series.sid).seq, 1);

    // Deleting one occurrence: its start is excluded once, its override goes, the others are told.
    CalEvent s = stored(series.sid);
    // A pending "request" would absorb the cancellation, as for a series whose invitation is
    // unsent. Clearing it lets the next delete leave its own instruction.
    s.itip.clear();  // the update went out
    store->saveEvent(s);
    deleteCalEvent(quiet(), series.sid, second, true);
    s = stored(series.sid);
    EXPECT_EQ(s.exdates, std::vector<int64_t>{second});
    EXPECT_EQ(s.seq, 2);
    EXPECT_EQ(s.itip, "cancel-one|" + std::to_string(second));
    EXPECT_TRUE(stored(over.sid).deleted);
    // Deleting the same occurrence again adds no second excluded date, and without notify the
    // pending cancellation stays as it was.
    deleteCalEvent(quiet(), series.sid, second, false);
    EXPECT_EQ(stored(series.sid).exdates, std::vector<int64_t>{second});
    EXPECT_EQ(stored(series.sid).itip, "cancel-one|" + std::to_string(second));

    // Deleting the series deletes its overrides without mails of their own.
    CalEvent another;
    another.start = third;
    const std::string thirdSid = saveOccurrence(quiet(), series.sid, third, another, false).event.sid;
    EXPECT_EQ(deleteCalEvent(quiet(), series.sid, 0, true), "");
    EXPECT_EQ(stored(series.sid).itip, "cancel");
    // The user organizes this series, so deleting it cancels it for everyone. The instruction
    // replaces the pending "cancel-one".
    EXPECT_EQ(stored(series.sid).status, "cancelled");
    EXPECT_TRUE(stored(thirdSid).deleted);
    EXPECT_EQ(stored(thirdSid).itip, "");
    // Neither the override nor the series may be found any more, though both rows are still
    // stored.
    EXPECT_FALSE(findEventOrSeries(*store, series.uid, third));
}

TEST_F(CalSaveTest, DeletingSomeoneElsesInvitationDeclinesItOnlyWhenAccepted) {
    for (const char* answer : {"accepted", "tentative", "needs-action", "declined"}) {
        CalEvent e = davesInvitation();
        e.myStatus = answer;
        // Saves the invitation again with the answer under test, so the delete works from the
        // stored status.
        store->saveEvent(e);
        deleteCalEvent(quiet(), e.sid, 0, true);
        // The organizer counts on someone who accepted or said maybe, so those two owe a reply.
        // With no answer, or one already declined, there is nothing to take back.
        const bool declines = std::string(answer) == "accepted" || std::string(answer) == "tentative";
        EXPECT_EQ(stored(e.sid).itip, declines ? "reply-declined" : "") << answer;
        // The meeting itself goes on without the user, so unlike a deleted series of one's own it
        // is not marked cancelled.
        EXPECT_EQ(stored(e.sid).status, "confirmed");
        EXPECT_TRUE(stored(e.sid).deleted);
    }
}

}  // namespace
}  // namespace kivo
