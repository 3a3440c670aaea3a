// Reads a 200 MiB body over HTTPS from a local nginx with our client, and with curl from the same URL in
// the same run, and prints both throughputs and their ratio (goal: at least 0.8 of curl's).
//
//   build/release/bench/net/https_body_bench [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/http_client.h"
#include "tests/peers/nginx.h"
#include "tests/support/child_process.h"
#include "tests/support/test_ca.h"

using namespace kivo;
using Clock = std::chrono::steady_clock;

namespace {

template <typename F>
double bestSeconds(int rounds, F&& run) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    test::TestCa& ca = test::TestCa::get();
    ca.trust();
    test::Nginx nginx;
    nginx.makeSparseFile("body.bin", kHttpBodyLimit);
    const std::string url = nginx.url("/body.bin", true, "localhost");
    const double mib = double(kHttpBodyLimit) / (1024 * 1024);

    double ours = bestSeconds(rounds, [&] {
        HttpResponse r = httpRequest(url, "GET", "", {}, 30);
        if (r.body.size() != kHttpBodyLimit) {
            std::fprintf(stderr, "short body: %zu\n", r.body.size());
            std::exit(1);
        }
    });
    double curl = bestSeconds(rounds, [&] {
        test::runProgramChecked({"curl", "-sS", "--fail", "--cacert", ca.rootCert(), "-o", "/dev/null", url},
                                60000);
    });
    std::printf("200 MiB over HTTPS from local nginx, best of %d\n", rounds);
    std::printf("  kivo httpRequest: %7.3f s  %8.1f MiB/s\n", ours, mib / ours);
    std::printf("  curl            : %7.3f s  %8.1f MiB/s\n", curl, mib / curl);
    std::printf("  ratio kivo/curl : %7.2f (goal >= 0.80)\n", curl / ours);
    return 0;
}
