#include "net/conn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include "core/error.h"
#include "core/text.h"

namespace kivo {

bool isIpAddress(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

void netInit() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int waitMillis(int timeoutSec, Deadline deadline) {
    long long ms = timeoutSec < 0 ? -1 : timeoutSec * 1000LL;
    if (deadline != kNoDeadline) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const long long leftMs = std::max<long long>(left.count(), 0);
        if (ms < 0 || leftMs < ms) ms = leftMs;
    }
    return int(std::min<long long>(ms, INT_MAX));
}

namespace {

// How often a wait looks at its thread's liveness flag when no signal can wake it.
constexpr int kLookMs = 100;

}  // namespace

bool waitSocket(int sock, int ms, bool forWrite, int wakeFd) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    const std::atomic<bool>* alive = waitAliveFlag();
    const int stopFd = waitWakeFd();
    pollfd p[3] = {{sock, short(forWrite ? POLLOUT : POLLIN), 0}};
    nfds_t count = 1;
    const nfds_t stopAt = stopFd >= 0 ? count++ : 0;
    const nfds_t wakeAt = wakeFd >= 0 ? count++ : 0;
    if (stopAt) p[stopAt] = {stopFd, POLLIN, 0};
    if (wakeAt) p[wakeAt] = {wakeFd, POLLIN, 0};
    for (;;) {
        if (alive && !alive->load()) return false;
        int left = -1;
        if (ms >= 0) {
            auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = int(std::max<long long>(rest, 0));
        }
        const bool sliced = alive && !stopAt && (left < 0 || left > kLookMs);
        int n = ::poll(p, count, sliced ? kLookMs : left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return true;  // the next call on the socket reports the error
        if (n == 0) {
            if (!sliced) return false;
            continue;
        }
        if (p[0].revents) return true;
        if (wakeAt && p[wakeAt].revents) return false;
        // The stop signal: taken back, then the flag looked at (it may have been another scope's stop).
        clearWaitWake();
    }
}

namespace {

// Touching each 4 KiB page of a fresh buffer of hundreds of MiB costs a page fault each, which can cost
// more than receiving the bytes; huge pages cut the faults 512-fold where the system offers them.
void preferHugePages(std::string& buffer) {
    constexpr uintptr_t kHuge = 2 * 1024 * 1024;
    if (buffer.capacity() < 4 * kHuge) return;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer.data()) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(buffer.data()) + buffer.capacity()) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) freeaddrinfo(head);
    }
};

// The name lookup cannot be interrupted: under a deadline it runs on a thread of its own, which is left
// to finish alone (and free what it found) when the deadline comes first.
struct Lookup {
    std::string name, service;
    addrinfo hints{};
    std::mutex mutex;
    std::condition_variable over;
    bool finished = false;
    bool abandoned = false;
    int status = 0;
    addrinfo* result = nullptr;
};

// getaddrinfo's status; EAI_AGAIN with nothing found when the deadline passed first.
int lookUp(const std::string& name, const std::string& service, const addrinfo& hints, Deadline deadline,
           addrinfo** result) {
    // A numeric address is read, never looked up: it cannot hang.
    if (deadline == kNoDeadline || (hints.ai_flags & AI_NUMERICHOST) != 0 || isIpAddress(name))
        return ::getaddrinfo(name.c_str(), service.c_str(), &hints, result);
    auto job = std::make_shared<Lookup>();
    job->name = name;
    job->service = service;
    job->hints = hints;
    std::thread([job] {
        addrinfo* found = nullptr;
        const int status = ::getaddrinfo(job->name.c_str(), job->service.c_str(), &job->hints, &found);
        std::lock_guard lock(job->mutex);
        if (job->abandoned) {
            if (found) freeaddrinfo(found);
            return;
        }
        job->status = status;
        job->result = found;
        job->finished = true;
        job->over.notify_one();
    }).detach();
    std::unique_lock lock(job->mutex);
    if (!job->over.wait_until(lock, deadline, [&job] { return job->finished; })) {
        job->abandoned = true;
        return EAI_AGAIN;
    }
    *result = job->result;
    return job->status;
}

// One attempt on one address. Returns the connected socket, or -1 with `reason` set where this address
// tells us something ("connection refused", "timed out").
int tryAddress(const addrinfo& a, int timeoutSec, Deadline deadline, std::string& reason) {
    int s = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
    if (s < 0) return -1;
    if (::connect(s, a.ai_addr, a.ai_addrlen) == 0) return s;
    if (errno == EINPROGRESS) {
        if (waitSocket(s, waitMillis(timeoutSec, deadline), true)) {
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return s;
            reason = "connection refused";
        } else {
            reason = "timed out";
        }
    } else if (errno == ECONNREFUSED) {
        reason = "connection refused";
    }
    ::close(s);
    return -1;
}

}  // namespace

std::unique_ptr<Conn> Conn::connect(const std::string& host, int port, bool useTls, int timeoutSec,
                                    bool insecure, const std::string& certPin, const std::string& address,
                                    Deadline deadline) {
    netInit();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (!address.empty()) hints.ai_flags = AI_NUMERICHOST;
    AddressList list;
    const std::string service = std::to_string(port);
    const std::string& dial = address.empty() ? host : address;
    if (lookUp(dial, service, hints, deadline, &list.head) != 0 || !list.head) {
        if (deadline != kNoDeadline && std::chrono::steady_clock::now() >= deadline)
            throw NetError("Can't find server " + host + " (timed out)");
        throw NetError("Can't find server " + host);
    }

    std::string reason = "connection refused";
    int s = -1;
    for (addrinfo* a = list.head; a && s < 0; a = a->ai_next)
        s = tryAddress(*a, timeoutSec, deadline, reason);
    if (s < 0) throw NetError("Can't connect to " + host + ":" + service + " (" + reason + ")");

    // The socket stays non-blocking: every read and write waits with poll first, so no call can block
    // past its time-out, also inside the TLS library.
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::unique_ptr<Conn> conn(new Conn);
    conn->sock = s;
    conn->host = host;
    conn->timeoutSec = timeoutSec;
    conn->insecure = insecure;
    conn->certPin = certPin;
    conn->deadline = deadline;
    if (useTls) conn->tls = makeTlsLayer(s, host, timeoutSec, insecure, certPin, deadline);
    return conn;
}

Conn::~Conn() {
    close();
}

void Conn::startTls() {
    if (tls) return;
    if (rpos < rbuf.size()) throw NetError("Server sent data before STARTTLS completed");
    rbuf.clear();
    rpos = 0;
    tls = makeTlsLayer(sock, host, timeoutSec, insecure, certPin, deadline);
}

bool Conn::pastDeadline() const {
    return deadline != kNoDeadline && std::chrono::steady_clock::now() >= deadline;
}

void Conn::sendAll(std::string_view data) {
    if (sock < 0) throw NetError("Connection closed");
    if (tls) {
        for (size_t off = 0; off < data.size(); off += 16000) {
            if (pastDeadline()) throw NetError("Write timed out");
            size_t piece = std::min<size_t>(16000, data.size() - off);
            tls->write(data.data() + off, int(piece));
        }
        return;
    }
    size_t off = 0;
    while (off < data.size()) {
        if (pastDeadline() || !waitSocket(sock, waitMillis(timeoutSec, deadline), true))
            throw NetError("Write timed out");
        size_t piece = std::min<size_t>(65536, data.size() - off);
        ssize_t n = ::send(sock, data.data() + off, piece, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) throw NetError("Connection lost while writing");
        off += size_t(n);
    }
}

size_t Conn::receive() {
    const size_t old = rbuf.size();
    const size_t room = rbuf.capacity();
    rbuf.resize(old + kReadSize);
    if (rbuf.capacity() != room) preferHugePages(rbuf);
    char* into = rbuf.data() + old;
    ssize_t got;
    try {
        // A peer that always has more ready is stopped by the deadline too.
        if (pastDeadline()) throw NetError("Read timed out");
        if (tls) {
            if (!tls->hasBuffered() && !waitSocket(sock, waitMillis(timeoutSec, deadline), false))
                throw NetError("Read timed out");
            got = tls->read(into, int(kReadSize));
        } else {
            for (;;) {
                if (!waitSocket(sock, waitMillis(timeoutSec, deadline), false))
                    throw NetError("Read timed out");
                got = ::recv(sock, into, kReadSize, 0);
                if (got >= 0) break;
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                throw NetError("Connection error (" + std::to_string(errno) + ")");
            }
        }
    } catch (...) {
        rbuf.resize(old);
        throw;
    }
    rbuf.resize(old + size_t(got));
    return size_t(got);
}

size_t Conn::fill() {
    if (sock < 0) throw NetError("Connection closed");
    if (rpos != 0 && rpos >= rbuf.size() / 2) {
        rbuf.erase(0, rpos);
        rpos = 0;
    }
    size_t got = receive();
    if (got == 0) throw NetError("Connection closed by server");
    return got;
}

std::string Conn::readLine() {
    // Only bytes not searched before are searched after each fill, so a line without end costs linear time.
    size_t searched = 0;  // counted from rpos, which fill may move
    for (;;) {
        size_t lf = rbuf.find('\n', rpos + searched);
        if (lf != std::string::npos) {
            std::string line = rbuf.substr(rpos, lf + 1 - rpos);
            rpos = lf + 1;
            return line;
        }
        searched = rbuf.size() - rpos;
        if (searched > kLineLimit) throw NetError("Line too long");
        fill();
    }
}

std::string Conn::readN(size_t n) {
    if (n == 0) return {};
    if (rbuf.size() - rpos < n) {
        // A long read gets its room at once (moving the few unread bytes to the front), so the buffer
        // is not copied again and again as it grows, and can become the result without a copy.
        if (rpos != 0) {
            rbuf.erase(0, rpos);
            rpos = 0;
        }
        if (n <= kReserveLimit) {
            rbuf.reserve(n + kReadSize);
            preferHugePages(rbuf);
        }
        while (rbuf.size() < n) fill();
    }
    return take(n);
}

std::string Conn::take(size_t n) {
    std::string out;
    if (rpos == 0 && rbuf.size() == n) {
        out.swap(rbuf);
    } else {
        out = rbuf.substr(rpos, n);
        rpos += n;
    }
    return out;
}

std::string Conn::readAll(size_t limit) {
    if (rpos != 0) {  // so the buffer itself can become the result
        rbuf.erase(0, rpos);
        rpos = 0;
    }
    for (;;) {
        if (rbuf.size() - rpos > limit) throw NetError("Response too large");
        if (sock < 0) break;
        if (receive() == 0) break;
    }
    return take(rbuf.size() - rpos);
}

bool Conn::hasBuffered() const {
    return rpos < rbuf.size() || (tls && tls->hasBuffered());
}

bool Conn::waitReadable(int ms, int wakeFd) {
    if (hasBuffered() || sock < 0) return true;  // a closed connection's next read reports it at once
    return waitSocket(sock, ms, false, wakeFd);
}

void Conn::close() {
    if (sock < 0) return;
    if (tls) {
        tls->close();
        tls.reset();
    }
    ::close(sock);
    sock = -1;
}

std::string Conn::serverCertPin() const {
    return tls ? tls->serverCertPin() : std::string();
}

}  // namespace kivo
