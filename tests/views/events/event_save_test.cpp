// Saving the event editor and deleting events on a headless main window: the one question about mail for
// each kind of change (answered through the message-box seam), what the engine records for the mails, the
// toasts, the errors of unreadable texts, and the occurrence menu's "Just this one" and "Every time" for
// editing and deleting, in the store and in the mails the synchronisation pass then sends.

#include <gtest/gtest.h>

#include <functional>

#include "calendar/cal_env.h"
#include "calendar/ics_reader.h"
#include "format/calendar_text.h"
#include "format/mime_part.h"
#include "net/mime_writer.h"
#include "tests/views/events/event_fixture.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

class EventSave : public test::EventTest {
protected:
    // The mails the synchronisation pass would send now: method and recipients of each.
    std::vector<std::pair<std::string, std::vector<std::string>>> mailsSent() {
        CalEnv env = makeCalEnv(store(), false);
        std::vector<std::pair<std::string, std::vector<std::string>>> sent;
        env.noMail = false;
        env.mailer = [&](const Account&, const BuiltMessage& m, const std::vector<std::string>& to) {
            sent.push_back({parseIcs(findCalendarText(parseMime(m.raw))).method, to});
        };
        MailFailures failures;
        env.sendPendingMail(&failures);
        EXPECT_TRUE(failures.empty()) << failures.front().second;
        return sent;
    }
};

TEST_F(EventSave, EachChangeAsksTheRightQuestion) {
    struct Case {
        const char* what;
        std::vector<std::string> before;  // people of the stored event (none: a new event)
        std::function<void(EventEditor&)> change;
        std::string question;  // empty: none asked
        std::string itip;      // what the engine records when the answer is Yes
    } cases[] = {
        {"a new event with one person",
         {},
         [](EventEditor& e) { e.peopleText.setText(u"ann@example.org"); },
         "Email invitations to 1 person?",
         "request"},
        {"a new event with two",
         {},
         [](EventEditor& e) { e.peopleText.setText(u"Ann <ann@example.org>, BOB@example.org"); },
         "Email invitations to 2 people?",
         "request"},
        {"only reminders, colour, notes and the end",
         {"ann@example.org"},
         [](EventEditor& e) {
             e.alarms = {60};
             e.color = "#3b82f6";
             e.notes.setText(u"Bring the numbers");
             e.endTime.setText(u"4:00 PM");
             e.peopleText.setText(u"ANN@example.org");  // already invited
         },
         "",
         ""},
        {"the start",
         {"ann@example.org"},
         [](EventEditor& e) { e.startTime.setText(u"2:30 PM"); },
         "Email the update to the people invited?",
         "request"},
        {"every person removed",
         {"ann@example.org", "bob@example.org"},
         [](EventEditor& e) { e.people.clear(); },
         "Tell the people you removed that they're no longer invited?",
         "cancel-removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App& a = unlocked();
        if (c.before.empty())
            a.newEvent(makeLocalTime(2026, 10, 20, 14, 0, 0), makeLocalTime(2026, 10, 20, 15, 0, 0), false);
        else
            a.openEventEditor(meeting(c.what, c.before).sid, 0, false);
        a.editor.title.setText(toWide(c.what));
        c.change(a.editor);
        asked.clear();
        a.saveEvent();
        EXPECT_EQ(a.sheet, kSheetNone) << toUtf8(a.editor.error);
        EXPECT_EQ(asked,
                  c.question.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.question});
        const CalEvent saved = stored(c.what);
        EXPECT_EQ(saved.itip.substr(0, saved.itip.find('|')), c.itip);
        EXPECT_EQ(a.toastText, c.itip.empty() ? u"Saved" : u"Saved \u2014 sending the emails");
        EXPECT_EQ(saved.acct, mailboxId);
    }
    // Someone else's event: no question, nothing owed.
    App& a = unlocked();
    a.openEventEditor(stored("Budget sync").sid, 0, false);
    a.editor.startTime.setText(u"3:00 PM");
    asked.clear();
    a.saveEvent();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(stored("Budget sync").itip, "");
    EXPECT_EQ(stored("Budget sync").start, makeLocalTime(2026, 10, 16, 15, 0, 0));
}

TEST_F(EventSave, NoKeepsTheChangeWithoutMail) {
    App& a = unlocked();
    answer(BoxAnswer::no);
    a.openEventEditor(meeting("Retro", {"ann@example.org"}).sid, 0, false);
    a.editor.people.clear();
    a.saveEvent();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(stored("Retro").attendees.empty());
    EXPECT_EQ(stored("Retro").itip, "");
    EXPECT_EQ(a.toastText, u"Saved");
}

TEST_F(EventSave, UnreadableTextsStayInTheEditorWithTheirFieldFocused) {
    App& a = unlocked();
    a.newEvent(makeLocalTime(2026, 10, 20, 14, 0, 0), makeLocalTime(2026, 10, 20, 15, 0, 0), false);
    EventEditor& ed = a.editor;
    struct Case {
        EditField* field;
        std::u16string text;
        std::u16string error;
    } cases[] = {
        {&ed.startDate, u"someday", u"Starts: that date isn't one I can read (try Oct 12, 2026)"},
        {&ed.endDate, u"never", u"Ends: that date isn't one I can read (try Oct 12, 2026)"},
        {&ed.startTime, u"teatime", u"Starts: that time isn't one I can read (try 10:00 AM)"},
        {&ed.endTime, u"late", u"Ends: that time isn't one I can read (try 11:00 AM)"},
        {&ed.peopleText, u"ann@", u"Invalid address: ann@"},
    };
    for (const Case& c : cases) {
        const std::u16string was = c.field->text;
        c.field->setText(c.text);
        a.saveEvent();
        EXPECT_EQ(a.sheet, kSheetEventEditor);
        EXPECT_EQ(ed.error, c.error);
        EXPECT_EQ(a.focusedField, c.field);
        c.field->setText(was);
    }
    // An end typed before the start makes a half-hour event, with "fri" and "2pm" read as typed.
    ed.title.setText(u"Short");
    ed.startDate.setText(u"fri");
    ed.startTime.setText(u"2pm");
    ed.endDate.setText(u"fri");
    ed.endTime.setText(u"1pm");
    a.saveEvent();
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_EQ(stored("Short").start, makeLocalTime(2026, 10, 16, 14, 0, 0));
    EXPECT_EQ(stored("Short").end, makeLocalTime(2026, 10, 16, 14, 30, 0));
    EXPECT_EQ(stored("Short").tz, "Europe/Berlin");
}

// A moved start takes an end the user left alone along: the event keeps its length (an all-day one its
// days). Half an hour is only for an end typed before the start, or an event that had no sensible end.
TEST_F(EventSave, AMovedStartKeepsTheLength) {
    App& a = unlocked();
    auto at = [](int d, int h, int mi = 0) { return makeLocalTime(2026, 10, d, h, mi, 0); };
    auto date = [](int d) { return toUnixTime(2026, 10, d, 0, 0, 0); };
    // What is typed into the editor (null: left alone), after "All day" is turned off when `timed`.
    struct Case {
        const char* what;
        int64_t start, end;
        bool allDay;
        const char16_t *startDate, *startTime, *endDate, *endTime;
        int64_t savedStart, savedEnd;
        bool timed = false;
    } cases[] = {
        {"a later start time", at(14, 9), at(14, 10), false, nullptr, u"2pm", nullptr, nullptr, at(14, 14),
         at(14, 15)},
        {"an earlier start time", at(14, 9), at(14, 10), false, nullptr, u"8:30 AM", nullptr, nullptr,
         at(14, 8, 30), at(14, 9, 30)},
        {"another day", at(14, 9), at(14, 10), false, u"Oct 20, 2026", nullptr, nullptr, nullptr, at(20, 9),
         at(20, 10)},
        {"another day and time, overnight", at(15, 23), at(16, 1), false, u"Oct 20, 2026", u"10pm", nullptr,
         nullptr, at(20, 22), at(21, 0)},
        {"the end typed too", at(14, 9), at(14, 10), false, nullptr, u"2pm", nullptr, u"4pm", at(14, 14),
         at(14, 16)},
        {"another day with only the end time typed", at(14, 9), at(14, 10), false, u"Oct 20, 2026", nullptr,
         nullptr, u"11:00 AM", at(20, 9), at(20, 11)},
        {"an end typed before the start", at(14, 9), at(14, 10), false, nullptr, u"2pm", nullptr, u"1pm",
         at(14, 14), at(14, 14, 30)},
        {"no sensible end", at(14, 9), at(14, 9), false, nullptr, u"2pm", nullptr, nullptr, at(14, 14),
         at(14, 14, 30)},
        {"three days moved", date(19), date(22), true, u"Oct 26, 2026", nullptr, nullptr, nullptr, date(26),
         date(29)},
        {"three days, the last one typed", date(19), date(22), true, u"Oct 26, 2026", nullptr,
         u"Oct 27, 2026", nullptr, date(26), date(28)},
        {"a day made a timed event", date(12), date(13), true, nullptr, u"2pm", nullptr, nullptr, at(12, 14),
         at(12, 15), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalEvent e = test::seededItem(c.what, c.start, c.end, c.allDay);
        store().saveEvent(e);
        a.openEventEditor(e.sid, 0, false);
        if (c.timed) a.editor.allDay = false;
        const std::pair<EditField*, const char16_t*> typed[] = {{&a.editor.startDate, c.startDate},
                                                                {&a.editor.startTime, c.startTime},
                                                                {&a.editor.endDate, c.endDate},
                                                                {&a.editor.endTime, c.endTime}};
        for (const auto& [field, text] : typed)
            if (text) field->setText(text);
        a.saveEvent();
        EXPECT_EQ(a.sheet, kSheetNone) << toUtf8(a.editor.error);
        EXPECT_EQ(stored(c.what).start, c.savedStart);
        EXPECT_EQ(stored(c.what).end, c.savedEnd);
    }
}

TEST_F(EventSave, DeletingAsksByWhoIsConcerned) {
    App& a = unlocked();
    answer(BoxAnswer::cancel);
    const CalEvent planning = meeting("Planning", {"ann@example.org", "bob@example.org"});
    a.deleteEvent(planning.sid, 0);
    EXPECT_EQ(asked.back(), "Tell the 2 people you invited that it's cancelled?");
    EXPECT_FALSE(stored("Planning").deleted);

    CalEvent going = stored("Budget sync");
    going.myStatus = "accepted";
    going.acct = mailboxId;
    going.pc = calendarPcId(store());
    store().saveEvent(going);
    a.deleteEvent(going.sid, 0);
    EXPECT_EQ(asked.back(), "Tell the organizer you're not going?");
    EXPECT_FALSE(stored("Budget sync").deleted);

    answer(BoxAnswer::yes);
    a.deleteEvent(planning.sid, 0);
    EXPECT_TRUE(stored("Planning").deleted);
    EXPECT_EQ(stored("Planning").itip, "cancel");
    EXPECT_EQ(a.toastText, u"Deleted \u2014 sending the emails");
    EXPECT_EQ(mailsSent().at(0).first, "CANCEL");

    answer(BoxAnswer::ok);
    a.deleteEvent(stored("Design review").sid, 0);
    EXPECT_EQ(asked.back(), "Delete \u201cDesign review\u201d?");
    EXPECT_TRUE(stored("Design review").deleted);
    EXPECT_EQ(a.toastText, u"Deleted");
}

TEST_F(EventSave, TheOccurrenceMenuEditsOrDeletesOneTimeOrEveryTime) {
    App& a = unlocked();
    // A daily series the user organises with Ann.
    CalEvent daily = meeting("Daily", {"ann@example.org"});
    daily.rrule = "FREQ=DAILY;COUNT=5";
    store().saveEvent(daily);
    const int64_t third = daily.start + 2 * 86400;
    auto menuFor = [&](int kind) {
        a.openEventCard(daily.sid, third);
        paint();
        HotRect button;
        for (const HotRect& h : a.hots)
            if (h.kind == kind) button = h;
        a.click(button);
        EXPECT_EQ(a.sheet, kSheetNone);
        EXPECT_TRUE(a.menuOpen);
        EXPECT_EQ(a.menuItems.size(), 3u);
        EXPECT_EQ(a.menuItems[1].label, u"Just this one");
        EXPECT_EQ(a.menuItems[2].label, u"Every time");
        return button;
    };

    // Edit just this one: an override of the third day; the series owes the update.
    menuFor(kHotEventEdit);
    paint();
    a.canvas.savePng("event_occurrence_menu.png");
    a.menuItems[1].action();
    ASSERT_EQ(a.sheet, kSheetEventEditor);
    EXPECT_EQ(a.editor.startDate.text, u"Oct 22, 2026");
    a.editor.title.setText(u"Daily, later");
    a.editor.startTime.setText(u"4:00 PM");
    a.editor.endTime.setText(u"5:00 PM");
    a.saveEvent();
    EXPECT_EQ(asked.back(), "Email the update to the people invited?");
    std::optional<CalEvent> override = store().eventByUid(daily.uid, third, false);
    ASSERT_TRUE(override);
    EXPECT_EQ(override->title, "Daily, later");
    EXPECT_EQ(override->start, makeLocalTime(2026, 10, 22, 16, 0, 0));
    EXPECT_EQ(stored("Daily").itip, "request");
    EXPECT_EQ(stored("Daily").seq, daily.seq + 1);
    EXPECT_EQ(mailsSent().at(0).first, "REQUEST");
    // Opened again and saved as it is: nothing to tell.
    asked.clear();
    a.openEventEditor(daily.sid, third, true);
    EXPECT_EQ(a.editor.startTime.text, u"4:00 PM");
    a.saveEvent();
    EXPECT_TRUE(asked.empty());

    // Delete just the fourth: it joins the exceptions and Ann hears of that one.
    const int64_t fourth = daily.start + 3 * 86400;
    a.openEventCard(daily.sid, fourth);
    paint();
    for (const HotRect& h : a.hots)
        if (h.kind == kHotEventDelete) a.click(h);
    a.menuItems[1].action();
    EXPECT_EQ(asked.back(), "Tell the 1 person you invited that it's cancelled?");
    EXPECT_EQ(stored("Daily").exdates, std::vector<int64_t>{fourth});
    EXPECT_EQ(stored("Daily").itip, "cancel-one|" + std::to_string(fourth));
    const auto cancelOne = mailsSent();
    ASSERT_EQ(cancelOne.size(), 1u);
    EXPECT_EQ(cancelOne[0].first, "CANCEL");
    EXPECT_EQ(cancelOne[0].second, std::vector<std::string>{"ann@example.org"});

    // Every time: the series and its override go.
    menuFor(kHotEventDelete);
    a.menuItems[2].action();
    EXPECT_TRUE(stored("Daily").deleted);
    EXPECT_FALSE(store().eventByUid(daily.uid, third, false));
    EXPECT_EQ(mailsSent().at(0).first, "CANCEL");

    // E on the card asks at its Edit button; every time opens the series itself.
    CalEvent weekly = stored("Standup");
    a.openEventCard(weekly.sid, makeLocalTime(2026, 10, 16, 9, 30, 0));
    paint();
    const Rect edit = hotsOf(kHotEventEdit).at(0).rect;
    a.onKey('E', false, false);
    ASSERT_TRUE(a.menuOpen);
    a.layoutMenu();
    EXPECT_NEAR(a.menuRect.x, edit.x, 1);
    a.menuItems[2].action();
    EXPECT_FALSE(a.editor.occurrenceMode);
    EXPECT_EQ(a.editor.startDate.text, u"Oct 1, 2026");
}

}  // namespace
}  // namespace kivo
