// The main window on the X server (run under Xvfb), typed into with xdotool like a person would, and
// photographed at each screen: choosing the PIN, the unlocked frame in each theme, a start that opens
// unlocked, locking, a start that asks, and the wrong PINs down to the lock-out.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/app.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/desktop.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

class AppWindow : public ::testing::Test {
protected:
    AppWindow() {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
    }
    ~AppWindow() override {
        app.reset();
        store.reset();
    }

    // Starts the program's main window afresh on the same store, shown, and waits until it shows the PIN
    // screen or, when `unlocked`, has opened without it.
    App& restart(bool unlocked = false) {
        if (app) app->endSession();
        app = std::make_unique<App>(*store);
        EXPECT_TRUE(app->create(true));
        EXPECT_TRUE(settle([&] { return unlocked ? !app->locked : app->pinField.placed; }));
        return *app;
    }
    // Runs the loop until `done` holds (the events the desktop sent have been handled), within a bound.
    bool settle(const std::function<bool()>& done) {
        pumpUi(30000, done);
        pumpUi(200);  // and the repaint that follows
        return done();
    }
    // Types into the focused field and presses Return as a person would, then waits for the window to
    // have taken it.
    void typePin(const std::string& digits, const std::function<bool()>& taken) {
        ASSERT_EQ(xdo("type --delay 30 " + digits), 0);
        ASSERT_EQ(xdo("key Return"), 0);
        EXPECT_TRUE(settle(taken)) << "typed " << digits;
    }
    std::string meta(const std::string& key) { return store->getSetting(key, ""); }

    test::TempDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<App> app;
};

TEST_F(AppWindow, ThePinGateFromTheFirstStartToTheLockOut) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    App& first = restart();
    ASSERT_TRUE(first.locked);
    ASSERT_TRUE(first.choosingPin);
    screenshot("app_window_choose_pin.png");

    typePin("246", [&] { return !first.pinMessage.empty(); });
    EXPECT_EQ(first.pinMessage, u"Use at least 4 digits");
    typePin("8", [&] { return first.focusedField == &first.pinAgainField; });
    typePin("1357", [&] { return !first.pinMessage.empty(); });
    EXPECT_EQ(first.pinMessage, u"The two PINs don't match");
    screenshot("app_window_pins_differ.png");
    typePin("2468", [&] { return !first.locked; });
    ASSERT_FALSE(first.locked);
    EXPECT_FALSE(meta("pin_hash").empty());
    // Without a mailbox the mailbox form opens; Esc closes it and shows the frame.
    EXPECT_EQ(first.sheet, kSheetAccountForm);
    ASSERT_EQ(xdo("key Escape"), 0);
    EXPECT_TRUE(settle([&] { return first.sheet == kSheetNone; }));
    for (int theme : {1, 2, 3, 0}) {
        first.setTheme(theme);
        pumpUi(300);
        screenshot("app_window_unlocked_" + first.theme().id + ".png");
    }

    // Within the remembered time a new start opens unlocked.
    ASSERT_FALSE(restart(true).locked);
    EXPECT_TRUE(settle([&] { return app->sheet == kSheetAccountForm; }));
    ASSERT_EQ(xdo("key Escape"), 0);
    EXPECT_TRUE(settle([&] { return app->sheet == kSheetNone; }));

    // Ctrl+L locks; the next start asks.
    ASSERT_EQ(xdo("key ctrl+l"), 0);
    EXPECT_TRUE(settle([&] { return app->locked; }));
    EXPECT_EQ(meta("pin_last_use"), "0");
    App& asking = restart();
    ASSERT_TRUE(asking.locked);
    ASSERT_FALSE(asking.choosingPin);
    screenshot("app_window_enter_pin.png");

    auto failures = [&](const char* n) { return [&, n] { return meta("pin_failures") == n; }; };
    typePin("1111", failures("1"));
    EXPECT_EQ(asking.pinMessage, u"Wrong PIN \u2014 4 attempts left");
    screenshot("app_window_wrong_pin.png");
    for (const char* n : {"2", "3", "4", "5"}) typePin("1111", failures(n));
    EXPECT_EQ(asking.pinMessage, kLockedOutText);
    asking.pinMessage.clear();
    typePin("2468", [&] { return !asking.pinMessage.empty(); });
    EXPECT_EQ(asking.pinMessage, kLockedOutText);
    EXPECT_TRUE(asking.locked);
    EXPECT_EQ(meta("pin_failures"), "5");
    screenshot("app_window_locked_out.png");
}

}  // namespace
}  // namespace kivo
