#pragma once
// Loopback ports for the servers tests start. Every test server listens on 127.0.0.1 only.

#include <cstddef>
#include <vector>

namespace kivo::test {

// A TCP port on 127.0.0.1 that nothing listens on right now (the system picks it). Another process may
// take it before the caller binds it: fixtures that start programs retry with a fresh port.
int freeLoopbackPort();

// `count` distinct ports that nothing uses on any address, below the kernel's ephemeral range: no
// outgoing connection and no server that binds port 0 (the tests' own) can take one before the fixture's
// daemon binds it, as can happen with freeLoopbackPort.
std::vector<int> freeFixedPorts(size_t count);

// Waits until something accepts TCP connections on host:port (an IPv4 loopback address); false after
// timeoutMs.
bool waitForPort(int port, int timeoutMs, const char* host = "127.0.0.1");

// A listening socket on 127.0.0.1 (port 0: any free port) with the given backlog; returns the descriptor.
int listenLoopback(int port, int backlog);
// The port a bound socket listens on.
int boundPort(int sock);

}  // namespace kivo::test
