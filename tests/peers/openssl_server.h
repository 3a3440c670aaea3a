#pragma once
// `openssl s_server` as a TLS peer: serves one TestCa leaf on 127.0.0.1 on a free port and answers
// "GET / HTTP/1.0" with a status page (-www). Extra arguments restrict it, e.g. {"-tls1_3"}. It keeps
// accepting after a client gives up on the handshake, so one server serves many attempts. Stopped by the
// destructor.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

class OpenSslServer {
public:
    explicit OpenSslServer(const TestCa::Leaf& leaf, const std::vector<std::string>& extraArgs = {});
    ~OpenSslServer();
    int port() const { return port_; }

private:
    TempDir dir_{"kivo-s_server"};
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace kivo::test
