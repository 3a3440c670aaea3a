// A new event on a real window (under Xvfb), made as a person makes it: a click at a half hour of the week
// grid opens the editor there; the title, "fri" and "2pm" are typed, Enter saves, and the event's chip
// appears on Friday. Tasks typed into the task editor: what it saves and what it refuses, and the arrows on
// its empty fields. The editors and the week are photographed.

#include <gtest/gtest.h>

#include <string>

#include "calendar/calendar_days.h"
#include "tests/ui/desktop.h"
#include "tests/views/calendar/calendar_window_fixture.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_navigation.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

class EventWindow : public test::CalendarWindowTest {
protected:
    static std::string at(float x, float y) { return std::to_string(int(x)) + " " + std::to_string(int(y)); }
};

TEST_F(EventWindow, AClickATitleFriAndTwoPmMakeAnEvent) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    App& a = open();
    // Without a mailbox the mailbox form opens first.
    ASSERT_EQ(xdo("key Escape"), 0);
    ASSERT_TRUE(settle([&] { return a.sheet == kSheetNone; }));
    ASSERT_EQ(xdo("key shift+c"), 0);
    ASSERT_TRUE(settle([&] { return a.calOpen; }));
    ASSERT_EQ(xdo("key w"), 0);
    ASSERT_TRUE(settle([&] { return a.calView == kCalWeek && a.gridScroll >= 0; }));

    // Thursday's column at 11:30 AM (slot 23), by the grid's hour height and scroll.
    const int64_t thursday = makeLocalTime(2026, 10, 15, 0, 0, 0);
    HotRect column;
    for (const HotRect& h : a.hots)
        if (h.kind == kHotCalEmpty && h.index == 0 && h.id == thursday) column = h;
    ASSERT_GT(column.rect.height, 0);
    const float y = column.rect.y - a.gridScroll + 23.5f * a.hourHeight / 2;
    ASSERT_EQ(xdo("mousemove " + at(column.rect.x + 20, y) + " click 1"), 0);
    ASSERT_TRUE(settle([&] { return a.sheet == kSheetEventEditor; }));
    EXPECT_EQ(a.editor.event.start, makeLocalTime(2026, 10, 15, 11, 30, 0));
    EXPECT_EQ(a.editor.startTime.text, u"11:30 AM");

    // Title, Tab, "fri", Tab, "2pm", then Enter.
    ASSERT_EQ(xdo("type --delay 20 'Lunch with Ann'"), 0);
    ASSERT_TRUE(settle([&] { return a.editor.title.text == u"Lunch with Ann"; }));
    ASSERT_EQ(xdo("key Tab"), 0);
    ASSERT_TRUE(settle([&] { return a.focusedField == &a.editor.startDate; }));
    ASSERT_EQ(xdo("type --delay 20 fri"), 0);
    ASSERT_TRUE(settle([&] { return a.editor.startDate.text == u"fri"; }));
    ASSERT_EQ(xdo("key Tab"), 0);
    ASSERT_TRUE(settle([&] { return a.focusedField == &a.editor.startTime; }));
    ASSERT_EQ(xdo("type --delay 20 2pm"), 0);
    ASSERT_TRUE(settle([&] { return a.editor.startTime.text == u"2pm"; }));
    screenshot("event_editor_typed.png");
    ASSERT_EQ(xdo("key Return"), 0);
    ASSERT_TRUE(settle([&] { return a.sheet == kSheetNone; })) << toUtf8(a.editor.error);

    CalEvent saved;
    for (const CalEvent& e : store->events(false))
        if (e.title == "Lunch with Ann") saved = e;
    ASSERT_FALSE(saved.sid.empty());
    EXPECT_EQ(saved.start, makeLocalTime(2026, 10, 16, 14, 0, 0));
    // The chip is on the week's Friday.
    auto chipShown = [&] {
        for (const HotRect& h : a.hots)
            if (h.kind == kHotCalItem && h.key == saved.sid) return true;
        return false;
    };
    EXPECT_TRUE(settle(chipShown));
    EXPECT_EQ(a.toastText, u"Saved");
    screenshot("event_saved_week.png");
}

TEST_F(EventWindow, TheTaskEditorSavesWhatItCanReadAndSaysWhatItCannot) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    App& a = open();
    ASSERT_EQ(xdo("key Escape"), 0);
    ASSERT_TRUE(settle([&] { return a.sheet == kSheetNone; }));
    TaskEditor& ed = a.taskEd;
    // Types `text` into the focused field and waits for it to arrive.
    auto typeInto = [&](EditField& field, const std::string& text) {
        if (!text.empty()) {
            EXPECT_EQ(xdo("type --delay 20 '" + text + "'"), 0);
        }
        return settle([&] { return toUtf8(field.text) == text; });
    };
    auto tabTo = [&](EditField& field) {
        EXPECT_EQ(xdo("key Tab"), 0);
        return settle([&] { return a.focusedField == &field; });
    };
    const std::u16string unreadableDate =
        u"That date isn't one I can read (try Oct 12, 2026, or \u201cfri\u201d)";
    struct Case {
        std::string title, date, time;
        std::u16string error;  // empty: saved
        EditField TaskEditor::*focus;
        int64_t start;
        bool allDay;
    } cases[] = {
        {"Pay rent", "oct 20", "", u"", nullptr, localDateAsUtc(makeLocalTime(2026, 10, 20, 0, 0, 0)), true},
        {"Call Ann", "fri", "2pm", u"", nullptr, makeLocalTime(2026, 10, 16, 14, 0, 0), false},
        {"Dentist", "", "3pm", u"Pick a date for that time", &TaskEditor::date, 0, false},
        {"Dentist", "someday", "", unreadableDate, &TaskEditor::date, 0, false},
        {"Dentist", "oct 20", "late", u"That time isn't one I can read (try 2:00 PM)", &TaskEditor::time, 0,
         false},
        {"   ", "", "", u"Give the task a name", &TaskEditor::title, 0, false},
    };
    for (const Case& c : cases) {
        a.openTaskEditor("", nullptr, false);
        ASSERT_TRUE(settle([&] { return a.focusedField == &ed.title; }));
        ASSERT_TRUE(typeInto(ed.title, c.title)) << c.title;
        ASSERT_TRUE(tabTo(ed.date));
        ASSERT_TRUE(typeInto(ed.date, c.date)) << c.date;
        ASSERT_TRUE(tabTo(ed.time));
        ASSERT_TRUE(typeInto(ed.time, c.time)) << c.time;
        ASSERT_EQ(xdo("key Return"), 0);
        if (c.error.empty()) {
            ASSERT_TRUE(settle([&] { return a.sheet == kSheetNone; })) << toUtf8(ed.error);
            CalEvent saved;
            for (const CalEvent& e : store->events(false))
                if (e.title == c.title) saved = e;
            EXPECT_EQ(saved.kind, "task") << c.title;
            EXPECT_EQ(saved.start, c.start) << c.title;
            EXPECT_EQ(saved.allDay, c.allDay) << c.title;
            continue;
        }
        ASSERT_TRUE(settle([&] { return !ed.error.empty(); })) << c.title << " " << c.date << " " << c.time;
        EXPECT_EQ(ed.error, c.error) << c.date << " " << c.time;
        EXPECT_EQ(a.focusedField, &(ed.*c.focus)) << c.date << " " << c.time;
        EXPECT_EQ(a.sheet, kSheetTaskEditor);
        if (c.focus == &TaskEditor::time) screenshot("task_editor_refused.png");
    }

    // Up on the empty date gives today, Down on the empty time 9:00 AM.
    a.openTaskEditor("", nullptr, false);
    ASSERT_TRUE(settle([&] { return a.focusedField == &ed.title; }));
    ASSERT_TRUE(tabTo(ed.date));
    ASSERT_EQ(xdo("key Up"), 0);
    EXPECT_TRUE(settle([&] { return ed.date.text == u"Oct 14, 2026"; })) << toUtf8(ed.date.text);
    ASSERT_TRUE(tabTo(ed.time));
    ASSERT_EQ(xdo("key Down"), 0);
    EXPECT_TRUE(settle([&] { return ed.time.text == u"9:00 AM"; })) << toUtf8(ed.time.text);
    screenshot("task_editor_arrows.png");
    ASSERT_EQ(xdo("key Escape"), 0);
    EXPECT_TRUE(settle([&] { return a.sheet == kSheetNone; }));
}

}  // namespace
}  // namespace kivo
