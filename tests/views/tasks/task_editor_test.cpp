// The task editor on a headless main window: what it shows for a stored task, a new one and a new reminder
// (whose time follows the clock); the arrows on its empty fields; saving with a reminder that follows the
// date; the linked email's card, unlinking and the way back; Mark done and Delete. Tasks and meetings made
// from a message the reader holds: the title, the people invited and the link back. Photographed.

#include <gtest/gtest.h>

#include "calendar/calendar_days.h"
#include "platform/keys.h"
#include "sync/message.h"
#include "tests/views/events/event_fixture.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_texts.h"
#include "views/notes/mail_ref.h"

namespace kivo {
namespace {

using TaskEditorTest = test::EventTest;

Address person(const std::string& name, const std::string& email) {
    Address a;
    a.name = name;
    a.email = email;
    return a;
}

// The Message-ID is wrapped in a space and a line end, as a raw header value can be; the reference
// made from this message must hold it without them. The uidvalidity 7 is what that reference must
// carry as uv. The only recipient is the user's own address, so a meeting made from the bare
// message has just the sender to invite.
Message mail(const std::string& subject) {
    Message m;
    m.uid = 42;
    m.uidvalidity = 7;
    m.subject = subject;
    m.messageId = " <abc@example.org>\r\n";
    m.from = {person("Ann Lee", "ann@example.org")};
    m.to = {person("", "me@example.test")};
    m.date = 1790000000;
    return m;
}

TEST_F(TaskEditorTest, OpensAStoredTaskANewOneAndANewReminder) {
    App& a = unlocked();
    // A task in the calendar opens its editor.
    HotRect item;
    // The region is made by hand instead of being taken from a painted calendar, so kind and key
    // are all that click() is given to find the task by. The key of a calendar item is the task's
    // sid.
    item.kind = kHotCalItem;
    item.key = stored("Send invoices").sid;
    a.click(item);
    ASSERT_EQ(a.sheet, kSheetTaskEditor);
    EXPECT_FALSE(a.taskEd.isNew);
    EXPECT_EQ(a.taskEd.title.text, u"Send invoices");
    EXPECT_EQ(a.taskEd.date.text, u"Oct 13, 2026");
    EXPECT_EQ(a.taskEd.time.text, u"5:00 PM");
    EXPECT_EQ(a.focusedField, &a.taskEd.title);
    // hotsOf() reads the regions of the last paint, so a paint has to come between a change in the
    // editor and a look at its buttons.
    paint();
    EXPECT_EQ(hotsOf(kHotTaskDelete).size(), 1u);
    EXPECT_EQ(hotsOf(kHotTaskDone).size(), 1u);
    a.openTaskEditor(stored("Buy milk").sid, nullptr, false);
    EXPECT_EQ(a.taskEd.date.text, u"Oct 14, 2026");
    EXPECT_EQ(a.taskEd.time.text, u"");

    a.openTaskEditor("", nullptr, false);
    EXPECT_TRUE(a.taskEd.isNew);
    EXPECT_EQ(a.taskEd.date.text, u"");
    // -1 stands for no reminder, 0 for one at the due time, and a positive number for minutes
    // before it, such as 120 for two hours.
    EXPECT_EQ(a.taskEd.reminder, -1);
    paint();
    EXPECT_TRUE(hotsOf(kHotTaskDelete).empty());
    EXPECT_TRUE(hotsOf(kHotTaskReminder).empty());  // no date: nothing to be reminded of

    // A new reminder is due at the next whole hour, or at 9:00 tomorrow from 5 PM on.
    struct Case {
        int hour, minute;
        int64_t due;
    } cases[] = {
        {16, 59, makeLocalTime(2026, 10, 14, 17, 0, 0)},
        {17, 0, makeLocalTime(2026, 10, 15, 9, 0, 0)},
        {10, 20, makeLocalTime(2026, 10, 14, 11, 0, 0)},
    };
    for (const Case& c : cases) {
        // The clock is set before the editor opens, because the due time is worked out on opening.
        // At 16:59 the next whole hour is still 17:00 today; one minute later it is already 9:00
        // on the 15th.
        setCalendarNow(makeLocalTime(2026, 10, 14, c.hour, c.minute, 0));
        a.openTaskEditor("", nullptr, true);
        EXPECT_EQ(a.taskEd.task.start, c.due) << c.hour;
        EXPECT_EQ(a.taskEd.time.text, clockText(c.due, false));
        EXPECT_EQ(a.taskEd.reminder, 0);
        // A reminder opens with the focus on its time, where a stored task opens on its title.
        EXPECT_EQ(a.focusedField, &a.taskEd.time);
    }
    paint();
    EXPECT_EQ(hotsOf(kHotTaskReminder).size(), 1u);
    a.canvas.savePng("task_editor_reminder.png");
}

TEST_F(TaskEditorTest, TheArrowsOnEmptyFieldsGiveTodayAndNineInTheMorning) {
    App& a = unlocked();
    TaskEditor& ed = a.taskEd;
    a.openTaskEditor("", nullptr, false);
    // The first arrow on an empty field just fills in its default; the next one steps, by a day
    // for the date and by 15 minutes for the time. The time gets its 9:00 from either arrow, as
    // the Down here and the Up further on show.
    a.taskFieldKey(&ed.date, kKeyUp);
    EXPECT_EQ(ed.date.text, u"Oct 14, 2026");
    EXPECT_EQ(ed.reminder, 0);  // a new task's reminder follows its date
    a.taskFieldKey(&ed.date, kKeyUp);
    EXPECT_EQ(ed.date.text, u"Oct 15, 2026");
    a.taskFieldKey(&ed.time, kKeyDown);
    EXPECT_EQ(ed.time.text, u"9:00 AM");
    a.taskFieldKey(&ed.time, kKeyDown);
    EXPECT_EQ(ed.time.text, u"8:45 AM");
    // A stepped time lands on a quarter hour and wraps round midnight: 15 minutes before 0:05
    // would be 23:50, and the field shows 23:45.
    ed.time.setText(u"12:05 AM");
    a.taskFieldKey(&ed.time, kKeyDown);
    EXPECT_EQ(ed.time.text, u"11:45 PM");

    // A time stepped without a date puts the task on today.
    a.openTaskEditor("", nullptr, false);
    a.taskFieldKey(&ed.time, kKeyUp);
    EXPECT_EQ(ed.time.text, u"9:00 AM");
    EXPECT_EQ(ed.date.text, u"Oct 14, 2026");

    // Tab goes round title, date, time and notes; Shift+Tab stays on the title.
    a.openTaskEditor("", nullptr, false);
    a.taskFieldKey(&ed.title, kKeyDown);
    EXPECT_EQ(a.focusedField, &ed.date);
    a.taskFieldKey(&ed.date, kKeyTab);
    EXPECT_EQ(a.focusedField, &ed.time);
    a.taskFieldKey(&ed.time, kKeyTab);
    // The notes are a text area, so the focus shows in focusedArea instead of focusedField, and
    // their keys go through taskNotesKey() instead of taskFieldKey().
    EXPECT_EQ(a.focusedArea, &ed.notes);
    EXPECT_TRUE(a.taskNotesKey(kKeyTab, false, true));
    EXPECT_EQ(a.focusedField, &ed.time);
}

TEST_F(TaskEditorTest, AReminderFollowsTheDateUntilChosenAndGoesWithIt) {
    App& a = unlocked();
    TaskEditor& ed = a.taskEd;
    // "fri" without a time: all day on Friday, reminded at 9:00 on the day.
    a.openTaskEditor("", nullptr, false);
    // The spaces round the title must be gone once it is saved, or the lookup by the bare title
    // below finds nothing.
    ed.title.setText(u"  Water the plants ");
    ed.date.setText(u"fri");
    // The text was set directly, so the edit is reported by hand. A new task's reminder goes from
    // -1 to 0 when its date appears, and the stored alarm 0 below comes from that.
    a.taskWhenEdited();
    a.saveTask();
    ASSERT_EQ(a.sheet, kSheetNone) << toUtf8(ed.error);
    CalEvent plants = stored("Water the plants");
    EXPECT_TRUE(plants.allDay);
    // Counted from Wednesday the 14th, "fri" is the 16th. An all-day start is kept as that local
    // date expressed in UTC, not as the moment of local midnight, so the two must not be compared
    // directly.
    EXPECT_EQ(plants.start, localDateAsUtc(makeLocalTime(2026, 10, 16, 0, 0, 0)));
    EXPECT_EQ(plants.alarms, std::vector<int32_t>{0});
    EXPECT_EQ(plants.kind, "task");
    EXPECT_EQ(a.toastText, u"Task added");

    // A reminder picked from the menu, then the date taken away: none is stored.
    a.openTaskEditor("", nullptr, false);
    ed.title.setText(u"Someday");
    ed.date.setText(u"oct 20");
    ed.time.setText(u"2pm");
    paint();
    a.click(hotsOf(kHotTaskReminder).at(0));
    ASSERT_TRUE(a.menuOpen);
    ASSERT_EQ(a.menuItems.size(), 10u);
    // The items are reached by position, so the size check above keeps 2 and 7 in range. A row
    // added to the menu or moved in it has to be followed here.
    EXPECT_EQ(a.menuItems[2].label, u"At the due time");
    a.menuItems[7].action();  // 2 hours before
    EXPECT_EQ(ed.reminder, 120);
    // The action was called directly and not by a click on the menu, so the menu is closed by hand
    // before the editor is painted and clicked again.
    a.menuOpen = false;
    paint();
    a.click(hotsOf(kHotTaskNoDate).at(0));
    EXPECT_EQ(ed.date.text, u"");
    a.saveTask();
    CalEvent someday = stored("Someday");
    // A start of 0 means no date. The 120 minutes picked above have no due time left to count back
    // from, so no alarm may be stored.
    EXPECT_EQ(someday.start, 0);
    EXPECT_TRUE(someday.alarms.empty());

    // A stored timed task keeps its zone when its time changes.
    CalEvent invoices = stored("Send invoices");
    // The zone is changed in the store before the editor opens. The "6pm" typed there is read as
    // local time, so start moves to 18:00 local while tz has to come through the save unchanged.
    invoices.tz = "America/New_York";
    store().saveEvent(invoices);
    a.openTaskEditor(invoices.sid, nullptr, false);
    ed.time.setText(u"6pm");
    a.saveTask();
    invoices = stored("Send invoices");
    EXPECT_EQ(invoices.tz, "America/New_York");
    EXPECT_EQ(invoices.start, makeLocalTime(2026, 10, 13, 18, 0, 0));
}

TEST_F(TaskEditorTest, TheLinkedEmailOpensAndUnlinksOnlyWhenSaved) {
    App& a = unlocked();
    TaskEditor& ed = a.taskEd;
    CalEvent task = stored("Plan the trip");
    // A reference that cannot be parsed still counts as a link: the card is drawn and can be
    // unlinked.
    task.mail = "not json";
    store().saveEvent(task);
    a.openTaskEditor(task.sid, nullptr, false);
    paint();
    paint();
    EXPECT_EQ(a.taskEditorHeight, 484 + 52);
    ASSERT_EQ(hotsOf(kHotTaskOpenMail).size(), 1u);
    a.click(hotsOf(kHotTaskUnlinkMail).at(0));
    // Unlinking empties the editor's own copy of the task. The store keeps the link until
    // saveTask(), which is why Cancel brings it back.
    EXPECT_TRUE(ed.task.mail.empty());
    a.click(hotsOf(kHotTaskCancel).at(0));
    EXPECT_EQ(stored("Plan the trip").mail, "not json");

    MailRef ref;
    ref.acct = mailboxId;
    // An account id means something only together with the PC it belongs to, so the reference
    // needs this PC's id for the way back to work.
    ref.pc = calendarPcId(store());
    ref.folder = "INBOX";
    ref.uid = 9;
    ref.subject = "Trip ideas";
    ref.from = "Ann Lee <ann@example.org>";
    task.mail = mailRefJson(ref);
    store().saveEvent(task);
    a.openTaskEditor(task.sid, nullptr, false);
    paint();
    a.canvas.savePng("task_editor_mail.png");
    // The way back leaves the editor for the message in the mail view.
    a.click(hotsOf(kHotTaskOpenMail).at(0));
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_EQ(a.curFolder, "INBOX");

    a.openTaskEditor(task.sid, nullptr, false);
    paint();
    a.click(hotsOf(kHotTaskUnlinkMail).at(0));
    a.saveTask();
    EXPECT_EQ(stored("Plan the trip").mail, "");
}

TEST_F(TaskEditorTest, InAWindowTooLowTheBodyScrollsAboveTheButtons) {
    App& a = start(760, 480);  // the window's least size
    a.afterUnlock();
    a.stopCalSync();
    a.closeSheet();
    CalEvent task = stored("Plan the trip");
    MailRef ref;
    ref.acct = mailboxId;
    ref.pc = calendarPcId(store());
    ref.subject = "Trip ideas";
    task.mail = mailRefJson(ref);
    store().saveEvent(task);
    a.openTaskEditor(task.sid, nullptr, false);
    const Rect sheet = a.sheetRect(a.clientRect());
    // The lowest 70 of the sheet belong to the buttons. A body region reaching into that strip
    // would compete with them for the same clicks.
    const float footer = sheet.y + sheet.height - 70;
    // This also holds when none of these regions is registered at all, so the presence of the mail
    // card is checked separately after scrolling.
    auto bodyAboveFooter = [&] {
        for (int kind : {kHotTaskReminder, kHotTaskOpenMail, kHotTaskUnlinkMail})
            for (const HotRect& h : hotsOf(kind))
                if (h.rect.y + h.rect.height > footer) return false;
        return true;
    };
    paint();
    EXPECT_TRUE(bodyAboveFooter());
    // Ten wheel steps of -120 in one go, with the pointer inside the sheet, to bring the lower
    // part of the body into view.
    a.onWheel(sheet.x + 100, sheet.y + 200, -1200);
    paint();
    EXPECT_TRUE(bodyAboveFooter());
    ASSERT_EQ(hotsOf(kHotTaskOpenMail).size(), 1u);  // scrolled into reach
    a.canvas.savePng("task_editor_low.png");
}

TEST_F(TaskEditorTest, MarkDoneDropsEditsAndDeleteAsksWithCancelFirst) {
    App& a = unlocked();
    const CalEvent trip = stored("Plan the trip");
    a.openTaskEditor(trip.sid, nullptr, false);
    // The new title is never saved. Finding the task under its old title after Mark done shows
    // that the edit was dropped while the done mark was stored.
    a.taskEd.title.setText(u"Renamed");
    paint();
    a.click(hotsOf(kHotTaskDone).at(0));
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_NE(stored("Plan the trip").done, 0);

    // The answer has to be set before the click, because the question is asked and answered inside
    // it; the text of each question is collected in asked.
    answer(BoxAnswer::cancel);
    a.openTaskEditor(trip.sid, nullptr, false);
    paint();
    a.click(hotsOf(kHotTaskDelete).at(0));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Delete the task \u201cPlan the trip\u201d?");
    EXPECT_EQ(a.sheet, kSheetTaskEditor);
    answer(BoxAnswer::ok);
    // No new paint is needed: the cancelled question left the editor open, and its regions are
    // still those of the last paint.
    a.click(hotsOf(kHotTaskDelete).at(0));
    EXPECT_EQ(a.sheet, kSheetNone);
    // Deleting marks the task and keeps its row, so the store still finds it by sid. Opening an
    // editor therefore has to look at the mark and not only at whether the row exists.
    EXPECT_TRUE(store().event(trip.sid)->deleted);
    // A task deleted meanwhile does not open.
    a.openTaskEditor(trip.sid, nullptr, false);
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_EQ(a.toastText, u"That task is gone (deleted on another device?)");
}

TEST_F(TaskEditorTest, ATaskFromTheReadersMessageIsNamedByItsSubjectAndLinksBack) {
    App& a = unlocked();
    // The limit is 300 bytes of UTF-8, not 300 characters. In the last case 299 letters and a
    // two-byte character make 301 bytes; a cut at 300 would split that character, so it goes whole
    // and 299 bytes remain. A task keeps the "Re:" that a meeting's title loses.
    struct Case {
        std::string subject, title;
    } cases[] = {
        {"Re: Budget", "Re: Budget"},
        {std::string(400, 'x'), std::string(300, 'x')},
        {std::string(299, 'x') + "\xc3\xa9", std::string(299, 'x')},  // never half a character
    };
    for (const Case& c : cases) {
        const Message m = mail(c.subject);
        a.taskFromMail(mailboxId, "INBOX", m.uid, m, false);
        ASSERT_EQ(a.sheet, kSheetTaskEditor);
        EXPECT_EQ(toUtf8(a.taskEd.title.text), c.title);
    }
    // This reads the link left in the editor by the last case; the cases differ in their subject
    // alone, so the other fields would be the same after any of them.
    const std::optional<MailRef> ref = parseMailRef(a.taskEd.task.mail);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->acct, mailboxId);
    EXPECT_EQ(ref->pc, calendarPcId(store()));
    EXPECT_EQ(ref->msgid, "<abc@example.org>");
    EXPECT_EQ(ref->uv, 7);
    EXPECT_EQ(ref->from, "Ann Lee <ann@example.org>");
    EXPECT_TRUE(a.taskEd.task.notes.empty());
    const Message m = mail("Call back");
    a.taskFromMail(mailboxId, "INBOX", m.uid, m, true);
    paint();
    EXPECT_EQ(hotsOf(kHotTaskOpenMail).size(), 0u);  // not stored yet
    // The link can be dropped before the task is first saved, even though the card does not open
    // the message yet.
    EXPECT_EQ(hotsOf(kHotTaskUnlinkMail).size(), 1u);
    a.canvas.savePng("task_editor_from_mail.png");
}

TEST_F(TaskEditorTest, AMeetingFromMailInvitesTheConversationButNotTheUserOrRobots) {
    App& a = unlocked();
    struct Case {
        const char* what;
        std::vector<Address> replyTo, from, to, cc;
        std::vector<std::string> invited;
    } cases[] = {
        {"reply-to first, then the sender",
         {person("Desk", "desk@example.org")},
         {person("Ann Lee", "Ann@Example.org")},
         {person("", "me@example.test"), person("", "bob@example.org")},
         {person("Ann again", " ann@example.org ")},
         {"desk@example.org", "ann@example.org", "bob@example.org"}},
        {"no-reply senders and the user's own address",
         {},
         {person("Shop", "no-reply@shop.example")},
         {person("Me", "ME@example.test"), person("", "noreply@x.example"), person("", "cy@example.org")},
         {person("", "donotreply@y.example")},
         {"cy@example.org"}},
    };
    for (const Case& c : cases) {
        // Reply and forward prefixes are removed one after another, in either case and with or
        // without a space after the colon, until "Budget talk" is left.
        Message m = mail("RE: fwd:Aw: Budget talk");
        m.replyTo = c.replyTo;
        m.from = c.from;
        m.to = c.to;
        m.cc = c.cc;
        a.meetingFromMail(mailboxId, "INBOX", m.uid, m);
        ASSERT_EQ(a.sheet, kSheetEventEditor) << c.what;
        std::vector<std::string> invited;
        for (const Attendee& p : a.editor.people) invited.push_back(p.email);
        EXPECT_EQ(invited, c.invited) << c.what;
        EXPECT_EQ(a.editor.title.text, u"Budget talk");
        EXPECT_EQ(a.editor.sender, mailboxId);
        EXPECT_EQ(a.editor.event.start, makeLocalTime(2026, 10, 14, 11, 0, 0));
        EXPECT_FALSE(a.editor.event.mail.empty());
        EXPECT_FALSE(a.swallowChar);
        // Comparing addresses works because c is a reference into cases; with a copy in the loop
        // the first case would never be recognised and the picture never taken.
        if (&c != &cases[0]) continue;
        // The people, scrolled into view.
        paint();
        paint();
        const Rect sheet = a.sheetRect(a.clientRect());
        a.onWheel(sheet.x + 100, sheet.y + 200, -360);
        paint();
        a.canvas.savePng("meeting_from_mail_people.png");
    }
    EXPECT_EQ(a.editor.people.at(0).partstat, "needs-action");
    // Only real prefixes go; late at night the meeting starts at midnight.
    setCalendarNow(makeLocalTime(2026, 10, 14, 23, 20, 0));
    // "Reply" starts with the letters of a prefix but has no colon after them, so the title must
    // stay whole.
    Message m = mail("Reply needed");
    a.meetingFromMail(mailboxId, "INBOX", m.uid, m);
    EXPECT_EQ(a.editor.title.text, u"Reply needed");
    // The next whole hour after 23:20 is 0:00 on the 15th. Unlike a new reminder, a meeting is not
    // moved on to 9:00.
    EXPECT_EQ(a.editor.event.start, makeLocalTime(2026, 10, 15, 0, 0, 0));
    EXPECT_EQ(a.editor.event.end - a.editor.event.start, 3600);
}

}  // namespace
}  // namespace kivo
