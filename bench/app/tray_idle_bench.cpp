// The main window at rest in the tray: the CPU time the whole program spends per hour while it sits
// unlocked with its tray icon registered with a tray, a mailbox's watcher in IDLE on the local Dovecot and
// the reminder timer running (every 30 s), and nothing happens; measured over a shortened run with the
// program's own timings and scaled to the hour, as the watcher's own benchmark does. Also counts the
// launcher updates sent meanwhile (the unread count does not change, so none should be).
//
//   dbus-run-session -- xvfb-run -a build-rel/bench/app/tray_idle_bench [idle seconds]
//   (as root: it starts Dovecot; the stand-in tray is tests/support/desktop_double.py)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/pin/pin_lock.h"
#include "bench/support/timing.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_double.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

int main(int argc, char** argv) {
    using namespace kivo;
    const int idleSeconds = argc > 1 ? atoi(argv[1]) : 190;
    if (!getenv("DBUS_SESSION_BUS_ADDRESS") || !initUi()) {
        std::fprintf(stderr, "needs a display and a session bus: run under dbus-run-session and xvfb-run\n");
        return 1;
    }
    test::TempDir dir("kivo-tray-bench");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    test::TestCa::get().trust();
    test::MailPeersOptions options;
    options.postfix = false;
    test::MailPeers peers(options);
    const test::MailUser user = peers.addUser();
    test::DesktopDouble desktop(dir.file("desktop.log"), dir.file("desktop.err"));
    test::ChildProcess monitor(
        {"dbus-monitor", "--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'"},
        dir.file("monitor.log"));

    Store store(dir.file("kivo.sqlite"));
    Account mailbox = imapMailboxOf(user, peers.imap());
    mailbox.label = "Bench";
    const int64_t id = store.saveAccount(mailbox);
    PinLock(store).setPin("2468");
    pumpUi(5000, [&] { return !desktop.events("ready").empty(); });
    App app(store);
    if (!app.create(true)) return 1;
    pumpUi(30000, [&] {
        const AccountEntry* entry = app.findAccount(id);
        return !app.locked && app.trayAdded && entry && entry->status == "idle";
    });
    if (app.locked || !app.trayAdded) {
        std::fprintf(stderr, "the window did not open unlocked in the tray\n");
        return 1;
    }
    pumpUi(2000);

    auto updates = [&] { return test::launcherUpdates(dir.file("monitor.log")); };
    const size_t updatesBefore = updates();
    const double before = bench::processCpuMs();
    const auto from = bench::Clock::now();
    // The program's own loop, which sleeps until something is due (pumpUi polls, and would measure itself).
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        postToUi(app.hwnd, [] { quitUiLoop(); });
    });
    runUiLoop();
    stopper.join();
    const double used = bench::processCpuMs() - before;
    const double seconds = std::chrono::duration<double>(bench::Clock::now() - from).count();
    std::printf("idle in the tray: %.1f ms of CPU over %.0f s, %.1f ms per hour (watcher %s, tray %s)\n",
                used, seconds, used * 3600.0 / seconds, app.findAccount(id)->status.c_str(),
                app.trayAdded ? "registered" : "gone");
    std::printf("launcher updates while idle: %zu\n", updates() - updatesBefore);

    // The reminder look's own work, without the wake-up around it: a look with nothing due and nothing
    // changed, beside one that scans the calendar and writes where it got to (as every look did before
    // the next reminder was kept in memory). The UI thread's CPU time per look, over many.
    auto perLook = [&](int64_t step) {
        constexpr int kLooks = 100;
        int64_t now = static_cast<int64_t>(std::time(nullptr)) + 7 * 3600;
        app.checkRemindersAt(now);
        const double from = bench::threadCpuMs();
        for (int i = 0; i < kLooks; ++i) app.checkRemindersAt(now += step);
        return (bench::threadCpuMs() - from) / kLooks;
    };
    const double look = perLook(30);
    const double scan = perLook(7200);
    std::printf("a reminder look with nothing due: %.3f ms of CPU; one that scans: %.3f ms\n", look, scan);
    app.endSession();
    return 0;
}
