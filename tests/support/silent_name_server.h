#pragma once
// A child process whose name lookups go to a name server that never answers, for tests of what a
// caller does while getaddrinfo hangs. The child gets network and mount namespaces of its own: loopback
// up, a UDP socket on 127.0.0.1:53 that reads nothing, and a resolv.conf naming it bound over the
// system's. Nothing of the machine changes, and nothing the child does is seen outside it.

#include <functional>
#include <optional>
#include <string>

namespace kivo::test {

// Runs `body` in such a child and returns what it returned. Returns nothing, with `why` set, where the
// machine allows no namespaces (not root) or the child did not finish within timeoutMs (it is killed).
std::optional<std::string> runWithSilentNameServer(const std::function<std::string()>& body, int timeoutMs,
                                                   std::string& why);

}  // namespace kivo::test
