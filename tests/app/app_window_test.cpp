// The main window on the X server (run under Xvfb), typed into with xdotool like a person would, and
// photographed at each screen: choosing the PIN, the unlocked frame in each theme, a start that opens
// unlocked, locking, a start that asks, and the wrong PINs down to the lock-out; a message clicked in the
// list shows in the reading pane from the cache without a server, Enter opens it in its own window; the
// start sweeps old copies of opened attachments; the rail's buttons and Shift with a letter open the
// calendar, tasks and notes views and lead back to the mail.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "app/app.h"
#include "app/msg_window.h"
#include "platform/mail_files.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/offline_mailbox.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/desktop.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

class AppWindow : public test::MainWindowTest {
protected:
    // Starts the program's main window afresh on the same store, shown, and waits until it shows the PIN
    // screen or, when `unlocked`, has opened without it.
    App& restart(bool unlocked = false) {
        EXPECT_TRUE(showOnDesktop([&] { return unlocked ? !app->locked : app->pinField.placed; }));
        return *app;
    }
    // Types into the focused field and presses Return as a person would, then waits for the window to
    // have taken it.
    void typePin(const std::string& digits, const std::function<bool()>& taken) {
        ASSERT_EQ(xdo("type --delay 30 " + digits), 0);
        ASSERT_EQ(xdo("key Return"), 0);
        EXPECT_TRUE(settle(taken)) << "typed " << digits;
    }
    std::string meta(const std::string& key) { return store->getSetting(key, ""); }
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

TEST_F(AppWindow, ACachedMessageShowsInThePaneAndEnterOpensItsWindow) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    // Copies of opened attachments: a day and an hour old, and fresh.
    test::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::string temp = mailTempFolder();
    ASSERT_FALSE(temp.empty());
    ASSERT_TRUE(writeFileBytes(temp + "/old.pdf", "old"));
    ASSERT_TRUE(writeFileBytes(temp + "/new.pdf", "new"));
    const timespec old[2] = {{std::time(nullptr) - 25 * 3600, 0}, {std::time(nullptr) - 25 * 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (temp + "/old.pdf").c_str(), old, 0), 0);

    const int64_t id = test::cachedMessage(*store);
    PinLock(*store).setPin("2468");

    App& w = restart(true);
    ASSERT_TRUE(settle([&] { return w.rows.size() == 1 && w.sheet == kSheetNone; }));
    // The sweep ran on its own: the old copy went, the fresh one stayed.
    EXPECT_TRUE(settle([&] { return access((temp + "/old.pdf").c_str(), F_OK) != 0; }));
    EXPECT_EQ(access((temp + "/new.pdf").c_str(), F_OK), 0);
    unsetenv("XDG_RUNTIME_DIR");

    // A click on the row, as the desktop delivers it.
    w.paint();
    HotRect rowHot;
    for (const HotRect& h : w.hots)
        if (h.kind == kHotMessageRow) rowHot = h;
    ASSERT_EQ(rowHot.uid, 9u);
    ASSERT_EQ(xdo("mousemove " + std::to_string(int(rowHot.rect.x + rowHot.rect.width / 2)) + " " +
                  std::to_string(int(rowHot.rect.y + rowHot.rect.height / 2)) + " click 1"),
              0);
    ASSERT_TRUE(settle([&] { return w.paneReader.message && !w.paneReader.loading; }));
    EXPECT_TRUE(w.paneReader.error.empty()) << w.paneReader.error;
    EXPECT_EQ(w.paneReader.message->subject, "Tickets for Saturday");
    EXPECT_TRUE(w.rows[0].seen);
    EXPECT_EQ(w.findAccount(id)->counts["INBOX"].unseen, 0);
    screenshot("app_window_reading_pane_dark.png");
    w.setTheme(3);
    pumpUi(300);
    screenshot("app_window_reading_pane_light.png");
    w.setTheme(0);

    // Enter: the message in its own window, holding the pane's copy; Enter again raises the same one.
    ASSERT_EQ(xdo("key Return"), 0);
    ASSERT_TRUE(settle([&] { return w.windows.size() == 1; }));
    auto* mw = dynamic_cast<MsgWindow*>(w.windows[0].window.get());
    ASSERT_NE(mw, nullptr);
    ASSERT_TRUE(mw->readerState.message);
    EXPECT_EQ(mw->readerState.message->subject, "Tickets for Saturday");
    EXPECT_TRUE(mw->readerState.head.seen);
    pumpUi(500);
    screenshot("app_window_message_window.png");
    w.bringToFront();
    pumpUi(300);
    ASSERT_EQ(xdo("key Return"), 0);
    pumpUi(300);
    EXPECT_EQ(w.windows.size(), 1u);
    // Its own keys: Esc closes it, and the main window lets it go.
    mw->bringToFront();
    pumpUi(300);
    ASSERT_EQ(xdo("key Escape"), 0);
    EXPECT_TRUE(settle([&] { return w.windows.empty(); }));
}

TEST_F(AppWindow, TheRailAndShiftWithALetterSwitchBetweenTheMailAndTheViews) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    test::cachedMessage(*store);
    PinLock(*store).setPin("2468");
    App& w = restart(true);
    ASSERT_TRUE(settle([&] { return w.rows.size() == 1 && w.sheet == kSheetNone; }));
    bringWindowToFront(w.hwnd);
    auto clickRail = [&](int kind) {
        w.paint();
        HotRect button;
        for (const HotRect& h : w.hots)
            if (h.kind == kind) button = h;
        ASSERT_EQ(button.kind, kind);
        ASSERT_EQ(xdo("mousemove " + std::to_string(int(button.rect.x + button.rect.width / 2)) + " " +
                      std::to_string(int(button.rect.y + button.rect.height / 2)) + " click 1"),
                  0);
    };
    clickRail(kHotRailCalendar);
    ASSERT_TRUE(settle([&] { return w.calOpen; }));
    screenshot("app_window_view_calendar.png");
    ASSERT_EQ(xdo("key shift+t"), 0);
    ASSERT_TRUE(settle([&] { return w.tasksOpen && !w.calOpen; }));
    screenshot("app_window_view_tasks.png");
    clickRail(kHotRailNotes);
    ASSERT_TRUE(settle([&] { return w.notesOpen && !w.tasksOpen; }));
    screenshot("app_window_view_notes.png");
    ASSERT_EQ(xdo("key shift+n"), 0);
    ASSERT_TRUE(settle([&] { return !w.notesOpen; }));
    EXPECT_EQ(meta("ui_notes"), "0");
    EXPECT_EQ(w.rows.size(), 1u);
}

}  // namespace
}  // namespace kivo
