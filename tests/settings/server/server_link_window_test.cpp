// Linking on the X server (run under Xvfb), typed and clicked with xdotool and photographed: the link form,
// the picker with both of the server double's mailboxes ticked, the Kivo server section once linked and
// the Mailboxes section with the server's mailboxes beside this PC's switched-off copy. Then, linked: the
// Devices and Server sections, the server console and the keyboard shortcuts card (at full size and in
// the smallest window), with the clipboard read back with xclip.

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/pin/pin_lock.h"
#include "net/server_link.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/offline_mailbox.h"
#include "tests/servers/kivo_actions.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/read_file.h"
#include "tests/support/test_ca.h"
#include "tests/ui/desktop.h"

namespace kivo {
namespace {

using test::runWhilePumping;
using test::screenshot;
using test::xdo;

// Drives a real window through the X server: input comes from xdotool as it would from a user, and
// the app's own fields are read to see what came of it. The fixture fills the store before the
// window exists, since App is built over it inside each test. From there a test creates the
// window, waits for it to unlock, brings it to the front and then alternates input with a settle()
// on the state that input leads to. Those waits are needed because xdotool returns before the
// window has handled the event.
class ServerLinkWindow : public test::MainWindowTest {
protected:
    ServerLinkWindow() {
        // Trusted before anything connects: the server double answers over https unless told
        // otherwise.
        test::TestCa::get().trust();
        PinLock(*store).setPin("2468");  // remembered: the window opens unlocked
        // The same address as the double's first mailbox, so taking the server's mailboxes
        // switches this copy off.
        Account a = test::offlineMailbox("Alice at home", "alice@example.test");
        a.color = "#f59e0b";
        store->saveAccount(a);
    }
    // Looks among the regions of the latest paint, so the wanted one must have been drawn before
    // the call. An index of -1 takes the first region of that kind. A failed ASSERT leaves only
    // this helper; the calling test runs on.
    void clickOn(int kind, int index = -1) {
        const HotRect* hot = nullptr;
        for (const HotRect& h : app->hots)
            if (!hot && h.kind == kind && (index < 0 || h.index == index)) hot = &h;
        ASSERT_TRUE(hot) << "no region of kind " << kind;
        ShowState state;
        PixelRect r;
        ASSERT_TRUE(getWindowPlacement(app->hwnd, state, r));
        // The region's centre is added to the window's corner, which counts on both having the
        // same origin. A region at x 100, 40 wide, in a window whose left is 10 is clicked at 130.
        ASSERT_EQ(xdo("mousemove " + std::to_string(r.left + int(hot->rect.x + hot->rect.width / 2)) + " " +
                      std::to_string(r.top + int(hot->rect.y + hot->rect.height / 2)) + " click 1"),
                  0);
    }
};

TEST_F(ServerLinkWindow, LinkingOnTheScreen) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    test::KivoServer server;
    server.addMailbox("bob@example.test");
    // Set before the window connects, so the picker's first load already brings these labels and
    // the colour.
    server.with([](test::KivoModel& m) {
        m.mailboxes.at(1).label = "Alice (work)";
        m.mailboxes.at(2).label = "Bob";
        m.mailboxes.at(2).color = "#a78bfa";
    });
    app = std::make_unique<App>(*store);
    ASSERT_TRUE(app->create(true));
    // A fixed corner and size keep the pointer positions and the photographs the same from run to
    // run.
    applyWindowPlacement(app->hwnd, ShowState::normal, {0, 0, 1200, 760}, true);
    ASSERT_TRUE(settle([&] { return !app->locked; }));
    bringWindowToFront(app->hwnd);
    app->stopWatchers();

    // Settings → Kivo server → Link to a Kivo server….
    ASSERT_EQ(xdo("key ctrl+comma"), 0);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetSettings; }));
    app->showSettingsSection(4);
    // Lets the section be painted; until then clickOn would find no link button.
    pumpUi(200);
    clickOn(kHotLinkThisPc);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetLinkForm; }));
    // The form opens with the address focused, so typing needs no click first, and Tab leads on to
    // the PIN.
    ASSERT_EQ(xdo("type --delay 5 '" + server.url() + "'"), 0);
    ASSERT_EQ(xdo("key Tab"), 0);
    ASSERT_EQ(xdo("type --delay 5 1111"), 0);
    clickOn(kHotLinkSubmit);
    // Before the click is handled linkBusy is false too, but the status is still empty; the two
    // together hold only once an answer has come.
    ASSERT_TRUE(settle([&] { return !app->linkBusy && !app->linkStatus.empty(); }));
    EXPECT_EQ(app->linkStatus, u"Wrong PIN \u2014 4 tries left");
    // The refused PIN was cleared and its field kept the focus, so the right one is typed straight
    // in.
    ASSERT_EQ(xdo("type --delay 5 481516"), 0);
    screenshot("link_form.png");
    ASSERT_EQ(xdo("key Return"), 0);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetPicker; }));
    ASSERT_EQ(app->pickerRows.size(), 2u);
    EXPECT_TRUE(app->pickerRows[0].ticked && app->pickerRows[1].ticked);
    screenshot("picker_both_ticked.png");

    clickOn(kHotPickerApply);
    // The sheet closes at once while workers may still be talking to the server; waiting for both
    // lets the sections below show the finished state.
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetNone && app->workers.running() == 0; }));
    ASSERT_EQ(xdo("key ctrl+comma"), 0);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetSettings; }));
    app->showSettingsSection(4);
    pumpUi(300);
    screenshot("settings_kivo_server.png");
    app->showSettingsSection(0);
    pumpUi(300);
    screenshot("settings_mailboxes.png");
}

TEST_F(ServerLinkWindow, DevicesServerCheckConsoleAndShortcutsOnTheScreen) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    test::KivoServer server;
    // Stored before the App is built, so the window opens already linked and the form is not
    // needed.
    saveServerLink(*store, {server.url(), server.issueKey("Desk PC")});
    server.issueKey("Laptop");
    server.with([](test::KivoModel& m) {
        // One session has an address and was used three hours ago; the other has no address and a
        // time of 0, which reads as "never".
        m.addWebSession("Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120.0 Safari/537.36 Edg/120.0",
                        "192.0.2.14", test::unixNow() - 3 * 3600);
        m.addWebSession("Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) Safari/604.1", "", 0);
    });
    server.addDevlog("ok", "kivod", "Fetched 3 new messages for alice@example.test");
    server.addDevlog("warn", "kivod", "IMAP idle dropped, reconnecting");
    // The app itself owns the clipboard and must answer xclip's request, so the window's events
    // are pumped while xclip runs; a plain blocking call would leave each waiting for the other.
    const auto clipboard = [&] {
        const std::string out = dir.file("clipboard.txt");
        EXPECT_EQ(runWhilePumping("xclip -o -selection clipboard > " + out), 0);
        return test::readFile(out);
    };
    app = std::make_unique<App>(*store);
    ASSERT_TRUE(app->create(true));
    applyWindowPlacement(app->hwnd, ShowState::normal, {0, 0, 1200, 760}, true);
    ASSERT_TRUE(settle([&] { return !app->locked; }));
    bringWindowToFront(app->hwnd);

    // Settings → Devices, then → Server, whose commands are copied.
    ASSERT_EQ(xdo("key ctrl+comma"), 0);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetSettings; }));
    // Goes through the painted tab this time, where the linking test calls showSettingsSection.
    clickOn(kHotSettingsTab, 5);
    ASSERT_TRUE(settle(
        [&] { return app->settingsSection == 5 && !app->devicesLoading && app->devices.size() == 4; }));
    screenshot("settings_devices.png");
    clickOn(kHotSettingsTab, 6);
    ASSERT_TRUE(settle([&] { return app->settingsSection == 6 && !app->reportLoading; }));
    screenshot("settings_server_check.png");
    clickOn(kHotCopyCheckCommands);
    ASSERT_TRUE(settle([&] { return app->toastText == u"Commands copied"; }));
    EXPECT_EQ(clipboard(), "systemctl enable kivod\nsystemctl start kivod");

    // "~" opens the console over everything; its Copy puts every row on the clipboard.
    ASSERT_EQ(xdo("key Escape"), 0);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetNone; }));
    ASSERT_EQ(xdo("type '~'"), 0);
    // Both server rows must have arrived before Copy, or the text could lack the one looked for
    // below.
    ASSERT_TRUE(settle([&] { return app->consoleOpen && app->serverLog.size() == 2; }));
    screenshot("console.png");
    clickOn(kHotConsoleCopy);
    ASSERT_TRUE(settle([&] { return app->toastText == u"Console copied"; }));
    const std::string copied = clipboard();
    // The search starts at the source, since the time before it differs from run to run.
    EXPECT_NE(copied.find("server \u00b7 kivod  warn  IMAP idle dropped, reconnecting\n"), std::string::npos)
        << copied;
    ASSERT_EQ(xdo("type '~'"), 0);
    ASSERT_TRUE(settle([&] { return !app->consoleOpen; }));

    // F1: the card at full size, then in the smallest window, scrolled to its end.
    ASSERT_EQ(xdo("key F1"), 0);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetShortcuts; }));
    screenshot("shortcuts.png");
    applyWindowPlacement(app->hwnd, ShowState::normal, {0, 0, 760, 480}, true);
    // Turns positive only once the card has been laid out again for the smaller window.
    ASSERT_TRUE(settle([&] { return app->shortcutsScrollMax > 0; }));
    screenshot("shortcuts_small.png");
    // Button 5 is the wheel turned down, over the middle of the 760 by 480 window. The offset has
    // to stop exactly at its maximum.
    ASSERT_EQ(xdo("mousemove 380 240 click 5 click 5 click 5 click 5"), 0);
    ASSERT_TRUE(settle([&] { return app->shortcutsScroll == app->shortcutsScrollMax; }));
    screenshot("shortcuts_small_end.png");
    ASSERT_EQ(xdo("key F1"), 0);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetNone; }));
}

}  // namespace
}  // namespace kivo
