/*
 * Opens, finds and probes IPv4 TCP ports for test servers. listenLoopback makes the listening
 * socket and boundPort reads back its number, which is needed when port 0 let the system choose;
 * freeLoopbackPort joins the two and gives the port back. freeFixedPorts instead draws random
 * ports and holds them all until it has enough. In both cases the port is free again on return, so
 * the caller still has to bind it. waitForPort is for afterwards, when a started server has to be
 * ready.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tests/support/wait_until.h"

namespace kivo::test {

int listenLoopback(int port, int backlog) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) throw std::runtime_error("socket() failed");
    // Lets a server bind a port again while old connections on it are still in their closing wait.
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, backlog) != 0) {
        ::close(s);
        throw std::runtime_error("can't listen on 127.0.0.1:" + std::to_string(port));
    }
    return s;
}

int boundPort(int sock) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    // The address holds the port in network byte order, so it is turned back before use.
    return ntohs(a.sin_port);
}

int freeLoopbackPort() {
    int s = listenLoopback(0, 1);
    int port = boundPort(s);
    ::close(s);
    return port;
}

std::vector<int> freeFixedPorts(size_t count) {
    int low = 20000, high = 32767;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) {
        int first = 0;
        // The kernel's range starts at first, so the highest usable port is one less: a start of
        // 32768 gives 32767.
        if (range >> first && first > low + 1000) high = first - 1;
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(low, high);
    // All bound at once, so none comes twice.
    std::vector<int> ports, sockets;
    for (int tries = 0; ports.size() < count && tries < 1000; ++tries) {
        const int port = pick(random);
        if (std::find(ports.begin(), ports.end(), port) != ports.end()) continue;
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) break;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_ANY);  // free on every address at once
        // A port in use simply fails to bind and the next draw follows. The socket never listens;
        // being bound is enough to hold the port.
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            ports.push_back(port);
            sockets.push_back(s);
        } else {
            ::close(s);
        }
    }
    // Closed before the count is checked, so the descriptors are also released when too few ports
    // were found.
    for (int s : sockets) ::close(s);
    if (ports.size() < count) throw std::runtime_error("no free ports below the ephemeral range");
    return ports;
}

bool waitForPort(int port, int timeoutMs, const char* host) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    // Only a dotted address is accepted; a name such as "localhost" returns false at once, without
    // waiting.
    if (::inet_pton(AF_INET, host, &a.sin_addr) != 1) return false;
    return waitUntil(
        timeoutMs,
        [&] {
            // A fresh socket for each try, since one whose connect has failed cannot be relied on
            // for another.
            int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(s);
            return up;
        },
        20);
}

}  // namespace kivo::test
