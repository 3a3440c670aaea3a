// The main window's side of the calendar: the context each calendar operation gets, and the calendar
// synchronisation thread, started once the PIN gate is passed, woken after every calendar change and
// stopped (joined) when the window locks or goes. Mail goes out only on that thread: the contexts the
// window's own operations get record what is owed and leave the sending to it.

#include "app/app.h"
#include "core/activity_log.h"
#include "platform/ui_thread.h"
#include "ui/wide_text.h"

namespace kivo {

CalEnv App::calEnv(bool withMail) {
    return makeCalEnv(db, withMail);
}

void App::startCalSync() {
    if (!calSync) {
        const WindowHandle w = hwnd;
        CalSyncCallbacks callbacks;
        callbacks.finished = [this, w](const CalSyncResult& result) {
            postToUi(w, [this, result] { calSyncFinished(result); });
        };
        calSync = std::make_unique<CalSyncThread>(db, std::move(callbacks));
    }
    calSync->start();
}

void App::kickCalSync() {
    if (calSync) calSync->kick();
}

void App::stopCalSync() {
    if (calSync) calSync->stop();
}

void App::calSyncFinished(const CalSyncResult& result) {
    // A run that ended as the program locked is told after the next unlock: its mails are still owed,
    // and the PIN screen shows nothing of the calendar.
    if (locked) return;
    for (const auto& [sid, notice] : result.messages) {
        logEvent("warn", "this PC", notice);
        if (shownSyncWarnings.insert(sid + "|" + notice).second) toast(toWide(notice), true);
    }
    if (result.failed) {
        logEvent("warn", "this PC", "Calendar sync failed: " + result.error);
        if (shownSyncWarnings.insert("sync|" + result.error).second)
            toast(u"Calendar sync: " + toWide(result.error), true);
    }
    calendarChanged();
}

}  // namespace kivo
