/*
 * Plays a fixed list of steps to every client that connects, on a thread of its own. serve() takes
 * one connection at a time and play() runs the script from its first step on it, so a second
 * client waits in the backlog until the first is done. Bytes from all connections gather in
 * received_ under the mutex, while the test follows progress through accepts_ and plays_.
 */
#include "tests/servers/scripted_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "tests/servers/peer_connection.h"
#include "tests/support/loopback.h"
#include "tests/support/wait_until.h"

namespace kivo::test {

namespace peer {
PeerStep send(std::string bytes) {
    return {PeerStep::Send, std::move(bytes)};
}
PeerStep sendRepeated(std::string bytes, size_t times) {
    return {PeerStep::SendRepeated, std::move(bytes), times};
}
// The braces fill kind, bytes, count and ms in that order, so the empty text and the 0 are there
// to reach ms.
PeerStep pause(int ms) {
    return {PeerStep::Pause, {}, 0, ms};
}
PeerStep readUntil(std::string marker) {
    return {PeerStep::ReadUntil, std::move(marker)};
}
// Shares the count field with sendRepeated(): there it means times, here bytes.
PeerStep readBytes(size_t n) {
    return {PeerStep::ReadBytes, {}, n};
}
PeerStep startTls() {
    return {PeerStep::StartTls, {}};
}
PeerStep close() {
    return {PeerStep::Close, {}};
}
PeerStep reset() {
    return {PeerStep::Reset, {}};
}
}  // namespace peer

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStepLimit = PeerConnection::kStepLimit;

}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<PeerStep> script, const TestCa::Leaf* leaf, bool tlsFromStart)
    : script_(std::move(script)), leaf_(leaf), tlsFromStart_(tlsFromStart) {
    // Needed for TLS above all: PeerConnection's plain send passes MSG_NOSIGNAL, but SSL_write has
    // no such flag. It holds for the whole process.
    std::signal(SIGPIPE, SIG_IGN);  // a client that goes while we write must not end the test program
    // Port 0 lets the system choose, and boundPort() reads the choice back. Listening starts
    // before the thread does, so a client may connect as soon as the constructor returns.
    listener_ = listenLoopback(0, 16);
    port_ = boundPort(listener_);
    thread_ = std::thread([this] { serve(); });
}

// The thread must end before the listener closes, since serve() still polls it; it sees stop_
// within a tick when idle.
ScriptedPeer::~ScriptedPeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string ScriptedPeer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// True once one connection's play is over, whether the script reached its end or the client went
// early.
bool ScriptedPeer::waitDone(int timeoutMs) const {
    return waitUntil(timeoutMs, [this] { return plays_ > 0; });
}

// True from the accept on, before any step or TLS handshake has run.
bool ScriptedPeer::waitAccepted(int timeoutMs) const {
    return waitUntil(timeoutMs, [this] { return accepts_ > 0; });
}

void ScriptedPeer::serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, PeerConnection::kTickMs) <= 0) continue;
        // PeerConnection relies on EAGAIN for its time limits, so the socket must be non-blocking,
        // which it would not inherit from the listener.
        int s = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s < 0) continue;
        ++accepts_;
        play(s);
        ++plays_;
    }
}

// The connection closes when `link` goes, so a script without a Close step still ends with the
// socket closed.
void ScriptedPeer::play(int sock) {
    PeerConnection link(sock, stop_);
    std::string seen;  // this connection's bytes
    // Takes only the bytes from `from` on, so each read enters received_ once.
    auto record = [&](size_t from) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(seen, from, std::string::npos);
    };
    try {
        if (tlsFromStart_ && leaf_) link.startTls(*leaf_);
        for (const PeerStep& step : script_) {
            switch (step.kind) {
                case PeerStep::Send:
                    link.send(step.bytes);
                    break;
                case PeerStep::SendRepeated:
                    // Each repeat has its own 10-second limit; the stop check keeps a long series
                    // from outliving the server.
                    for (size_t i = 0; i < step.count && !stop_; ++i) link.send(step.bytes);
                    break;
                case PeerStep::Pause:
                    link.pause(step.ms);
                    break;
                case PeerStep::ReadUntil: {
                    auto until = Clock::now() + kStepLimit;
                    // The search covers everything this connection has sent, so a marker that
                    // arrived with earlier bytes is met without reading.
                    while (seen.find(step.bytes) == std::string::npos) {
                        size_t from = seen.size();
                        link.readSome(seen, until);
                        record(from);
                    }
                    break;
                }
                case PeerStep::ReadBytes: {
                    auto until = Clock::now() + kStepLimit;
                    // Counts from what was already read: with 10 bytes seen, readBytes(5) ends
                    // once there are 15 or more.
                    size_t goal = seen.size() + step.count;
                    while (seen.size() < goal) {
                        size_t from = seen.size();
                        link.readSome(seen, until);
                        record(from);
                    }
                    break;
                }
                case PeerStep::StartTls:
                    if (!leaf_) throw std::logic_error("scripted peer: startTls needs a leaf");
                    link.startTls(*leaf_);
                    break;
                case PeerStep::Close:
                    link.close();
                    break;
                case PeerStep::Reset:
                    // The socket is gone after a reset, so the remaining steps are dropped.
                    link.reset();
                    return;
            }
        }
    } catch (const PeerGone&) {
    }
}

}  // namespace kivo::test
