// A server that answers a FETCH of one message with a million rows nobody asked for (each its own UID):
// the time the client takes to read the answer to its end and the peak memory of its process. The client
// runs in a process of its own, forked before the server's answer is made, so its peak holds only what
// the client kept.
//
//   build/release/bench/net/imap_unasked_fetch_bench [rows]          (1,000,000 by default)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/forked_client.h"
#include "bench/support/timing.h"
#include "net/imap.h"
#include "tests/servers/scripted_peer.h"

namespace {

namespace peer = kivo::test::peer;
using kivo::bench::Clock;
using kivo::bench::msSince;

// The client's side: connects, asks for UID 4000000000 alone and reads whatever comes.
int runClient(int port) {
    const double before = kivo::bench::peakMemoryMiB();
    kivo::Imap imap("127.0.0.1", port, kivo::kSecurityNone, 120, false);
    const double cpuStart = kivo::bench::threadCpuMs();
    const auto start = Clock::now();
    size_t kept = 0;
    try {
        kept = imap.fetch("4000000000", "(UID FLAGS)", true).size();
    } catch (const std::exception& e) {
        std::printf("fetch failed: %s\n", e.what());
    }
    const double wall = msSince(start), cpu = kivo::bench::threadCpuMs() - cpuStart;
    std::printf("rows kept %zu, wall %.0f ms, client cpu %.0f ms, peak memory %.1f MiB (%.1f MiB before)\n",
                kept, wall, cpu, kivo::bench::peakMemoryMiB(), before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    return kivo::bench::runForkedClient(runClient, [rows](const auto& start) {
        // Sent in pieces of a thousand rows, each within the peer's time limit for one step however slowly
        // the client reads.
        std::vector<kivo::test::PeerStep> script = {
            peer::send("* OK ready\r\n"), peer::readUntil("A0001 CAPABILITY\r\n"),
            peer::send("* CAPABILITY IMAP4rev1\r\nA0001 OK\r\n"), peer::readUntil("A0002 ")};
        size_t bytes = 0;
        for (size_t first = 1; first <= rows; first += 1000) {
            std::string piece;
            for (size_t i = first; i < first + 1000 && i <= rows; ++i)
                piece += "* " + std::to_string(i) + " FETCH (UID " + std::to_string(i) +
                         " FLAGS (\\Seen \\Flagged))\r\n";
            bytes += piece.size();
            script.push_back(peer::send(std::move(piece)));
        }
        script.push_back(peer::send("A0002 OK done\r\n"));
        script.push_back(peer::readUntil("LOGOUT\r\n"));
        std::printf("%zu unasked FETCH rows, %.1f MiB of answer\n", rows, double(bytes) / (1 << 20));
        std::fflush(stdout);
        kivo::test::ScriptedPeer server(std::move(script));
        start(server.port());
    });
}
