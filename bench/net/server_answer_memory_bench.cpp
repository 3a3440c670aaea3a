// The peak memory of one hostile answer of a Kivo server: a flat array of zeros (one value in every two
// bytes, the most tree a JSON text can make of its size) of the given size in MiB, served on loopback and
// read by the server API call. The client runs in a process of its own, forked before the answer is made,
// so its peak holds only what the call kept.
//
//   build/release/bench/net/server_answer_memory_bench [MiB ...]          (1 2 5 and 20 by default)

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/timing.h"
#include "net/server_link.h"
#include "tests/servers/scripted_peer.h"

namespace {

namespace peer = kivo::test::peer;
using kivo::bench::Clock;
using kivo::bench::msSince;

int runClient(int portPipe) {
    int port = 0;
    if (read(portPipe, &port, sizeof port) != sizeof port) return 2;
    const double before = kivo::bench::peakMemoryMiB();
    const kivo::ServerLink link{"http://127.0.0.1:" + std::to_string(port) + "/kivo",
                                "kdk_0123456789abcdef0123456789abcdef"};
    const auto start = Clock::now();
    std::string outcome;
    try {
        outcome =
            "taken, " + std::to_string(link.call("devlog", kivo::Json::object(), 120).size()) + " values";
    } catch (const std::exception& e) {
        outcome = std::string("refused: ") + e.what();
    }
    std::printf("  %s; wall %.0f ms, peak memory %.1f MiB (%.1f MiB before the call)\n", outcome.c_str(),
                msSince(start), kivo::bench::peakMemoryMiB(), before);
    return 0;
}

int measure(size_t mib) {
    const size_t zeros = (mib << 20) / 2;
    std::printf("flat array of %zu zeros, %zu MiB\n", zeros, mib);
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) return 2;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[1]);
        std::exit(runClient(fds[0]));
    }
    close(fds[0]);
    kivo::test::ScriptedPeer server({peer::readUntil("\r\n\r\n{}"),
                                     peer::send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                "Content-Length: " +
                                                std::to_string(zeros * 2 + 1) + "\r\n\r\n["),
                                     peer::sendRepeated("0,", zeros - 1), peer::send("0]"), peer::close()});
    const int port = server.port();
    if (write(fds[1], &port, sizeof port) != sizeof port) return 2;
    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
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
