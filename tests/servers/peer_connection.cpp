/*
 * Moves bytes over one non-blocking socket, in plain or through OpenSSL once startTls() has run.
 * Each operation tries first and, when the socket isn't ready, sleeps in wait() and tries again
 * until its deadline. A lost client, a passed deadline or a stop request all surface as PeerGone,
 * so callers have one way out.
 */
#include "tests/servers/peer_connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kivo::test {

PeerConnection::PeerConnection(int sock, const std::atomic<bool>& stop) : sock_(sock), stop_(stop) {}

// SSL_set_fd leaves the socket with its owner, so SSL_free doesn't close it and it is closed here,
// unless reset() already did.
PeerConnection::~PeerConnection() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (sock_ >= 0) ::close(sock_);
}

void PeerConnection::startTls(const TestCa::Leaf& leaf) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, leaf.chain.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, leaf.key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("test server: can't load the TLS leaf");
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, sock_);
    // One deadline covers the whole handshake, however many round trips it takes.
    const auto until = Clock::now() + kStepLimit;
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, where a stale entry would turn a
        // plain "try again" into a failure.
        ERR_clear_error();
        int r = SSL_accept(ssl_);
        if (r == 1) return;
        retryOrGive(SSL_get_error(ssl_, r), until);
    }
}

// The 10 seconds cover all the bytes, not each chunk. After a wait `off` is unchanged, so
// SSL_write is repeated with the same buffer and length, as OpenSSL requires.
void PeerConnection::send(const std::string& bytes) {
    size_t off = 0;
    const auto until = Clock::now() + kStepLimit;
    while (off < bytes.size()) {
        if (ssl_) {
            ERR_clear_error();
            int n = SSL_write(ssl_, bytes.data() + off, int(bytes.size() - off));
            if (n > 0)
                off += size_t(n);
            else
                retryOrGive(SSL_get_error(ssl_, n), until);
        } else {
            ssize_t n = ::send(sock_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n > 0)
                off += size_t(n);
            else if (n < 0 && (errno == EAGAIN || errno == EINTR))
                wait(POLLOUT, until);
            else
                throw PeerGone{};
        }
    }
}

// Returns after the first successful read, which may bring less than the caller needs. Reading
// comes before waiting because OpenSSL can hold decrypted bytes that poll doesn't see. The
// client's orderly close ends in PeerGone too.
void PeerConnection::readSome(std::string& into, Clock::time_point until) {
    char buf[16384];
    for (;;) {
        if (ssl_) {
            ERR_clear_error();
            int n = SSL_read(ssl_, buf, sizeof buf);
            if (n > 0) return into.append(buf, size_t(n)), void();
            retryOrGive(SSL_get_error(ssl_, n), until);
        } else {
            ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
            if (n > 0) return into.append(buf, size_t(n)), void();
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                wait(POLLIN, until);
            else
                throw PeerGone{};
        }
    }
}

// Doesn't wait for the client's close_notify, and shuts only the sending side, so the client can
// still read what was sent.
void PeerConnection::close() {
    if (ssl_) SSL_shutdown(ssl_);
    ::shutdown(sock_, SHUT_WR);
}

void PeerConnection::reset() {
    // Lingering for zero seconds makes close() drop unsent data and send a reset.
    linger l{1, 0};
    ::setsockopt(sock_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(sock_);
    sock_ = -1;
}

// pause(120) sleeps about 50, 50 and 20 ms, looking at the stop flag between naps.
void PeerConnection::pause(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Read the clock once: a time left computed after a second reading can be negative, and poll takes
        // a negative time-out as "wait for ever".
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (stop_ || left <= 0) break;
        ::poll(nullptr, 0, int(std::min<long long>(left, kTickMs)));
    }
    if (stop_) throw PeerGone{};
}

// TLS may need to read in order to write and the reverse, so the error, not the operation, decides
// what to wait for.
void PeerConnection::retryOrGive(int sslError, Clock::time_point until) {
    if (sslError == SSL_ERROR_WANT_READ) return wait(POLLIN, until);
    if (sslError == SSL_ERROR_WANT_WRITE) return wait(POLLOUT, until);
    throw PeerGone{};
}

// An error or hang-up on the socket also ends the poll; the caller's next try then finds out which
// it was.
void PeerConnection::wait(short events, Clock::time_point until) {
    pollfd p{sock_, events, 0};
    while (!stop_ && Clock::now() < until) {
        if (::poll(&p, 1, kTickMs) > 0) return;
    }
    throw PeerGone{};
}

}  // namespace kivo::test
