#pragma once
// A loopback TCP server of our own that plays a script of bytes, reads and pauses to each connection it
// accepts, for the hostile answers a real server won't give: a line without end, a silent peer, a reset
// in the middle of a request, a framing no server we run produces. It speaks TLS (with a TestCa leaf)
// from the first byte or after a startTls step. Everything runs on one thread of its own; every wait in
// it is bounded, and the destructor stops it within a fraction of a second.
//
//   ScriptedPeer peer({peer::readUntil("\r\n\r\n"), peer::send("HTTP/1.1 200 OK\r\n\r\nhi"), peer::close()});
//   ... connect to 127.0.0.1:peer.port() ...
//   EXPECT_THAT(peer.received(), StartsWith("GET / HTTP/1.1\r\n"));

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_ca.h"

namespace kivo::test {

struct PeerStep {
    enum Kind { Send, SendRepeated, Pause, ReadUntil, ReadBytes, StartTls, Close, Reset } kind;
    std::string bytes;  // Send, SendRepeated: what to send; ReadUntil: the marker
    size_t count = 0;   // SendRepeated: how many times; ReadBytes: how many bytes
    int ms = 0;         // Pause
};

namespace peer {
PeerStep send(std::string bytes);
// Sends `bytes` `times` times over, without ever holding more than one copy; stops when the client goes.
PeerStep sendRepeated(std::string bytes, size_t times);
PeerStep pause(int ms);
// Reads until the received bytes of this connection contain marker (at most 10 s).
PeerStep readUntil(std::string marker);
PeerStep readBytes(size_t n);
// Server side of a TLS handshake on the connection (needs a leaf).
PeerStep startTls();
// Orderly close (TLS close_notify first when TLS is on).
PeerStep close();
// Abortive close: the client sees a reset.
PeerStep reset();
}  // namespace peer

class ScriptedPeer {
public:
    // `leaf` is needed for TLS; with tlsFromStart the handshake runs before the first step.
    explicit ScriptedPeer(std::vector<PeerStep> script, const TestCa::Leaf* leaf = nullptr,
                          bool tlsFromStart = false);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return port_; }
    // Everything read from clients so far.
    std::string received() const;
    // Waits at most timeoutMs for the script to have run to its end once; true when it has.
    bool waitDone(int timeoutMs) const;
    // Waits at most timeoutMs for a client to have connected; true when one has.
    bool waitAccepted(int timeoutMs) const;

private:
    void serve();
    void play(int sock);

    std::vector<PeerStep> script_;
    const TestCa::Leaf* leaf_;
    bool tlsFromStart_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> plays_{0};
    std::atomic<int> accepts_{0};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

}  // namespace kivo::test
