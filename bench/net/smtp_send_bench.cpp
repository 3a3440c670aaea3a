// Sends one message with a 20 MiB attachment to the local Postfix (implicit TLS, signed in through
// Dovecot) with our client, and the same bytes with Python's smtplib, in the same run, rounds taken in
// turn; prints the median time of each and the median of the per-round ratios (goal: at most 1.1).
//
//   build/release/bench/net/smtp_send_bench [rounds]
//
// Each timing covers connecting, the TLS handshake, signing in, the transfer and QUIT. Between rounds the
// bench waits until Postfix has delivered the message into Dovecot, so that delivery does not overlap the
// next send.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/mime_writer.h"
#include "net/smtp.h"
#include "tests/peers/mail_peers.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

using namespace kivo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSmtplib = R"(
import smtplib, ssl, sys, time
host, port, ca, user, password, sender, recipient, path = sys.argv[1:]
data = open(path, "rb").read()
context = ssl.create_default_context(cafile=ca)
start = time.perf_counter()
s = smtplib.SMTP_SSL(host, int(port), context=context)
s.login(user, password)
s.sendmail(sender, [recipient], data)
s.quit()
print(time.perf_counter() - start)
)";

std::vector<std::string> inbox(const std::string& maildir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(maildir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(maildir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

// Waits (at most a minute) for the message to be in the inbox, then removes it.
void awaitDelivery(const std::string& maildir) {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (inbox(maildir).empty()) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "the message was not delivered\n");
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const auto& file : inbox(maildir)) unlink(file.c_str());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::MailPeers peers;
    setenv("SSL_CERT_FILE", peers.caFile().c_str(), 1);
    const test::MailUser& alice = test::MailPeers::alice();
    const test::MailUser& bob = test::MailPeers::bob();
    const auto endpoint = peers.submissions();
    const std::string maildir = peers.dir() + "/mail/" + bob.name + "/Maildir/new";

    OutgoingMessage m;
    m.fromName = "Alice";
    m.fromEmail = alice.address;
    m.to = {{"Bob", bob.address}};
    m.subject = "20 MiB";
    m.text = "The report is attached.\n";
    std::string data(20 * 1024 * 1024, '\0');
    std::mt19937_64 random(42);
    for (auto& c : data) c = static_cast<char>(random());
    m.attachments = {{"report.bin", "application/octet-stream", std::move(data)}};
    const std::string raw = buildMessage(m).raw;
    test::TempDir temp("kivo-smtp-bench");
    const std::string file = temp.write("message.eml", raw);

    std::vector<double> ours, python, ratios;
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms both up and is not counted
        auto start = Clock::now();
        {
            Smtp smtp(endpoint.host, endpoint.port, kSecuritySsl, 60, false);
            smtp.login(alice.name, alice.password);
            smtp.send(alice.address, {bob.address}, raw);
        }
        double oursSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        awaitDelivery(maildir);

        std::string out = test::runProgramChecked(
            {"python3", "-c", kSmtplib, endpoint.host, std::to_string(endpoint.port), peers.caFile(),
             alice.name, alice.password, alice.address, bob.address, file},
            120000);
        double pythonSeconds = std::strtod(out.c_str(), nullptr);
        awaitDelivery(maildir);
        if (round == 0) continue;
        ours.push_back(oursSeconds);
        python.push_back(pythonSeconds);
        ratios.push_back(oursSeconds / pythonSeconds);
        std::printf("  round %d: kivo %.3f s, smtplib %.3f s\n", round, oursSeconds, pythonSeconds);
    }
    const double mib = double(raw.size()) / (1024 * 1024);
    std::printf(
        "One message of %.1f MiB (20 MiB attachment) to local Postfix over implicit TLS, median of %d\n", mib,
        rounds);
    std::printf("  kivo Smtp       : %7.3f s  %7.1f MiB/s\n", median(ours), mib / median(ours));
    std::printf("  Python smtplib  : %7.3f s  %7.1f MiB/s\n", median(python), mib / median(python));
    std::printf("  ratio kivo/smtplib: %5.2f (goal <= 1.10)\n", median(ratios));
    return 0;
}
