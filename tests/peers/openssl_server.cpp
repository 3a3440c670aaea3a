/*
 * Keeps an `openssl s_server` child running for the object's lifetime. The constructor retries on
 * a fresh port up to five times, until the port answers and the child is still alive, and
 * otherwise throws with the server's output.
 */
#include "tests/peers/openssl_server.h"

#include <stdexcept>

#include "tests/support/loopback.h"
#include "tests/support/read_file.h"

namespace kivo::test {

OpenSslServer::OpenSslServer(const TestCa::Leaf& leaf, const std::vector<std::string>& extraArgs) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        std::vector<std::string> argv = {
            "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_),
            "-cert",   leaf.cert,  "-key",    leaf.key,
            "-www",    "-quiet"};
        // -cert loads just the first certificate of its file, so intermediates must be passed
        // separately; equal paths mean there is no separate chain to send.
        if (leaf.chain != leaf.cert) argv.insert(argv.end(), {"-cert_chain", leaf.chain});
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        process_ = std::make_unique<ChildProcess>(argv, dir_.file("output.log"));
        if (waitForPort(port_, 10000) && process_->running()) return;
        process_->stop();
    }
    throw std::runtime_error("openssl s_server did not start: " + readFile(dir_.file("output.log")));
}

OpenSslServer::~OpenSslServer() {
    if (process_) process_->stop();
}

}  // namespace kivo::test
