// A new event on a real window (under Xvfb), made as a person makes it: a click at a half hour of the week
// grid opens the editor there; the title, "fri" and "2pm" are typed, Enter saves, and the event's chip
// appears on Friday. The editor and the week after it are photographed.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/locid.h>

#include <functional>
#include <memory>

#include "app/app.h"
#include "app/pin/pin_lock.h"
#include "calendar/calendar_clock.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/support/scoped_tz.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/desktop.h"
#include "tests/views/seeded_calendar.h"
#include "ui/wide_text.h"
#include "views/cal_navigation.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

class EventWindow : public ::testing::Test {
protected:
    EventWindow() : tz("Europe/Berlin") {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
        test::seedCalendar(*store);
        setCalendarNow(test::seededNow());
    }
    ~EventWindow() override {
        if (app) app->endSession();
        app.reset();
        store.reset();
        setCalendarNow(0);
    }
    bool settle(const std::function<bool()>& done) {
        pumpUi(20000, done);
        return done();
    }
    static std::string at(float x, float y) { return std::to_string(int(x)) + " " + std::to_string(int(y)); }

    test::ScopedTz tz;
    test::TempDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<App> app;
};

TEST_F(EventWindow, AClickATitleFriAndTwoPmMakeAnEvent) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    PinLock(*store).setPin("2468");
    app = std::make_unique<App>(*store);
    App& a = *app;
    ASSERT_TRUE(a.create(true));
    applyWindowPlacement(a.hwnd, ShowState::normal, {0, 0, 1280, 800}, true);
    ASSERT_TRUE(settle([&] { return !a.locked; }));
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
    ASSERT_EQ(xdo("key Tab"), 0);
    ASSERT_TRUE(settle([&] { return a.focusedField == &a.editor.startTime; }));
    ASSERT_EQ(xdo("type --delay 20 2pm"), 0);
    ASSERT_TRUE(settle([&] { return a.editor.startTime.text == u"2pm"; }));
    EXPECT_EQ(a.editor.startDate.text, u"fri");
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

}  // namespace
}  // namespace kivo
