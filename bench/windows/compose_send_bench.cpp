// Sending a message with a 20 MiB attachment from a compose window through the local Postfix (implicit TLS,
// signed in through Dovecot), from Send to the window hearing that the server took it, beside the floor:
// building the same message and sending it with the SMTP client alone. Rounds are taken in turn; prints
// the medians and the median of the per-round ratios (goal: at most 1.2), and the longest turn of the UI
// thread's loop while the window sent, Send itself included (goal: at most 16 ms).
//
//   build/release/bench/windows/compose_send_bench [rounds]
//
// Between rounds the bench waits until Postfix has delivered the message into Dovecot, so that delivery
// does not overlap the next send.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/support/timing.h"
#include "bench/support/window_rounds.h"
#include "net/mime_writer.h"
#include "net/smtp.h"
#include "platform/ui_thread.h"
#include "tests/peers/maildir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/windows/compose/compose_fixture.h"
#include "ui/wide_text.h"

using namespace kivo;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

// Waits (at most a minute) for the message to be in the inbox, then removes it.
void awaitDelivery(const test::MailPeers& peers, const test::MailUser& user) {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (test::maildirFiles(peers, user).empty()) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "the message was not delivered\n");
            std::exit(1);
        }
        usleep(20000);
    }
    for (const auto& file : test::maildirFiles(peers, user)) unlink(file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::MailPeers peers;
    test::TestCa::get().trust();
    const test::MailUser& alice = test::MailPeers::alice();
    const test::MailUser& bob = test::MailPeers::bob();
    const auto endpoint = peers.submissions();
    for (const auto& file : test::maildirFiles(peers, bob)) unlink(file.c_str());

    test::TempDir dir("kivo-compose-bench");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    Store store(dir.file("kivo.sqlite"));
    test::TestComposeHost host(store);
    Account account = test::mailboxOf(peers, alice, "Alice");
    account.smtpHost = endpoint.host;
    account.smtpPort = endpoint.port;
    account.smtpSecurity = kSecuritySsl;
    account.id = store.saveAccount(account);
    host.shown.push_back(account.id);

    std::string data(20 * 1024 * 1024, '\0');
    std::mt19937_64 random(42);
    for (auto& c : data) c = static_cast<char>(random());
    const OutgoingAttachment attachment{"report.bin", "application/octet-stream", data};
    const std::string text = "The report is attached.\n";

    bench::WindowRounds results;
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms both up and is not counted
        // The floor: the same message built and sent with the client alone.
        auto start = Clock::now();
        {
            OutgoingMessage m;
            m.fromName = "Alice";
            m.fromEmail = alice.address;
            m.to = {{"", bob.address}};
            m.subject = "20 MiB";
            m.text = text;
            m.attachments = {attachment};
            const BuiltMessage built = buildMessage(m);
            Smtp smtp(endpoint.host, endpoint.port, kSecuritySsl, 60, false);
            smtp.login(alice.name, alice.password);
            smtp.send(alice.address, {bob.address}, built.raw);
        }
        const double floorMs = msSince(start);
        awaitDelivery(peers, bob);

        // The window: written, then Send; the loop turns as it would while the user waits.
        ComposeInit init;
        init.accountId = account.id;
        auto w = std::make_unique<ComposeWindow>(host, host, init);
        createHeadlessWindow(w.get(), 900, 780, 96);
        w->canvas.useImage(900, 780, 96);
        w->begin(0);
        w->toField.text = toWide(bob.address);
        w->subjectField.text = u"20 MiB";
        w->bodyArea.setText(u"The report is attached.");
        w->attachments = {attachment};
        host.sent.clear();
        // Send itself, run on the UI thread, is the first turn of the loop.
        bench::LongestTurn turn;
        start = Clock::now();
        turn.time([&] { w->send(); }, 0);
        // A turn is a millisecond of the loop (it waits when nothing is ready); that millisecond is not a
        // stall.
        while (host.sent.empty() && !w->statusIsError) turn.time([] { pumpUi(1); }, 1);
        const double windowMs = msSince(start);
        if (w->statusIsError) {
            std::fprintf(stderr, "not sent: %s\n", toUtf8(w->status).c_str());
            return 1;
        }
        awaitDelivery(peers, bob);
        w.reset();
        if (round == 0) continue;
        results.add(windowMs, floorMs, turn);
        std::printf(
            "  round %d: window %.1f ms, floor %.1f ms, longest turn %.2f ms (%.2f ms of processor time)\n",
            round, windowMs, floorMs, turn.wallMs, turn.cpuMs);
    }
    std::printf("A message with a 20 MiB attachment to local Postfix over implicit TLS, median of %d\n",
                rounds);
    std::printf("  compose window, Send to sent : %8.1f ms\n", median(results.window));
    std::printf("  build + SMTP client (floor)  : %8.1f ms\n", median(results.floor));
    results.printRatioAndTurns("<= 1.20", "<= 16");
    return 0;
}
