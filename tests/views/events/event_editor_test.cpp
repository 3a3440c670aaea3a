// The event editor on a headless main window: what it shows for an all-day event, one occurrence with its
// override and an event someone else organises; the arrows on its dates and times; the reminder menu; the
// clicks that open it at a half hour of the week grid, a month day and the all-day strip. Photographed.

#include <gtest/gtest.h>

#include "calendar/calendar_days.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "tests/views/events/event_fixture.h"
#include "ui/wide_text.h"
#include "views/calendar/cal_navigation.h"

namespace kivo {
namespace {

using EventEditorTest = test::EventTest;

TEST_F(EventEditorTest, AnAllDayEventShowsItsDayTwiceAndTheDefaultTimes) {
    App& a = unlocked();
    a.openEventEditor(stored("Holiday").sid, 0, false);
    ASSERT_EQ(a.sheet, kSheetEventEditor);
    EXPECT_EQ(a.editor.startDate.text, u"Oct 12, 2026");
    EXPECT_EQ(a.editor.endDate.text, u"Oct 12, 2026");
    EXPECT_EQ(a.editor.startTime.text, u"9:00 AM");
    EXPECT_EQ(a.editor.endTime.text, u"10:00 AM");
    EXPECT_EQ(a.focusedField, &a.editor.title);
    EXPECT_EQ(a.editor.title.anchor, 0u);
    EXPECT_EQ(a.editor.title.caret, a.editor.title.text.size());
    // All day: no time fields to tab through.
    paint();
    for (const HotRect& h : hotsOf(kHotField)) EXPECT_NE(h.field, &a.editor.startTime);
}

TEST_F(EventEditorTest, TheFirstPaintThatMeasuresTheSheetDrawsTheWindowAgain) {
    App& a = unlocked(1280, 1024);  // tall enough for the sheet to take the height it measures
    a.newEvent(makeLocalTime(2026, 10, 20, 14, 0, 0), makeLocalTime(2026, 10, 20, 15, 0, 0), false);
    takeHeadlessDamage(a.hwnd);
    // The sheet is placed before its content is measured: once measured it moves, and the whole window is
    // drawn again at once, not only the parts (the caret) that change by themselves later.
    paint();
    const Rect before = hotsOf(kHotField).at(0).rect;
    EXPECT_FALSE(takeHeadlessDamage(a.hwnd).empty());
    paint();
    EXPECT_NE(hotsOf(kHotField).at(0).rect.y, before.y);
    // Measured, it stays.
    EXPECT_TRUE(takeHeadlessDamage(a.hwnd).empty());
}

TEST_F(EventEditorTest, OneOccurrenceTakesItsOverrideAndHidesTheRepeatChoices) {
    App& a = unlocked();
    const int64_t moved = makeLocalTime(2026, 10, 15, 9, 30, 0);
    a.openEventEditor(stored("Standup").sid, moved, true);
    EXPECT_TRUE(a.editor.occurrenceMode);
    EXPECT_EQ(a.editor.title.text, u"Standup (moved)");
    EXPECT_EQ(a.editor.startTime.text, u"11:00 AM");
    EXPECT_EQ(a.editor.rrule, "");
    paint();
    EXPECT_TRUE(hotsOf(kHotEditorRepeat).empty());

    // The whole series: the weekday chip is chosen; a rule from elsewhere is kept and no chip is.
    a.openEventEditor(stored("Standup").sid, moved, false);
    EXPECT_FALSE(a.editor.occurrenceMode);
    EXPECT_EQ(a.editor.title.text, u"Standup");
    paint();
    EXPECT_EQ(hotsOf(kHotEditorRepeat).size(), 6u);
    a.editor.rrule = "FREQ=WEEKLY;INTERVAL=2";
    paint();
    a.click(hotsOf(kHotEditorRepeat).at(4));
    EXPECT_EQ(a.editor.rrule, "FREQ=MONTHLY");
}

TEST_F(EventEditorTest, TheArrowsStepTimesByQuarterHoursAndDatesByDays) {
    App& a = unlocked();
    a.openEventEditor(stored("Design review").sid, 0, false);
    EventEditor& ed = a.editor;
    struct Case {
        EditField* field;
        std::u16string start, end;
        int key;
        std::u16string wantStart, wantEnd;
    } cases[] = {
        {&ed.startTime, u"11:50 PM", u"11:55 PM", kKeyDown, u"11:30 PM", u"11:35 PM"},
        {&ed.startTime, u"11:50 PM", u"11:55 PM", kKeyUp, u"12:00 AM", u"12:05 AM"},
        {&ed.startTime, u"later", u"soon", kKeyUp, u"9:15 AM", u"soon"},
        {&ed.endTime, u"9:00 AM", u"10:00 AM", kKeyUp, u"9:00 AM", u"10:15 AM"},
    };
    for (const Case& c : cases) {
        ed.startTime.setText(c.start);
        ed.endTime.setText(c.end);
        a.eventFieldKey(c.field, c.key);
        EXPECT_EQ(ed.startTime.text, c.wantStart) << toUtf8(c.start);
        EXPECT_EQ(ed.endTime.text, c.wantEnd) << toUtf8(c.start);
    }
    a.eventFieldKey(&ed.startDate, kKeyUp);
    EXPECT_EQ(ed.startDate.text, u"Oct 15, 2026");
    EXPECT_EQ(ed.endDate.text, u"Oct 15, 2026");
    // Down in the place goes to the next field, Tab past the last one to the notes.
    a.focusField(&ed.place);
    a.eventFieldKey(&ed.place, kKeyDown);
    EXPECT_EQ(a.focusedField, &ed.peopleText);
    a.eventFieldKey(&ed.peopleText, kKeyTab);
    EXPECT_EQ(a.focusedArea, &ed.notes);
}

TEST_F(EventEditorTest, TheReminderMenuOffersOnlyWhatIsNotChosen) {
    App& a = unlocked();
    a.openEventEditor(stored("Design review").sid, 0, false);
    a.editor.alarms = {0, 5, 10, 15, 30, 60, 120, 1440, 2880};
    a.edAlarmMenu(100, 100);
    ASSERT_EQ(a.menuItems.size(), 2u);
    EXPECT_EQ(a.menuItems[1].label, u"1 week before");
    a.menuItems[1].action();
    a.edAlarmMenu(100, 100);
    EXPECT_EQ(a.menuItems.size(), 1u);  // the heading alone
    EXPECT_EQ(a.editor.alarms.back(), 10080);
}

TEST_F(EventEditorTest, SomeoneElsesEventShowsTheirListWithoutWaysToChangeIt) {
    App& a = unlocked();
    a.openEventEditor(stored("Budget sync").sid, 0, false);
    EXPECT_FALSE(a.editor.canEditPeople);
    paint();
    EXPECT_TRUE(hotsOf(kHotEditorRemovePerson).empty());
    EXPECT_TRUE(hotsOf(kHotEditorSender).empty());
    for (const HotRect& h : hotsOf(kHotField)) EXPECT_NE(h.field, &a.editor.peopleText);
}

TEST_F(EventEditorTest, ClicksOnTheCalendarOpenTheEditorWhereTheyLand) {
    App& a = unlocked();
    a.showCalendarAt(0, kCalWeek);
    paint();
    const int64_t day = makeLocalTime(2026, 10, 15, 0, 0, 0);
    HotRect slot, strip;
    for (const HotRect& h : hotsOf(kHotCalEmpty)) {
        if (h.id == day && h.index == 0) slot = h;
        if (h.id == day && h.index == 2) strip = h;
    }
    ASSERT_GT(slot.rect.height, 0);
    // 2:30 PM: slot 29 lies 14.5 hours below the top of the grid's scrolled-out part.
    const float y = slot.rect.y - a.gridScroll + 29.5f * a.hourHeight / 2;
    ASSERT_LT(y, slot.rect.y + slot.rect.height);
    a.trackMouse(slot.rect.x + 10, y);
    a.click(slot);
    ASSERT_EQ(a.sheet, kSheetEventEditor);
    EXPECT_TRUE(a.editor.isNew);
    EXPECT_EQ(a.editor.event.start, makeLocalTime(2026, 10, 15, 14, 30, 0));
    EXPECT_EQ(a.editor.event.end, makeLocalTime(2026, 10, 15, 15, 30, 0));
    EXPECT_EQ(a.editor.startTime.text, u"2:30 PM");
    paint();
    a.canvas.savePng("event_editor_new.png");

    // The very bottom of the column is 11:30 PM.
    a.closeSheet();
    paint();
    a.trackMouse(slot.rect.x + 10, slot.rect.y + 24 * a.hourHeight + 40);
    a.click(slot);
    EXPECT_EQ(a.editor.event.start, makeLocalTime(2026, 10, 15, 23, 30, 0));
    a.closeSheet();
    a.click(strip);
    EXPECT_TRUE(a.editor.allDay);
    EXPECT_EQ(a.editor.event.start, localDateAsUtc(day));
    a.closeSheet();
    // "New event" on today: the next full hour.
    HotRect button;
    button.kind = kHotNewEvent;
    a.click(button);
    EXPECT_EQ(a.editor.event.start, makeLocalTime(2026, 10, 14, 11, 0, 0));
}

TEST_F(EventEditorTest, AFullEditorScrollsAndHidesWhatIsOutOfItsBand) {
    App& a = unlocked();
    CalEvent e = meeting("Planning", {"ann@example.org", "bob@example.org", "cy@example.org"});
    a.openEventEditor(e.sid, 0, false);
    a.editor.alarms = {5, 15, 60, 1440};
    a.editor.color = "#22c55e";
    paint();
    paint();  // the second paint knows the content's height
    const Rect sheet = a.sheetRect(a.clientRect());
    for (const HotRect& h : hotsOf(kHotEditorColor))
        EXPECT_LE(h.rect.y + h.rect.height, sheet.y + sheet.height - 70);
    a.canvas.savePng("event_editor_people.png");
    a.onWheel(sheet.x + 100, sheet.y + 200, -1200);
    paint();
    EXPECT_GT(a.editor.scroll, 0);
    EXPECT_EQ(hotsOf(kHotEditorColor).size(), 9u);
    a.canvas.savePng("event_editor_scrolled.png");
}

}  // namespace
}  // namespace kivo
