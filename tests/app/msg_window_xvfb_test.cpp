// The message window on a real display at GTK scale 2: its size beside the main window, and its keys typed
// with xdotool.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/app/msg_window_fixture.h"
#include "tests/support/child_process.h"
#include "tests/ui/desktop.h"
#include "ui/window_placement.h"

namespace kivo {
namespace {

using test::messageFrom;
using test::plainMail;

// A plain window standing in for the main window.
class MainStandIn : public Surface {
public:
    using Surface::Surface;
    void paint() override {
        if (!canvas.beginDraw()) return;
        hots.clear();
        canvas.clear(theme()[Role::background]);
        canvas.endDraw();
    }
};

// Runs only inside the copy the test below starts at GDK_SCALE=2.
TEST(MsgWindowScaledChild, SizeAndKeys) {
    if (!std::getenv("KIVO_MSGWIN_CHILD")) GTEST_SKIP() << "started by OpensAtTheScreensScale";
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    test::ClosingOwner owner;
    MainStandIn main(owner);
    ASSERT_NE(main.createWindow("Kivo", 0, 0, 1200, 760, true), 0u);
    test::RecordingHost host;
    host.main = main.hwnd;
    ASSERT_EQ(windowDpi(main.hwnd), 192);

    std::string body;
    for (int i = 0; i < 400; ++i) body += "Line " + std::to_string(i) + " of a long letter\r\n";
    MsgHead head;
    head.uid = 7;
    head.seen = true;
    MsgWindow w(owner, host, 1, "INBOX", 7, head, messageFrom(plainMail("", body)));
    ASSERT_TRUE(w.open(0));
    pumpUi(5000, [&] { return w.readerState.contentHeight > 0 && hasFocus(w.hwnd); });
    int width = 0, height = 0;
    clientSize(w.hwnd, width, height);
    // 940 by 860 at scale 2 is more than the 1280 by 800 pixels of the screen: drawn in to them.
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 800);
    EXPECT_EQ(w.canvas.dpi, 192);

    ReaderState& r = w.readerState;
    ASSERT_EQ(test::xdo("key End"), 0);
    pumpUi(2000, [&] { return r.scroll > 1000 && r.scroll < 1e8f; });
    EXPECT_FLOAT_EQ(r.scroll, r.contentHeight - r.viewport.height);
    ASSERT_EQ(test::xdo("key Home"), 0);
    pumpUi(2000, [&] { return r.scroll == 0; });
    EXPECT_EQ(r.scroll, 0);
    ASSERT_EQ(test::xdo("key j j"), 0);
    pumpUi(2000, [&] { return r.scroll == 120; });
    EXPECT_EQ(r.scroll, 120);
    ASSERT_EQ(test::xdo("key s r shift+r"), 0);
    pumpUi(2000, [&] { return host.calls.size() >= 3; });
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"flag \\Flagged on 7", "compose reply Hello", "compose all Hello"}));
    ASSERT_EQ(test::xdo("key ctrl+w"), 0);
    pumpUi(5000, [&] { return !owner.closed.empty(); });
    EXPECT_EQ(owner.closed.size(), 1u);
    // Its placement is kept in logical pixels, half the device pixels at this scale.
    WindowPlacement kept;
    ASSERT_TRUE(decodePlacement(owner.store()->getSetting(kMsgWindowPlacement, ""), kept));
    EXPECT_EQ(kept.normal.right - kept.normal.left, 640);
    EXPECT_EQ(kept.normal.bottom - kept.normal.top, 400);

    // A placement kept at scale 1 comes back the same size in logical pixels, not squeezed to half.
    WindowPlacement one;
    one.normal = {20, 0, 620, 400};  // the screen is 640 by 400 logical pixels
    owner.store()->setSetting(kMsgWindowPlacement, encodePlacement(one));
    MsgWindow again(owner, host, 1, "INBOX", 7, head, messageFrom(plainMail("", "Short\r\n")));
    ASSERT_TRUE(again.open(0));
    pumpUi(5000, [&] {
        clientSize(again.hwnd, width, height);
        return width == 1200;
    });
    clientSize(again.hwnd, width, height);
    EXPECT_EQ(width, 1200);
    EXPECT_EQ(height, 800);
    ShowState state;
    PixelRect placed;
    ASSERT_TRUE(getWindowPlacement(again.hwnd, state, placed));
    EXPECT_EQ(placed.left, 40);
    EXPECT_EQ(placed.top, 0);
}

TEST(MsgWindowScaled, OpensAtTheScreensScale) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    test::ProgramResult r = test::runProgram({"env", "-u", "KIVO_DPI", "GDK_SCALE=2", "KIVO_MSGWIN_CHILD=1",
                                              self, "--gtest_filter=MsgWindowScaledChild.*"},
                                             90000);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
}  // namespace kivo
