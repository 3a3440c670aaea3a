// New mail on a watched IMAP mailbox, against the local Dovecot:
//   (a) the time from another client's APPEND to the watcher's new-mail event carrying the row, over a
//       number of arrivals (median and worst), beside the floor: a bare IDLE reader on its own socket that
//       only waits for the EXISTS line of the same APPEND; and beside the inbox synchronisation's own
//       queries (DONE, SELECT, the flags of the window, the new head, STATUS) sent on a bare socket;
//   (b) the CPU time the process spends per hour while the watcher sits in IDLE and nothing happens,
//       measured over a shortened run with the program's own timings and scaled to the hour.
//
//   build/release/bench/sync/watch_bench [arrivals [idle seconds]]     (as root: it starts Dovecot)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/raw_imap_reader.h"
#include "bench/support/timing.h"
#include "core/text.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/watcher.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/support/temp_dir.h"

namespace {

using kivo::bench::Clock;
using kivo::bench::median;

// The floor: a socket signed in with INBOX selected, in IDLE, that notes when each EXISTS count arrives.
class BareIdleReader {
public:
    BareIdleReader(const std::string& host, int port, const std::string& user, const std::string& password) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("connect");
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sendLine("a LOGIN " + user + " " + password);
        readUntil("a OK");
        sendLine("b SELECT INBOX");
        readUntil("b OK");
        sendLine("c IDLE");
        readUntil("+ ");
        thread_ = std::thread([this] { listen(); });
    }
    ~BareIdleReader() {
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }

    // When the server announced `count` messages; waits up to 10 s.
    Clock::time_point waitFor(uint64_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.count(count) > 0; });
        return seen_.count(count) ? seen_[count] : Clock::now();
    }

private:
    void sendLine(const std::string& line) {
        const std::string out = line + "\r\n";
        send(fd_, out.data(), out.size(), MSG_NOSIGNAL);
    }
    void readUntil(const std::string& marker) {
        char buffer[4096];
        while (pending_.find(marker) == std::string::npos) {
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) throw std::runtime_error("connection lost");
            pending_.append(buffer, static_cast<size_t>(got));
        }
        pending_.clear();
    }
    // Only looks for "* <n> EXISTS" lines.
    void listen() {
        char buffer[4096];
        std::string line;
        for (;;) {
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            const Clock::time_point now = Clock::now();
            line.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = line.find("\r\n")) != std::string::npos; line.erase(0, end + 2)) {
                const std::vector<std::string> words = kivo::splitWords(line.substr(0, end));
                if (words.size() >= 3 && words[0] == "*" && kivo::iequals(words[2], "EXISTS")) {
                    std::lock_guard lock(mutex_);
                    seen_[kivo::toUint(words[1], 0)] = now;
                    arrived_.notify_all();
                }
            }
        }
    }

    int fd_ = -1;
    std::string pending_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<uint64_t, Clock::time_point> seen_;
    std::thread thread_;
};

double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int arrivals = argc > 1 ? atoi(argv[1]) : 50;
    const int idleSeconds = argc > 2 ? atoi(argv[2]) : 190;
    kivo::test::TempDir dir("kivo-watch-bench");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    kivo::test::MailPeersOptions options;
    options.postfix = false;
    kivo::test::MailPeers peers(options);
    const kivo::test::MailUser user = peers.addUser();
    const kivo::test::MailEndpoint imap = peers.imap();

    kivo::Store store(dir.file("kivo.sqlite"));
    kivo::Account account = kivo::test::imapMailboxOf(user, imap, kivo::kSecurityNone);
    account.id = store.saveAccount(account);
    account = *store.account(account.id);

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Clock::time_point> announced;  // subject -> when its new-mail event came
    bool connected = false;
    kivo::Watcher watcher(store, account, [&](const kivo::WatchEvent& event) {
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(mutex);
        if (event.kind == kivo::WatchEvent::connected) connected = true;
        if (event.kind == kivo::WatchEvent::newMail) {
            for (const kivo::MsgHead& head : event.heads) announced[head.subject] = now;
        }
        changed.notify_all();
    });
    watcher.start();
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return connected; })) {
            std::fprintf(stderr, "the watcher did not connect: %s\n", watcher.lastError().c_str());
            return 1;
        }
    }

    kivo::Imap other(imap.host, imap.port, kivo::kSecurityNone, 30, false);
    other.login(user.name, user.password);
    kivo::bench::RawImapReader queries(imap.host, imap.port, user.name, user.password);
    std::vector<double> kivoMs, floorMs, queryMs;
    {
        BareIdleReader floor(imap.host, imap.port, user.name, user.password);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int n = 1; n <= arrivals; ++n) {
            const std::string subject = "Arrival " + std::to_string(n);
            const Clock::time_point sent = Clock::now();
            const uint64_t uid = other.append("INBOX", kivo::test::shortMessage(subject), {});
            const Clock::time_point exists = floor.waitFor(static_cast<uint64_t>(n));
            Clock::time_point event;
            {
                std::unique_lock lock(mutex);
                if (!changed.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return announced.count(subject) > 0; })) {
                    std::fprintf(stderr, "arrival %d was not announced\n", n);
                    return 1;
                }
                event = announced[subject];
            }
            kivoMs.push_back(ms(sent, event));
            floorMs.push_back(ms(sent, exists));
            // What the inbox synchronisation itself asks, on a bare socket: the end of IDLE (a round trip,
            // as NOOP), the selection, the window's flags, the new head and the counters.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const Clock::time_point asked = Clock::now();
            queries.exchange("q1 NOOP");
            queries.exchange("q2 SELECT INBOX");
            queries.exchange("q3 FETCH 1:* (UID FLAGS)");
            queries.exchange("q4 UID FETCH " + std::to_string(uid) +
                             " (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE)");
            queries.exchange("q5 STATUS INBOX (MESSAGES UNSEEN)");
            queryMs.push_back(ms(asked, Clock::now()));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    const double worst = *std::max_element(kivoMs.begin(), kivoMs.end());
    const double floorWorst = *std::max_element(floorMs.begin(), floorMs.end());
    std::printf("APPEND to event over %d arrivals: watcher median %.2f ms, worst %.2f ms\n", arrivals,
                median(kivoMs), worst);
    std::printf("  floor (bare IDLE reader, EXISTS line): median %.2f ms, worst %.2f ms\n", median(floorMs),
                floorWorst);
    std::printf("  the inbox sync's queries on a bare socket: median %.2f ms\n", median(queryMs));
    std::printf("  watcher / (floor + queries): %.2fx\n",
                median(kivoMs) / (median(floorMs) + median(queryMs)));

    // Nothing happens from now on: the watcher waits in IDLE with the program's own timings (an INBOX
    // check every 60 s, a counter scan every 180 s).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double before = kivo::bench::processCpuMs();
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double used = kivo::bench::processCpuMs() - before;
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    std::printf("idle: %.1f ms of CPU over %.0f s, %.1f ms per hour (status %s)\n", used, seconds,
                used * 3600.0 / seconds, watcher.status().c_str());
    watcher.stop();
    return 0;
}
