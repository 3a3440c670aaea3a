// The mailbox form on the X server (run under Xvfb), clicked and typed into with xdotool and photographed:
// the first start with an empty store, "Server settings" with the security choices cycled to "None",
// Microsoft mode with its code box, and a small window in which the form scrolls.

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/pin/pin_lock.h"
#include "tests/app/main_window_fixture.h"
#include "tests/servers/identity_server.h"
#include "tests/support/test_ca.h"
#include "tests/ui/desktop.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

class FormWindow : public test::MainWindowTest {
protected:
    FormWindow() {
        test::TestCa::get().trust();
        setenv("KIVO_MS_AUTHORITY", identity.authority().c_str(), 1);
        store->setSetting("ms.client_id", identity.options().clientId);
        PinLock(*store).setPin("2468");  // remembered: the window opens unlocked
    }
    ~FormWindow() override { unsetenv("KIVO_MS_AUTHORITY"); }
    // A click in the middle of the first region of that kind the window registered.
    void clickOn(int kind) {
        const HotRect* hot = nullptr;
        for (const HotRect& h : app->hots)
            if (h.kind == kind) hot = &h;
        ASSERT_TRUE(hot) << "no region of kind " << kind;
        ShowState state;
        PixelRect r;
        ASSERT_TRUE(getWindowPlacement(app->hwnd, state, r));
        const int x = r.left + int(hot->rect.x + hot->rect.width / 2),
                  y = r.top + int(hot->rect.y + hot->rect.height / 2);
        ASSERT_EQ(xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
    }

    test::IdentityServer identity;
};

TEST_F(FormWindow, AddingAMailboxOnTheScreen) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    app = std::make_unique<App>(*store);
    ASSERT_TRUE(app->create(true));
    ASSERT_TRUE(settle(
        [&] { return !app->locked && app->formField("email") && app->formField("email")->edit.placed; }));
    ASSERT_EQ(app->sheet, kSheetAccountForm);
    screenshot("form_empty_start.png");

    // Typing an address fills the servers; "Server settings" shows them; the security chips cycle.
    ASSERT_EQ(xdo("type --delay 30 ann@example.org"), 0);
    EXPECT_TRUE(settle([&] { return app->formFieldText("imap_host") == "mail.example.org"; }));
    clickOn(kHotServerSettings);
    ASSERT_TRUE(settle([&] { return app->formServerOpen && app->formField("smtp_host")->edit.placed; }));
    clickOn(kHotImapSecurity);
    EXPECT_TRUE(settle([&] { return app->formImapSecurity == 2; }));
    clickOn(kHotSmtpSecurity);
    clickOn(kHotSmtpSecurity);
    EXPECT_TRUE(settle([&] { return app->formSmtpSecurity == 0; }));
    // The SMTP row is at the bottom of a form that is now taller than the window: the wheel shows it.
    ASSERT_EQ(xdo("mousemove 640 300 click --repeat 3 --delay 40 5"), 0);
    EXPECT_TRUE(settle([&] { return app->formScroll > 100; }));
    screenshot("form_server_settings_none.png");

    // Microsoft mode, and the code of a sign-in.
    identity.planSignIn(
        {"ann@outlook.com", "Ann", std::vector<std::string>(100, "authorization_pending"), "", true});
    clickOn(kHotMsSwitch);
    ASSERT_TRUE(settle([&] { return app->formMsMode; }));
    clickOn(kHotMsSignIn);
    ASSERT_TRUE(settle([&] { return !app->formMsCode.empty(); }));
    screenshot("form_microsoft_code.png");

    // A small window: the form scrolls under the wheel; its buttons stay.
    applyWindowPlacement(app->hwnd, ShowState::normal, {0, 0, 760, 480});
    ASSERT_TRUE(settle([&] { return app->clientRect().height <= 480; }));
    ShowState state;
    PixelRect r;
    ASSERT_TRUE(getWindowPlacement(app->hwnd, state, r));
    ASSERT_EQ(xdo("mousemove " + std::to_string(r.left + 380) + " " + std::to_string(r.top + 200) +
                  " click --repeat 4 --delay 40 5"),
              0);
    EXPECT_TRUE(settle([&] { return app->formScroll > 200; }));
    screenshot("form_small_window_scrolled.png");
    app->closeSheet();  // stops the sign-in
}

}  // namespace
}  // namespace kivo
