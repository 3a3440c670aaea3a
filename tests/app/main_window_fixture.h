#pragma once
// The main window over a store in a private temporary folder (with its own configuration folder and sealing
// key): made unlocked on a headless window that paints into a picture, or shown on the desktop (under Xvfb)
// at the screen's top-left corner, so that the desktop's clicks land where its regions are.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>

#include "app/app.h"
#include "app/pin/pin_lock.h"
#include "platform/ui_thread.h"
#include "platform/window.h"
#include "store/store.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
    }
    void TearDown() override {
        app.reset();
        store.reset();
    }

    // The main window, unlocked, on a headless window `width` by `height` DIPs.
    App& openHeadless(int width = 1200, int height = 760) {
        app = std::make_unique<App>(*store);
        EXPECT_NE(createHeadlessWindow(app.get(), width, height, 96), 0u);
        app->canvas.useImage(width, height, 96);
        app->afterUnlock();
        return *app;
    }

    // The main window afresh on the same store (the session of the one before ended first), shown on the
    // desktop in `place`; succeeds once `ready` holds.
    ::testing::AssertionResult showOnDesktop(const std::function<bool()>& ready,
                                             const PixelRect& place = {0, 0, 1280, 800}) {
        if (app) app->endSession();
        app = std::make_unique<App>(*store);
        if (!app->create(true)) return ::testing::AssertionFailure() << "no main window";
        applyWindowPlacement(app->hwnd, ShowState::normal, place, true);
        if (!settle(ready))
            return ::testing::AssertionFailure()
                   << (app->locked ? "locked" : "not ready") << " with " << app->rows.size() << " rows";
        return ::testing::AssertionSuccess();
    }
    // The same, opened unlocked since the PIN was entered lately.
    ::testing::AssertionResult openOnDesktop(const std::function<bool()>& ready,
                                             const PixelRect& place = {0, 0, 1280, 800}) {
        PinLock(*store).setPin("2468");
        return showOnDesktop([&] { return !app->locked && ready(); }, place);
    }

    // Runs the window's loop until `done` holds or `ms` have passed, then `after` ms more for what it set
    // off (the repaint that follows); whether `done` holds.
    bool settle(const std::function<bool()>& done, int ms = 30000, int after = 200) {
        pumpUi(ms, done);
        if (after > 0) pumpUi(after);
        return done();
    }

    TempDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<App> app;
};

}  // namespace kivo::test
