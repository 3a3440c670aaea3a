#pragma once
// Driving a real window on the test's X server like a person would: commands (xdotool, xclip, import) run
// on a helper thread while the UI thread keeps handling the events they cause.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ui_thread.h"

namespace kivo::test {

// Runs a shell command while the UI keeps handling events; every wait is bounded.
inline int runWhilePumping(const std::string& command, int boundMs = 20000) {
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread t([&] {
        rc = std::system(command.c_str());
        done = true;
    });
    pumpUi(boundMs, [&] { return done.load(); });
    t.join();
    // What the command sent is handled before this returns; then the repaints and what they set off.
    if (uiHasDisplay()) settleUiDisplay();
    pumpUi(150);
    return rc;
}

inline int xdo(const std::string& args) {
    return runWhilePumping("xdotool " + args);
}

// A picture of the whole screen in the test's folder; its path.
inline std::string screenshot(const std::string& name) {
    std::string path = (std::filesystem::current_path() / name).string();
    EXPECT_EQ(runWhilePumping("import -window root " + path), 0);
    return path;
}

}  // namespace kivo::test
