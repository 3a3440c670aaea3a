#pragma once
// The UI thread: its loop, and the one way in for other threads. A closure posted with postToUi runs on
// the UI thread, delivered to its window as a `closure` message, after everything that was posted before
// it; it is always queued, also when posted from the UI thread itself. A closure whose window is gone (at
// posting or at delivery), or that is still queued when the loop has ended, is destroyed without running.

#include <functional>

#include "platform/window.h"

namespace kivo {

// Connects to the display. False when there is none; headless windows and postToUi work regardless.
bool initUi();
bool uiHasDisplay();

// Runs the loop until quitUiLoop; closures still queued then are destroyed unrun, and later posts are
// destroyed at once on the posting thread.
void runUiLoop();
void quitUiLoop();

// Calls `handler` on the UI thread, from the loop, each time the process is asked to end (SIGTERM,
// SIGINT or SIGHUP: the session ends or the user stops the program), instead of ending at once.
void onEndRequested(std::function<void()> handler);

// Tests: runs what is ready, for at most `ms` milliseconds or until `done` returns true.
void pumpUi(int ms, const std::function<bool()>& done = {});
// Tests: waits until the display server has handled everything sent to it so far (also what another
// program on it, such as xdotool, sent before it ended), then handles the events that came of it.
void settleUiDisplay();

// Any thread, no lock held; never waits for the UI thread. `work` must not be empty.
void postToUi(WindowHandle window, std::function<void()> work);

}  // namespace kivo
