#pragma once
// The main window on a real display (under Xvfb) over the seeded calendar at its fixed "now" in Berlin, with
// a store in a private temporary folder.

#include <gtest/gtest.h>

#include "app/app.h"
#include "tests/app/main_window_fixture.h"
#include "tests/views/calendar/seeded_calendar.h"

namespace kivo::test {

class CalendarWindowTest : public MainWindowTest {
protected:
    CalendarWindowTest() { seedCalendar(*store); }
    void TearDown() override {
        if (app) app->endSession();
        MainWindowTest::TearDown();
    }

    // The main window at the screen's top-left corner, unlocked (the PIN was entered lately).
    App& open() {
        EXPECT_TRUE(openOnDesktop([] { return true; }));
        return *app;
    }

    SeededTime seeded;
};

}  // namespace kivo::test
