// Two hostile invitations taken into a calendar and the calendar then listed, each in a process of its own:
// a 42 MB invitation of 250,000 daily series (stored, then a 40-day window listed), and one series with
// 3,000,000 EXDATE values (stored, then its 40 days listed). For each: the time to take the invitation and
// to list the window (wall clock and the CPU time of the thread), how much was stored and listed, and the
// process's peak memory. A process may take at most 8 GiB: a step that wants more is reported as such.
//
//   build/release/bench/calendar/hostile_invitation_bench [scale]
//
// `scale` (default 1) sizes both inputs: 0.5 makes them half as big.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>

#include "bench/support/timing.h"
#include "calendar/cal_env.h"
#include "calendar/ics_text.h"
#include "calendar/occurrences.h"
#include "calendar/received_invitations.h"
#include "core/date_time.h"
#include "store/store.h"

namespace {

using kivo::bench::Clock;
using kivo::bench::msSince;
using kivo::bench::threadCpuMs;

const int64_t kFirst = kivo::toUnixTime(2024, 6, 3, 9, 0, 0);
constexpr rlim_t kMemoryLimit = rlim_t(8) << 30;

// Series after series, each a daily meeting of someone else's; about 168 bytes each.
std::string manySeries(size_t count) {
    std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nMETHOD:REQUEST\r\n";
    s.reserve(count * 170 + 200);
    for (size_t i = 0; i < count; ++i) {
        s += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) +
             "@spam.example\r\nDTSTART:20240603T090000Z\r\nDTEND:20240603T093000Z\r\nRRULE:FREQ=DAILY\r\n"
             "SUMMARY:Offer " +
             std::to_string(i) + "\r\nORGANIZER:mailto:sales@spam.example\r\nEND:VEVENT\r\n";
    }
    return s + "END:VCALENDAR\r\n";
}

// One daily series whose EXDATE lines exclude a minute after another from two months on, 1,000 values a line.
std::string manyExdates(size_t count) {
    std::string s =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
        "UID:exdates@spam.example\r\nDTSTART:20240603T090000Z\r\nDTEND:20240603T093000Z\r\n"
        "RRULE:FREQ=DAILY\r\nSUMMARY:Offer\r\nORGANIZER:mailto:sales@spam.example\r\n";
    s.reserve(count * 17 + 1000);
    for (size_t i = 0; i < count; ++i) {
        s += i % 1000 == 0 ? (i ? "\r\nEXDATE:" : "EXDATE:") : ",";
        s += kivo::icsUtcTime(kFirst + 60 * 86400 + int64_t(i) * 60);
    }
    return s + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

long peakMiB() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss / 1024;
}

// Takes the invitation into an empty calendar and lists the 40 days from its first start, in a child
// process; prints one line.
void measure(const std::string& name, const std::function<std::string()> make) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%-34s failed\n", name.c_str());
        return;
    }
    const rlimit limit{kMemoryLimit, kMemoryLimit};
    setrlimit(RLIMIT_AS, &limit);
    const std::string dir = "/tmp/kivo-hostile-bench-" + std::to_string(getpid());
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    int code = 0;
    {
        kivo::Store store(dir + "/kivo.sqlite");
        kivo::Account home;
        home.label = "Home";
        home.email = "alice@example.test";
        home.id = store.saveAccount(home);
        kivo::CalEnv env;
        env.store = &store;
        env.pcId = 7;
        env.accounts = store.accounts();
        env.zone = "UTC";

        const std::string text = make();
        const long inputMiB = peakMiB();
        Clock::time_point t = Clock::now();
        double cpu = threadCpuMs();
        try {
            kivo::takeInvitation(env, home, text, "", "", false);
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", name.c_str(), e.what());
            code = 1;
        }
        const double takeMs = msSince(t), takeCpu = threadCpuMs() - cpu;
        const size_t stored = store.events(false).size();
        t = Clock::now();
        cpu = threadCpuMs();
        size_t listed = 0;
        try {
            listed = kivo::listOccurrences(store, kFirst, kFirst + 40 * 86400).size();
        } catch (const std::bad_alloc&) {
            std::printf("%s: the listing wanted more than %zu GiB\n", name.c_str(),
                        size_t(kMemoryLimit >> 30));
            code = 1;
        }
        const double listMs = msSince(t), listCpu = threadCpuMs() - cpu;
        std::printf(
            "%-34s %6.1f MB  take %9.0f ms (cpu %9.0f), %7zu stored  list 40 days %8.0f ms (cpu %8.0f), "
            "%8zu occurrences  peak %6ld MiB (input %ld)\n",
            name.c_str(), double(text.size()) / 1e6, takeMs, takeCpu, stored, listMs, listCpu, listed,
            peakMiB(), inputMiB);
    }
    std::system(("rm -rf " + dir).c_str());
    std::fflush(stdout);
    _exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    const double scale = argc > 1 ? std::strtod(argv[1], nullptr) : 1.0;
    const size_t series = size_t(250000 * scale), exdates = size_t(3000000 * scale);
    measure(std::to_string(series) + " series in one message", [series] { return manySeries(series); });
    measure(std::to_string(exdates) + " EXDATEs of one series", [exdates] { return manyExdates(exdates); });
    return 0;
}
