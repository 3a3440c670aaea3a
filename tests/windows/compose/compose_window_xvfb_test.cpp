// The compose window on the test's X server (run under Xvfb): opened first on the screen's work area, the
// Cc and Bcc links clicked, a file dragged from another program onto the window, completions opened above a
// field near the window's bottom and moved through with the arrow keys, Esc closing the list and then the
// window; photographed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/wait_until.h"
#include "tests/ui/desktop.h"
#include "tests/windows/compose/compose_fixture.h"
#include "ui/window_placement.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

constexpr int kLeft = 40, kTop = 30;

std::string at(float x, float y) {
    return std::to_string(kLeft + int(x)) + " " + std::to_string(kTop + int(y));
}

const HotRect* hotOf(ComposeWindow& w, int kind) {
    for (const HotRect& h : w.hots)
        if (h.kind == kind) return &h;
    return nullptr;
}

class ComposeWindowXvfb : public test::ComposeTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(initUi()) << "needs an X server";
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
    }
};

TEST_F(ComposeWindowXvfb, OpensWithinTheWorkArea) {
    const int64_t ann = addMailbox("ann@example.test", "Ann", "Ann Smith");
    host->book.push_back({"Beatrice", "bea@example.test", 0, true});
    const PixelRect work = primaryWorkArea();
    // No place kept from before: under the main window, cascaded, within the work area.
    for (int n : {0, 7}) {
        SCOPED_TRACE(n);
        windows.push_back(std::make_unique<ComposeWindow>(*host, *host, ComposeInit{.accountId = ann}));
        ComposeWindow& w = *windows.back();
        ASSERT_TRUE(w.open(n));
        ASSERT_TRUE(test::waitUntil(5000, [&] {
            pumpUi(20);
            return !w.hots.empty();
        }));
        ShowState state;
        PixelRect r;
        ASSERT_TRUE(getWindowPlacement(w.hwnd, state, r));
        EXPECT_GE(r.left, work.left);
        EXPECT_GE(r.top, work.top);
        EXPECT_LE(r.right, work.right);
        EXPECT_LE(r.bottom, work.bottom);
        EXPECT_GE(r.bottom - r.top, std::min(460, work.bottom - work.top));
    }
    // The Bcc field's completions stay within the last one.
    ComposeWindow& w = *windows.back();
    w.showBccRow();
    ASSERT_EQ(xdo("type --delay 20 'bea'"), 0);
    ASSERT_EQ(w.suggestions.size(), 1u);
    std::printf("screenshot: %s\n", screenshot("compose_window_work_area.png").c_str());
    windows.clear();
    pumpUi(100);
}

TEST_F(ComposeWindowXvfb, RowsChipsCompletionsAboveAndEscape) {
    const int64_t ann = addMailbox("ann@example.test", "Ann", "Ann Smith");
    addMailbox("ann@work.test");
    for (int i = 1; i <= 5; ++i)
        host->book.push_back(
            {"Beatrice " + std::to_string(i), "bea" + std::to_string(i) + "@example.test", 0, true});
    // Where the window was last closed, small enough to bring the Bcc field near its bottom.
    WindowPlacement placement;
    placement.normal = {kLeft, kTop, kLeft + 900, kTop + 460};
    store->setSetting("ui_cmpwin", encodePlacement(placement));

    windows.push_back(std::make_unique<ComposeWindow>(*host, *host, ComposeInit{.accountId = ann}));
    ComposeWindow& w = *windows.back();
    ASSERT_TRUE(w.open(0));
    ASSERT_TRUE(test::waitUntil(5000, [&] {
        pumpUi(20);
        return !w.hots.empty();
    }));
    ASSERT_EQ(w.focusedField, &w.toField);
    ASSERT_EQ(xdo("type --delay 20 'bob@example.test'"), 0);
    EXPECT_EQ(w.toField.text, u"bob@example.test");

    // The Cc link, then the Bcc link.
    const Rect cc = hotOf(w, kHotShowCc)->rect;
    ASSERT_EQ(xdo("mousemove " + at(cc.x + cc.width / 2, cc.y + cc.height / 2) + " click 1"), 0);
    ASSERT_TRUE(w.showCc);
    EXPECT_EQ(w.focusedField, &w.ccField);
    const Rect bcc = hotOf(w, kHotShowBcc)->rect;
    ASSERT_EQ(xdo("mousemove " + at(bcc.x + bcc.width / 2, bcc.y + bcc.height / 2) + " click 1"), 0);
    ASSERT_TRUE(w.showBcc);
    EXPECT_EQ(w.focusedField, &w.bccField);

    // A file dragged from another program's window and dropped on the compose window is attached.
    const std::string report = dir.file("Quarterly report.pdf");
    std::ofstream(report) << "%PDF-1.4 quarterly";
    const std::string readyLog = dir.file("drag_source.log");
    test::ChildProcess source({KIVO_DRAG_SOURCE, "1000", "120", report}, readyLog);
    ASSERT_TRUE(
        test::waitUntil(10000, [&] { return test::readFile(readyLog).find("ready") != std::string::npos; }));
    pumpUi(300);
    ASSERT_EQ(xdo("mousemove 1100 170 mousedown 1 sleep 0.2 mousemove 1080 175 sleep 0.2 mousemove 900 250 "
                  "sleep 0.2 mousemove " +
                  at(500, 380) + " sleep 0.3 mousemove " + at(505, 385) + " sleep 0.3 mouseup 1"),
              0);
    ASSERT_TRUE(test::waitUntil(10000, [&] {
        pumpUi(20);
        return !w.attachments.empty();
    }));
    ASSERT_EQ(w.attachments.size(), 1u);
    EXPECT_EQ(w.attachments[0].name, "Quarterly report.pdf");
    EXPECT_EQ(w.attachments[0].mimeType, "application/pdf");
    EXPECT_EQ(w.attachments[0].data, "%PDF-1.4 quarterly");
    source.stop();

    // Completions in the Bcc field, the lowest of the window: the list opens above it.
    w.focusField(&w.bccField);
    ASSERT_EQ(xdo("type --delay 20 'be'"), 0);
    ASSERT_EQ(w.suggestions.size(), 5u);
    pumpUi(200);
    const HotRect* first = hotOf(w, kHotSuggestion);
    ASSERT_NE(first, nullptr);
    EXPECT_LT(first->rect.y, w.bccField.textRect.y);
    std::printf("screenshot: %s\n", screenshot("compose_window.png").c_str());

    // Up from the first wraps to the last, Down from the last to the first.
    ASSERT_EQ(xdo("key Up"), 0);
    EXPECT_EQ(w.suggestionIndex, 4u);
    ASSERT_EQ(xdo("key Down"), 0);
    EXPECT_EQ(w.suggestionIndex, 0u);
    ASSERT_EQ(xdo("key Down key Down"), 0);
    EXPECT_EQ(w.suggestionIndex, 2u);
    screenshot("compose_window_third.png");

    // Esc closes the list; the second Esc asks about the draft and "No" closes the window.
    ASSERT_EQ(xdo("key Escape"), 0);
    EXPECT_TRUE(w.suggestions.empty());
    EXPECT_NE(w.hwnd, 0u);
    answers = {BoxAnswer::no};
    ASSERT_EQ(xdo("key Escape"), 0);
    EXPECT_EQ(questions, std::vector<std::string>{"Save this message as a draft?"});
    EXPECT_EQ(w.hwnd, 0u);
    // The place it was closed at is kept for the next one.
    WindowPlacement kept;
    ASSERT_TRUE(decodePlacement(store->getSetting("ui_cmpwin", ""), kept));
    EXPECT_EQ(kept.normal.bottom - kept.normal.top, 460);
}

}  // namespace
}  // namespace kivo
