#pragma once
// The main window on a real display (under Xvfb) over the seeded calendar at its fixed "now" in Berlin, with
// a store in a private temporary folder.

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
#include "tests/views/calendar/seeded_calendar.h"

namespace kivo::test {

class CalendarWindowTest : public ::testing::Test {
protected:
    CalendarWindowTest() : tz("Europe/Berlin") {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
        seedCalendar(*store);
        setCalendarNow(seededNow());
    }
    ~CalendarWindowTest() override {
        if (app) app->endSession();
        app.reset();
        store.reset();
        setCalendarNow(0);
    }

    // The main window at the screen's top-left corner, unlocked (the PIN was entered lately).
    App& open() {
        if (app) app->endSession();
        PinLock(*store).setPin("2468");
        app = std::make_unique<App>(*store);
        EXPECT_TRUE(app->create(true));
        applyWindowPlacement(app->hwnd, ShowState::normal, {0, 0, 1280, 800}, true);
        EXPECT_TRUE(settle([&] { return !app->locked; }));
        return *app;
    }
    // Waits (at most 20 s) for `done`, then lets the repaint it caused arrive.
    bool settle(const std::function<bool()>& done) {
        pumpUi(20000, done);
        pumpUi(200);
        return done();
    }

    ScopedTz tz;
    TempDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<App> app;
};

}  // namespace kivo::test
