// Fetching the list rows of a 10,000-message folder from the local Dovecot, side by side:
//   kivo     - the list-row items fetched and every row read (subject, addresses, flags, size, attachment
//              mark): with Imap::fetchEach as each message arrives, and with Imap::fetch from the whole
//              answer (then freed);
//   imaplib  - the same UID FETCH through Python's imaplib (a peer client);
//   raw      - the same command on a bare socket, only counting bytes up to the tagged OK (the floor).
// Two shapes: one UID FETCH 1:* for the whole folder, and UID FETCH in chunks of 100 UIDs, as the folder
// synchronisation fetches new heads. Each contestant runs on its own signed-in connection with the folder
// selected; the median of the runs counts.
//
//   build/release/bench/net/imap_fetch_bench [runs [messages]]     (as root: it starts Dovecot)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/raw_imap_reader.h"
#include "bench/support/timing.h"
#include "core/text.h"
#include "format/encoded_words.h"
#include "net/imap.h"
#include "net/imap_envelope.h"
#include "tests/peers/mail_peers.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"

namespace {

using kivo::bench::Clock;
using kivo::bench::median;
using kivo::bench::msSince;

using kivo::test::MailPeers;
using kivo::test::MailUser;

const std::string kItems = "(UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE)";
const std::string kFolder = "Bench";

std::string fixture(const std::string& name) {
    return kivo::test::readFile(std::string(KIVO_FIXTURES) + "/mail/messages/" + name);
}

// Varied messages from the fixtures: own subjects and senders, a third with an attachment.
void fillFolder(kivo::Imap& imap, int count) {
    const std::string sources[] = {fixture("plain.eml"), fixture("attachment.eml"),
                                   fixture("alternative.eml")};
    imap.createFolder(kFolder);
    for (int i = 0; i < count; ++i) {
        std::string raw = sources[i % 3];
        raw = kivo::replaceAll(raw, "Subject: ", "Subject: [" + std::to_string(i) + "] ");
        raw = kivo::replaceAll(
            raw, "From: ",
            "From: Sender " + std::to_string(i % 97) + " <s" + std::to_string(i % 97) + "@example.org>, ");
        imap.append(kFolder, raw,
                    i % 4 == 0 ? std::vector<std::string>{"\\Seen"} : std::vector<std::string>{});
    }
}

struct ListRow {
    uint64_t uid = 0;
    std::string subject;
    std::vector<kivo::Address> from, to;
    uint64_t size = 0;
    bool seen = false, flagged = false, attach = false;
};

ListRow readRow(uint64_t uid, const kivo::ImapItems& items) {
    auto at = [&items](const char* name) -> const kivo::ImapValue& {
        auto found = items.find(name);
        return found == items.end() ? kivo::ImapValue::none : found->second;
    };
    ListRow row;
    row.uid = uid;
    const kivo::ImapValue& envelope = at("ENVELOPE");
    row.subject = kivo::decodeHeader(envelope.at(1).text);
    row.from = kivo::envelopeAddresses(envelope.at(2));
    row.to = kivo::envelopeAddresses(envelope.at(5));
    row.size = kivo::toUint(at("RFC822.SIZE").text, 0);
    for (const kivo::ImapValue& flag : at("FLAGS").items) {
        if (kivo::iequals(flag.text, "\\Seen")) row.seen = true;
        if (kivo::iequals(flag.text, "\\Flagged")) row.flagged = true;
    }
    row.attach = at("BODYSTRUCTURE").hasAttachment();
    return row;
}

struct Timing {
    double each = 0;   // Imap::fetchEach, each row read as its message arrives
    double whole = 0;  // Imap::fetch, then the rows read from the whole answer and the answer freed
    double fetch = 0;  // of which Imap::fetch itself
};

// Fetches the sets one after the other both ways, reading every row.
Timing kivoFetch(kivo::Imap& imap, const std::vector<std::string>& sets, size_t& count) {
    Timing timing;
    auto start = Clock::now();
    std::vector<ListRow> rows;
    for (const std::string& set : sets) {
        imap.fetchEach(set, kItems, true, [&rows](uint64_t uid, kivo::ImapItems&& items) {
            rows.push_back(readRow(uid, items));
        });
    }
    rows = {};
    timing.each = msSince(start);

    start = Clock::now();
    for (const std::string& set : sets) {
        const auto fetchStart = Clock::now();
        auto messages = imap.fetch(set, kItems, true);
        timing.fetch += msSince(fetchStart);
        for (const auto& [uid, items] : messages) rows.push_back(readRow(uid, items));
    }
    count = rows.size();
    rows = {};
    timing.whole = msSince(start);
    return timing;
}

// Python's imaplib runs the same commands `runs` times (after one warm-up) and prints each time in ms.
std::vector<double> imaplibTimes(const MailPeers& peers, const MailUser& user,
                                 const std::vector<std::string>& sets, int runs) {
    static constexpr const char* kImaplib = R"(
import imaplib, sys, time
port, user, password, folder, sets, runs, items = sys.argv[1:]
M = imaplib.IMAP4('127.0.0.1', int(port))
M.login(user, password)
M.select(folder)
for _ in range(int(runs) + 1):
    t = time.perf_counter()
    for s in sets.split():
        typ, data = M.uid('FETCH', s, items)
        assert typ == 'OK'
    print((time.perf_counter() - t) * 1000)
M.logout()
)";
    std::istringstream out(kivo::test::runProgramChecked(
        {"python3", "-c", kImaplib, std::to_string(peers.imap().port), user.name, user.password, kFolder,
         kivo::join(sets, " "), std::to_string(runs), kItems},
        600000));
    std::vector<double> times;
    for (double ms = 0; out >> ms;) times.push_back(ms);
    times.erase(times.begin());  // the warm-up
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    // The fixture's Dovecot writes without fsync: the folder fills in a minute.
    MailPeers peers(kivo::test::MailPeersOptions{.postfix = false});
    const MailUser user = peers.addUser();

    auto start = Clock::now();
    auto imap =
        std::make_unique<kivo::Imap>(peers.imap().host, peers.imap().port, kivo::kSecurityNone, 60, false);
    imap->login(user.name, user.password);
    fillFolder(*imap, count);
    imap->select(kFolder, false, true);
    std::printf("folder of %llu messages made in %.1f s\n", static_cast<unsigned long long>(imap->exists),
                msSince(start) / 1000);
    kivo::bench::RawImapReader raw(peers.imap().host, peers.imap().port, user.name, user.password);
    raw.exchange("b SELECT " + kFolder);

    std::vector<std::string> chunks;
    for (int first = 1; first <= count; first += 100) {
        chunks.push_back(std::to_string(first) + ":" + std::to_string(std::min(count, first + 99)));
    }
    const std::pair<const char*, std::vector<std::string>> shapes[] = {
        {"one UID FETCH 1:*", {"1:*"}},
        {"UID FETCH in chunks of 100 UIDs", chunks},
    };
    std::printf("items %s, median of %d runs\n", kItems.c_str(), runs);
    for (const auto& [shape, sets] : shapes) {
        std::vector<double> eachMs, wholeMs, fetchMs, rawMs;
        size_t rows = 0, bytes = 0;
        for (int i = 0; i <= runs; ++i) {  // run 0 warms Dovecot's cache and is not counted
            const Timing timing = kivoFetch(*imap, sets, rows);
            start = Clock::now();
            bytes = 0;
            for (const std::string& set : sets) bytes += raw.exchange("c UID FETCH " + set + " " + kItems);
            if (i == 0) continue;
            rawMs.push_back(msSince(start));
            eachMs.push_back(timing.each);
            wholeMs.push_back(timing.whole);
            fetchMs.push_back(timing.fetch);
        }
        const double e = median(eachMs), w = median(wholeMs), f = median(fetchMs), r = median(rawMs);
        const double p = median(imaplibTimes(peers, user, sets, runs));
        std::printf("%s: %zu rows, %zu bytes\n", shape, rows, bytes);
        std::printf("  %-50s %8.1f ms  %5.2fx raw\n", "kivo: fetchEach, each row read as it arrives", e,
                    e / r);
        std::printf("  %-50s %8.1f ms  %5.2fx raw\n", "kivo: fetch, then rows read, the answer freed", w,
                    w / r);
        std::printf("  %-50s %8.1f ms  %5.2fx raw\n", "  of which Imap::fetch", f, f / r);
        std::printf("  %-50s %8.1f ms  %5.2fx raw\n", "Python imaplib: the same UID FETCH", p, p / r);
        std::printf("  %-50s %8.1f ms  %5.2fx raw\n", "raw reader: count bytes to the tagged OK", r, 1.0);
    }
    return 0;
}
