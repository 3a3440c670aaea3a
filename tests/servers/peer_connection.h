#pragma once
// One accepted connection of a test server of ours: plain or TLS (with a TestCa leaf) over a non-blocking
// socket. Every wait runs in short ticks that watch the server's stop flag and gives up after the step
// limit, so no test server can hang a test or its own destructor.

#include <atomic>
#include <chrono>
#include <string>

#include "tests/support/test_ca.h"

struct ssl_st;
struct ssl_ctx_st;

namespace kivo::test {

// Thrown by PeerConnection when the server is stopping, the client went, or a wait ran out of time.
struct PeerGone {};

class PeerConnection {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kStepLimit = std::chrono::seconds(10);
    // The tick of every wait: how soon a stop request is seen.
    static constexpr int kTickMs = 50;

    // Takes over the socket.
    PeerConnection(int sock, const std::atomic<bool>& stop);
    ~PeerConnection();
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    // The server side of a TLS handshake with the leaf's chain and key.
    void startTls(const TestCa::Leaf& leaf);
    void send(const std::string& bytes);
    // Appends what arrives next (waiting for it, at most until `until`) to `into`.
    void readSome(std::string& into, Clock::time_point until);
    // Waits `ms`, watching the stop flag.
    void pause(int ms);
    // Orderly close of the sending side (TLS close_notify first).
    void close();
    // Abortive close: the client sees a reset.
    void reset();

private:
    void retryOrGive(int sslError, Clock::time_point until);
    void wait(short events, Clock::time_point until);

    int sock_;
    const std::atomic<bool>& stop_;
    ssl_ctx_st* ctx_ = nullptr;
    ssl_st* ssl_ = nullptr;
};

}  // namespace kivo::test
