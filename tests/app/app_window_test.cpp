// The main window on the X server (run under Xvfb), typed into with xdotool like a person would, and
// photographed at each screen: choosing the PIN, the unlocked frame in each theme, a start that opens
// unlocked, locking, a start that asks, and the wrong PINs down to the lock-out.

#include <gtest/gtest.h>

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

    // Starts the program's main window afresh on the same store, shown, and lets it open.
    App& restart() {
        if (app) app->endSession();
        app = std::make_unique<App>(*store);
        EXPECT_TRUE(app->create(true));
        pumpUi(5000, [&] { return !app->locked || app->pinField.placed; });
        pumpUi(300);
        return *app;
    }
    // Types into the focused field and presses Return, as a person would.
    void typePin(const std::string& digits) {
        ASSERT_EQ(xdo("type --delay 30 " + digits), 0);
        ASSERT_EQ(xdo("key Return"), 0);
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

    typePin("246");
    EXPECT_EQ(first.pinMessage, u"Use at least 4 digits");
    typePin("8");
    EXPECT_EQ(first.focusedField, &first.pinAgainField);
    typePin("1357");
    EXPECT_EQ(first.pinMessage, u"The two PINs don't match");
    screenshot("app_window_pins_differ.png");
    typePin("2468");
    ASSERT_FALSE(first.locked);
    EXPECT_FALSE(meta("pin_hash").empty());
    for (int theme : {1, 2, 3, 0}) {
        first.setTheme(theme);
        pumpUi(300);
        screenshot("app_window_unlocked_" + first.theme().id + ".png");
    }

    // Within the remembered time a new start opens unlocked.
    ASSERT_FALSE(restart().locked);

    // Ctrl+L locks; the next start asks.
    ASSERT_EQ(xdo("key ctrl+l"), 0);
    EXPECT_TRUE(app->locked);
    EXPECT_EQ(meta("pin_last_use"), "0");
    App& asking = restart();
    ASSERT_TRUE(asking.locked);
    ASSERT_FALSE(asking.choosingPin);
    screenshot("app_window_enter_pin.png");

    typePin("1111");
    EXPECT_EQ(asking.pinMessage, u"Wrong PIN \u2014 4 attempts left");
    screenshot("app_window_wrong_pin.png");
    for (int i = 0; i < 4; ++i) typePin("1111");
    EXPECT_EQ(asking.pinMessage, kLockedOutText);
    typePin("2468");
    EXPECT_TRUE(asking.locked);
    EXPECT_EQ(meta("pin_failures"), "5");
    screenshot("app_window_locked_out.png");
}

}  // namespace
}  // namespace kivo
