// The main window's watchers: one per shown mailbox while the program is unlocked; their reports change
// the sidebar's status, the counts and the list.

#include "app/app.h"

namespace kivo {

void App::startWatchers() {
    // Each shown mailbox gets its watcher here.
}

void App::stopWatchers() {
    // Every watcher's stop flag is set first, then each is joined, here.
}

void App::retireWatcher(int64_t) {
    // The mailbox's watcher is taken out of service here.
}

void App::wakeWatcher(int64_t) {
    // The mailbox's watcher looks at once here.
}

void App::wakeWatchers() {
    // Every watcher looks at once here.
}

}  // namespace kivo
