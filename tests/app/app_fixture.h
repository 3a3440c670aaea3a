#pragma once
// A main window on a headless window of a given size, painting into a picture of that size, over a store in
// a private temporary folder (with its own sealing key); keys and messages are injected as the desktop
// would deliver them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/injected_input.h"

namespace kivo::test {

// A pixel of a picture as 0xRRGGBB, and a theme colour laid over another as it would be painted.
inline unsigned rgbOf(std::uint32_t argb) {
    return argb & 0xffffff;
}
inline unsigned rgbOf(Color c, Color below = {0, 0, 0, 1}) {
    auto channel = [&](float top, float under) {
        return static_cast<unsigned>(std::lround((under + (top - under) * c.a) * 255));
    };
    return channel(c.r, below.r) << 16 | channel(c.g, below.g) << 8 | channel(c.b, below.b);
}

// Two colours that differ by at most one step per channel (rounding of blended colours).
inline bool sameColour(unsigned a, unsigned b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 1) return false;
    return true;
}

class AppTest : public ::testing::Test {
protected:
    AppTest() { setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1); }

    Store& store() {
        if (!db) db = std::make_unique<Store>(dir.file("kivo.sqlite"));
        return *db;
    }

    // A new main window ("a start"), created at the size in DIPs; the previous one is gone first.
    App& start(int width = 1200, int height = 760) {
        app.reset();
        app = std::make_unique<App>(store());
        EXPECT_NE(createHeadlessWindow(app.get(), width, height, 96), 0u);
        app->canvas.useImage(width, height, 96);
        return *app;
    }

    // Runs what the loop has queued (the main window's posted work).
    void settle() { pumpUi(50); }

    void paint() { app->paint(); }
    // The hot rects of a kind, in registration order.
    std::vector<HotRect> hotsOf(int kind) const {
        std::vector<HotRect> out;
        for (const HotRect& h : app->hots)
            if (h.kind == kind) out.push_back(h);
        return out;
    }
    unsigned at(float x, float y) { return rgbOf(app->canvas.pixel(int(x), int(y))); }
    unsigned role(Role r) { return rgbOf(app->theme()[r]); }

    void send(WindowMessage m) { deliverMessage(app->hwnd, m); }
    void key(int k, bool ctrl = false, bool shift = false) { sendKey(app->hwnd, k, ctrl, shift); }
    void type(const std::u16string& text) { sendChars(app->hwnd, text); }

    TempDir dir;
    std::unique_ptr<Store> db;
    std::unique_ptr<App> app;
};

}  // namespace kivo::test
