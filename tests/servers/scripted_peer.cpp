#include "tests/servers/scripted_peer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "tests/support/loopback.h"

namespace kivo::test {

namespace peer {
PeerStep send(std::string bytes) {
    return {PeerStep::Send, std::move(bytes)};
}
PeerStep sendRepeated(std::string bytes, size_t times) {
    return {PeerStep::SendRepeated, std::move(bytes), times};
}
PeerStep pause(int ms) {
    return {PeerStep::Pause, {}, 0, ms};
}
PeerStep readUntil(std::string marker) {
    return {PeerStep::ReadUntil, std::move(marker)};
}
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
constexpr int kTickMs = 50;
constexpr auto kStepLimit = std::chrono::seconds(10);

struct Stopped {};  // the peer is being destroyed, the client went, or a step ran out of time

// One connection: plain or TLS over a non-blocking socket, every wait in ticks that watch the stop flag.
class Link {
public:
    Link(int sock, const std::atomic<bool>& stop) : sock_(sock), stop_(stop) {}
    ~Link() {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        if (sock_ >= 0) ::close(sock_);
    }

    void startTls(const TestCa::Leaf& leaf) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, leaf.chain.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, leaf.key.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("scripted peer: can't load the TLS leaf");
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, sock_);
        auto until = Clock::now() + kStepLimit;
        for (;;) {
            ERR_clear_error();
            int r = SSL_accept(ssl_);
            if (r == 1) return;
            retryOrStop(SSL_get_error(ssl_, r), until);
        }
    }

    void send(const std::string& bytes) {
        size_t off = 0;
        auto until = Clock::now() + kStepLimit;
        while (off < bytes.size()) {
            if (ssl_) {
                ERR_clear_error();
                int n = SSL_write(ssl_, bytes.data() + off, int(bytes.size() - off));
                if (n > 0)
                    off += size_t(n);
                else
                    retryOrStop(SSL_get_error(ssl_, n), until);
            } else {
                ssize_t n = ::send(sock_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
                if (n > 0)
                    off += size_t(n);
                else if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    wait(POLLOUT, until);
                else
                    throw Stopped{};
            }
        }
    }

    // Reads what is there (waiting until something comes); appends to `into`.
    void readSome(std::string& into, Clock::time_point until) {
        char buf[16384];
        for (;;) {
            if (ssl_) {
                ERR_clear_error();
                int n = SSL_read(ssl_, buf, sizeof buf);
                if (n > 0) return into.append(buf, size_t(n)), void();
                retryOrStop(SSL_get_error(ssl_, n), until);
            } else {
                ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
                if (n > 0) return into.append(buf, size_t(n)), void();
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    wait(POLLIN, until);
                else
                    throw Stopped{};
            }
        }
    }

    void close() {
        if (ssl_) SSL_shutdown(ssl_);
        ::shutdown(sock_, SHUT_WR);
    }

    void reset() {
        linger l{1, 0};
        ::setsockopt(sock_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(sock_);
        sock_ = -1;
    }

    void pause(int ms) {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!stop_ && Clock::now() < until) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            ::poll(nullptr, 0, int(std::min<long long>(left, kTickMs)));
        }
        if (stop_) throw Stopped{};
    }

private:
    void retryOrStop(int sslError, Clock::time_point until) {
        if (sslError == SSL_ERROR_WANT_READ) return wait(POLLIN, until);
        if (sslError == SSL_ERROR_WANT_WRITE) return wait(POLLOUT, until);
        throw Stopped{};
    }

    void wait(short events, Clock::time_point until) {
        pollfd p{sock_, events, 0};
        while (!stop_ && Clock::now() < until) {
            if (::poll(&p, 1, kTickMs) > 0) return;
        }
        throw Stopped{};
    }

    int sock_;
    const std::atomic<bool>& stop_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<PeerStep> script, const TestCa::Leaf* leaf, bool tlsFromStart)
    : script_(std::move(script)), leaf_(leaf), tlsFromStart_(tlsFromStart) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that goes while we write must not end the test program
    listener_ = listenLoopback(0, 16);
    port_ = boundPort(listener_);
    thread_ = std::thread([this] { serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string ScriptedPeer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool ScriptedPeer::waitDone(int timeoutMs) const {
    auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (plays_ == 0 && Clock::now() < until) ::poll(nullptr, 0, 10);
    return plays_ > 0;
}

void ScriptedPeer::serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kTickMs) <= 0) continue;
        int s = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s < 0) continue;
        play(s);
        ++plays_;
    }
}

void ScriptedPeer::play(int sock) {
    Link link(sock, stop_);
    std::string seen;  // this connection's bytes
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
                    for (size_t i = 0; i < step.count && !stop_; ++i) link.send(step.bytes);
                    break;
                case PeerStep::Pause:
                    link.pause(step.ms);
                    break;
                case PeerStep::ReadUntil: {
                    auto until = Clock::now() + kStepLimit;
                    while (seen.find(step.bytes) == std::string::npos) {
                        size_t from = seen.size();
                        link.readSome(seen, until);
                        record(from);
                    }
                    break;
                }
                case PeerStep::ReadBytes: {
                    auto until = Clock::now() + kStepLimit;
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
                    link.reset();
                    return;
            }
        }
    } catch (const Stopped&) {
    }
}

}  // namespace kivo::test
