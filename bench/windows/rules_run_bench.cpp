// "Run on inbox now" with 20 rules over a 10,000-message inbox on the local Dovecot, from the button to the
// window showing the result, beside the floor: the same UID SEARCH, UID STORE and UID MOVE commands sent by
// a bare IMAP client on an inbox of the same mail, the two taking turns at going first. Each round fills two
// fresh inboxes (one for each side, the inbox already synchronised on the window's side, as it is when a user
// presses the button). Prints the medians and the median of the per-round ratios (goal: at most 1.3), and the
// longest turn of the UI thread's loop while the run went on, the press itself included (goal: under 16 ms).
//
//   build/release/bench/windows/rules_run_bench [rounds [messages]]     (as root: it starts Dovecot)

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench/support/raw_imap_reader.h"
#include "bench/support/timing.h"
#include "bench/support/window_rounds.h"
#include "core/text.h"
#include "net/imap.h"
#include "net/imap_seqset.h"
#include "platform/ui_thread.h"
#include "sync/session.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/rules/rules_fixture.h"

using namespace kivo;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

constexpr int kRules = 20;
constexpr int kFolders = 5;

// Rule k looks for the sender "s<k>@" (one in 97 of the numbered messages each), files its mail in one of
// five folders, and every fourth rule also marks it read.
std::string ruleValue(int k) {
    return "<s" + std::to_string(k) + "@";
}
std::string ruleFolder(int k) {
    return "Sorted" + std::to_string(k % kFolders);
}
bool ruleMarksRead(int k) {
    return k % 4 == 0;
}

// A fresh user whose inbox holds `count` numbered messages, and the rules' folders.
test::MailUser filledUser(test::MailPeers& peers, int count) {
    const test::MailUser user = peers.addUser();
    Imap other(peers.imap().host, peers.imap().port, kSecurityNone, 120, false);
    other.login(user.name, user.password);
    for (int f = 0; f < kFolders; ++f) other.createFolder(ruleFolder(f));
    test::appendNumbered(other, "INBOX", count);
    return user;
}

// The UIDs of an untagged SEARCH answer.
std::vector<uint64_t> searchUids(const std::string& answer) {
    std::vector<uint64_t> uids;
    const size_t at = answer.find("* SEARCH");
    if (at == std::string::npos) return uids;
    const size_t end = answer.find("\r\n", at);
    for (const std::string& word : split(answer.substr(at + 8, end - at - 8), ' ')) {
        uint64_t uid = 0;
        if (parseUint(word, uid) && uid != 0) uids.push_back(uid);
    }
    return uids;
}

// The floor: the commands of a run, on a bare socket.
int floorRun(bench::RawImapReader& reader) {
    reader.exchange("a SELECT INBOX");
    std::set<uint64_t> taken;
    int matched = 0;
    for (int k = 0; k < kRules; ++k) {
        std::string answer;
        reader.exchange("s UID SEARCH FROM \"" + ruleValue(k) + "\"", &answer);
        std::vector<uint64_t> hits;
        for (uint64_t uid : searchUids(answer))
            if (!taken.contains(uid)) hits.push_back(uid);
        if (hits.empty()) continue;
        const std::string set = uidSet(hits);
        if (ruleMarksRead(k)) reader.exchange("t UID STORE " + set + " +FLAGS.SILENT (\\Seen)");
        reader.exchange("m UID MOVE " + set + " " + ruleFolder(k));
        taken.insert(hits.begin(), hits.end());
        matched += static_cast<int>(hits.size());
    }
    return matched;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(100, std::atoi(argv[2])) : 10000;
    test::TempDir dir("kivo-rules-bench");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    test::MailPeers peers(test::MailPeersOptions{.postfix = false});

    bench::WindowRounds results;
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms both up and is not counted
        const test::MailUser kivoUser = filledUser(peers, count);
        const test::MailUser floorUser = filledUser(peers, count);

        // The floor; it goes first in odd rounds and last in even ones, so neither side always finds the
        // server's caches colder.
        bench::RawImapReader reader(peers.imap().host, peers.imap().port, floorUser.name, floorUser.password);
        int floorMatched = 0;
        double floorMs = 0;
        auto runFloor = [&] {
            const auto began = Clock::now();
            floorMatched = floorRun(reader);
            floorMs = msSince(began);
        };
        if (round % 2 == 1) runFloor();

        // The window, over a store whose inbox is already in step.
        Store store(dir.file("kivo-" + std::to_string(round) + ".sqlite"));
        test::TestRulesHost host(store);
        Account account = test::imapMailboxOf(kivoUser, peers.imap(), kSecurityNone);
        account.label = "Bench";
        account.id = store.saveAccount(account);
        host.shown.push_back(account.id);
        for (int k = 0; k < kRules; ++k) {
            Rule r;
            r.accountId = account.id;
            r.field = "from";
            r.value = ruleValue(k);
            r.folder = ruleFolder(k);
            r.markRead = ruleMarksRead(k);
            store.saveRule(r);
        }
        std::atomic<bool> synced{false};
        host.laneFor(account.id)
            .post(
                [&synced](Session& s) {
                    s.syncFolder("INBOX", 200, false);
                    synced = true;
                },
                {});
        pumpUi(120000, [&] { return synced.load(); });
        auto w = std::make_unique<RulesWindow>(host, host);
        createHeadlessWindow(w.get(), 1000, 660, 96);
        w->canvas.useImage(1000, 660, 96);
        w->begin();
        w->paint();

        // The press is the first turn of the loop, and a turn that only waited its millisecond for work is
        // not a stall.
        bench::LongestTurn turn;
        auto start = Clock::now();
        turn.time([&] { w->runNow(); }, 0);
        while (w->running) turn.time([] { pumpUi(1); }, 1);
        const double windowMs = msSince(start);
        if (round % 2 == 0) runFloor();
        if (w->statusIsError) {
            std::fprintf(stderr, "the run failed: %s\n", toUtf8(w->status).c_str());
            return 1;
        }
        const std::string shown = toUtf8(w->status);
        if (shown.rfind(std::to_string(floorMatched) + " messages matched", 0) != 0) {
            std::fprintf(stderr, "the window matched otherwise than the floor (%d): %s\n", floorMatched,
                         shown.c_str());
            return 1;
        }
        w.reset();
        if (round == 0) continue;
        results.add(windowMs, floorMs, turn);
        std::printf(
            "  round %d: window %.1f ms, floor %.1f ms (%d matched), longest turn %.2f ms (%.2f ms of "
            "processor time)\n",
            round, windowMs, floorMs, floorMatched, turn.wallMs, turn.cpuMs);
    }
    std::printf("%d rules over a %d-message inbox on local Dovecot, median of %d\n", kRules, count, rounds);
    std::printf("  rules window, Run to result  : %8.1f ms\n", median(results.window));
    std::printf("  bare IMAP client (floor)     : %8.1f ms\n", median(results.floor));
    results.printRatioAndTurns("<= 1.30", "< 16");
    return 0;
}
