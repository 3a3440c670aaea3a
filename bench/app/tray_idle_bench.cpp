// The main window at rest in the tray: the CPU time the whole program spends per hour while it sits
// unlocked with its tray icon registered with a tray, a mailbox's watcher in IDLE on the local Dovecot and
// the reminder timer set for the next reminder (at most 5 min away), and nothing happens; measured over a
// shortened run with the program's own timings and scaled to the hour, as the watcher's own benchmark
// does. Also counts the launcher updates sent meanwhile (the unread count does not change, so none should
// be).
//
// Beside it, over the same stretch, two floors on threads of their own, each timing itself with its thread's
// CPU clock read inside the thread at its start and end: a bare IMAP client on its own socket, signed in to
// the same user over the plain port, that keeps IDLE running and every 60 s does only what the watcher's
// check does on the wire (DONE, SELECT INBOX, UID FETCH 1:* (FLAGS), IDLE again), dropping the keepalives
// the server sends meanwhile, with its wakes (voluntary context switches); and a thread that wakes every
// 60 s and does nothing, the bare cost of a wake on this machine. The program's figure is the process's
// CPU time less what the floor threads used.
//
//   dbus-run-session -- xvfb-run -a build-rel/bench/app/tray_idle_bench [idle seconds]
//   (as root: it starts Dovecot; the stand-in tray is tests/support/desktop_double.py)
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/pin/pin_lock.h"
#include "bench/support/raw_imap_reader.h"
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

namespace {

using kivo::bench::Clock;
constexpr auto kCheckEvery = std::chrono::seconds(60);

long voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// A floor's own thread, which notes the CPU time and the wakes of `body` from the inside.
class FloorThread {
public:
    struct Cost {
        double cpuMs = 0;
        double seconds = 0;
        long wakes = 0;
        std::string error;

        double perHour() const { return seconds > 0 ? cpuMs * 3600.0 / seconds : 0; }
    };

    explicit FloorThread(std::function<void()> body)
        : thread_([this, body = std::move(body)] {
              const double cpu = kivo::bench::threadCpuMs();
              const long switches = voluntarySwitches();
              const Clock::time_point from = Clock::now();
              try {
                  body();
              } catch (const std::exception& e) {
                  cost_.error = e.what();
              }
              cost_.seconds = std::chrono::duration<double>(Clock::now() - from).count();
              cost_.wakes = voluntarySwitches() - switches;
              cost_.cpuMs = kivo::bench::threadCpuMs() - cpu;
          }) {}

    FloorThread(const FloorThread&) = delete;
    FloorThread& operator=(const FloorThread&) = delete;

    Cost join() {
        thread_.join();
        return cost_;
    }

private:
    Cost cost_;
    std::thread thread_;
};

// The bare IMAP client: signed in, INBOX selected and IDLE running when it is made; `run` keeps the
// watcher's rhythm until `end`, waiting in poll() between checks.
class BareImapWatch {
public:
    BareImapWatch(const std::string& host, int port, const std::string& user, const std::string& password)
        : imap_(host, port, user, password) {
        // A reply that never comes ends the floor with an error rather than hanging the benchmark.
        const timeval limit{10, 0};
        setsockopt(imap_.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        imap_.exchange(nextTag() + " SELECT INBOX");
        idling_ = nextTag();
        imap_.idle(idling_);
    }

    void run(Clock::time_point end) {
        Clock::time_point check = Clock::now() + kCheckEvery;
        for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
            if (now >= check) {
                imap_.done(idling_);
                imap_.exchange(nextTag() + " SELECT INBOX");
                imap_.exchange(nextTag() + " UID FETCH 1:* (FLAGS)");
                idling_ = nextTag();
                imap_.idle(idling_);
                check += kCheckEvery;
                continue;
            }
            pollfd socket{imap_.fd(), POLLIN, 0};
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min(check, end) - now);
            if (poll(&socket, 1, static_cast<int>(wait.count())) > 0 && !imap_.dropUnasked())
                throw std::runtime_error("connection lost");
        }
    }

private:
    std::string nextTag() { return std::string("t").append(std::to_string(++tags_)); }

    kivo::bench::RawImapReader imap_;
    int tags_ = 0;
    std::string idling_;
};

// The bare wake: sleeps to every check time, and does nothing.
void sleepBetweenChecks(Clock::time_point end) {
    for (Clock::time_point at = Clock::now() + kCheckEvery; at < end; at += kCheckEvery)
        std::this_thread::sleep_until(at);
    std::this_thread::sleep_until(end);
}

}  // namespace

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

    BareImapWatch bare(peers.imap().host, peers.imap().port, user.name, user.password);

    auto updates = [&] { return test::launcherUpdates(dir.file("monitor.log")); };
    const size_t updatesBefore = updates();
    const double before = bench::processCpuMs();
    const auto from = bench::Clock::now();
    const auto end = from + std::chrono::seconds(idleSeconds);
    FloorThread bareFloor([&] { bare.run(end); });
    FloorThread wakeFloor([&] { sleepBetweenChecks(end); });
    // The program's own loop, which sleeps until something is due (pumpUi polls, and would measure itself).
    std::thread stopper([&] {
        std::this_thread::sleep_until(end);
        postToUi(app.hwnd, [] { quitUiLoop(); });
    });
    runUiLoop();
    stopper.join();
    const FloorThread::Cost bareCost = bareFloor.join();
    const FloorThread::Cost wakeCost = wakeFloor.join();
    const double used = bench::processCpuMs() - before - bareCost.cpuMs - wakeCost.cpuMs;
    const double seconds = std::chrono::duration<double>(bench::Clock::now() - from).count();
    std::printf("idle in the tray: %.1f ms of CPU over %.0f s, %.1f ms per hour (watcher %s, tray %s)\n",
                used, seconds, used * 3600.0 / seconds, app.findAccount(id)->status.c_str(),
                app.trayAdded ? "registered" : "gone");
    std::printf("floor: bare IMAP client on the same rhythm  %.1f ms per hour (%ld wakes over %.0f s)%s%s\n",
                bareCost.perHour(), bareCost.wakes, bareCost.seconds, bareCost.error.empty() ? "" : ": ",
                bareCost.error.c_str());
    std::printf("floor: a thread waking every 60 s and doing nothing  %.1f ms per hour (%ld wakes)\n",
                wakeCost.perHour(), wakeCost.wakes);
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
