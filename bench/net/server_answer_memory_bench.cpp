// The peak memory of one hostile answer of a Kivo server: a flat array of zeros (one value in every two
// bytes, the most tree a JSON text can make of its size) of the given size in MiB, served on loopback and
// read by the server API call. The client runs in a process of its own, forked before the answer is made,
// so its peak holds only what the call kept.
//
//   build/release/bench/net/server_answer_memory_bench [MiB ...]          (1 2 5 and 20 by default)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/forked_client.h"
#include "bench/support/timing.h"
#include "net/server_link.h"
#include "tests/servers/scripted_peer.h"

namespace {

namespace peer = kivo::test::peer;

// Asks once and says what became of the answer, and what the asking cost.
int runClient(int port) {
    const kivo::ServerLink link{"http://127.0.0.1:" + std::to_string(port) + "/kivo",
                                "kdk_0123456789abcdef0123456789abcdef"};
    const double before = kivo::bench::peakMemoryMiB();
    const auto start = kivo::bench::Clock::now();
    std::string outcome;
    try {
        outcome =
            "taken, " + std::to_string(link.call("devlog", kivo::Json::object(), 120).size()) + " values";
    } catch (const std::exception& e) {
        outcome = std::string("refused: ") + e.what();
    }
    std::printf("  %s; wall %.0f ms, peak memory %.1f MiB (%.1f MiB before the call)\n", outcome.c_str(),
                kivo::bench::msSince(start), kivo::bench::peakMemoryMiB(), before);
    return 0;
}

int measure(size_t mib) {
    // Sent 64 KiB at a time: [0,0,...,0,0]
    constexpr size_t kZerosAPiece = 32768;
    const size_t zeros = (mib << 20) / 2 / kZerosAPiece * kZerosAPiece + 1;
    std::printf("flat array of %zu zeros, %zu MiB\n", zeros, mib);
    return kivo::bench::runForkedClient(runClient, [zeros](const auto& start) {
        std::string piece;
        for (size_t i = 0; i < kZerosAPiece; ++i) piece += "0,";
        kivo::test::ScriptedPeer server({peer::readUntil("\r\n\r\n{}"),
                                         peer::send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                    "Content-Length: " +
                                                    std::to_string(zeros * 2 + 1) + "\r\n\r\n["),
                                         peer::sendRepeated(piece, zeros / kZerosAPiece), peer::send("0]"),
                                         peer::close()});
        start(server.port());
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {1, 2, 5, 20};
    int failures = 0;
    for (size_t mib : sizes) failures += measure(mib) != 0;
    return failures ? 1 : 0;
}
