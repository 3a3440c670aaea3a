/*
 * Decides by a file lock which copy is the first, then carries a one-line request from later
 * copies to it over a Unix socket. The constructor takes the lock and opens the socket; listen
 * must follow before requests are read. From then on onListenReady leads to acceptReady, which
 * registers each connection, and onConnectionReady to readReady, which collects bytes until it can
 * judge the request, close the connection and perhaps call onShow_. A later copy calls
 * askFirstToShow instead.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "core/activity_log.h"

namespace kivo {

namespace {

constexpr const char* kShowRequest = "show\n";
// Bytes read at a time, and the length at which a connection without a line end is closed.
constexpr size_t kLongestRequest = 64;
constexpr size_t kMostConnections = 16;

bool socketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave room for its closing zero, which the memset above has already put there:
    // a 108-byte sun_path takes at most 107 characters.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool peerIsUs(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred &&
           cred.uid == getuid();
}

gboolean onListenReady(gint, GIOCondition, gpointer self) {
    static_cast<SingleInstance*>(self)->acceptReady();
    return G_SOURCE_CONTINUE;
}

gboolean onConnectionReady(gint fd, GIOCondition, gpointer self) {
    return static_cast<SingleInstance*>(self)->readReady(fd) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& folder) : folder_(folder) {
    if (folder_.empty()) return;
    std::string lockPath = folder_ + "/kivo.lock";
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        folder_.clear();  // no lock to be had: run as the only copy
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        if (errno != EWOULDBLOCK) folder_.clear();
        return;
    }
    // Kept open for the object's lifetime, since closing the descriptor releases the lock and
    // isFirst depends on it.
    lockFd_ = fd;
    // The lock is ours, so any socket file left behind is stale. Listening starts at once: a copy started
    // from here on queues its request until the loop takes it.
    std::string socketPath = folder_ + "/kivo.sock";
    sockaddr_un address;
    if (!socketAddress(socketPath, address)) return;
    unlink(socketPath.c_str());
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 8) != 0) {
        close(s);
        return;
    }
    listenFd_ = s;
}

SingleInstance::~SingleInstance() {
    while (!connections_.empty()) closeConnection(connections_.begin()->first);
    if (listenSource_) g_source_remove(listenSource_);
    if (listenFd_ >= 0) {
        close(listenFd_);
        // Removed while the lock is still held; once it is released another copy may bind its own
        // socket at this path, and that one would be deleted.
        unlink((folder_ + "/kivo.sock").c_str());
    }
    if (lockFd_ >= 0) close(lockFd_);  // releases the lock
}

bool SingleInstance::askFirstToShow(int timeoutMs) {
    if (isFirst()) return false;
    sockaddr_un address;
    if (!socketAddress(folder_ + "/kivo.sock", address)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) return false;
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // The short request must go out whole in one send; a partial one counts as not asked.
            // Connecting can succeed before the first copy's loop accepts, because the kernel
            // queues the connection.
            bool sent = peerIsUs(s) &&
                        send(s, kShowRequest, std::strlen(kShowRequest), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                            static_cast<ssize_t>(std::strlen(kShowRequest));
            close(s);
            return sent;
        }
        close(s);
        // The first copy may hold the lock but not listen yet.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SingleInstance::listen(std::function<void()> onShow) {
    if (listenFd_ < 0) return false;
    onShow_ = std::move(onShow);
    // Added once: a second call only swaps the handler.
    if (!listenSource_) listenSource_ = g_unix_fd_add(listenFd_, G_IO_IN, onListenReady, this);
    return true;
}

void SingleInstance::acceptReady() {
    // Takes the waiting connections until accept4 fails, which on this non-blocking socket is how
    // an empty queue shows.
    for (;;) {
        int c = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0) return;
        if (!peerIsUs(c) || connections_.size() >= kMostConnections) {
            close(c);
            continue;
        }
        connections_[c].source =
            g_unix_fd_add(c, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onConnectionReady, this);
    }
}

bool SingleInstance::readReady(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return false;
    std::string& received = it->second.received;
    char buffer[kLongestRequest];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (n > 0) received.append(buffer, static_cast<size_t>(n));
    bool complete = received.find('\n') != std::string::npos;
    // End of file (n is 0), a read error, a line end or 64 bytes each finish the connection; "sho"
    // alone waits for more.
    if (!complete && n > 0 && received.size() < kLongestRequest) return true;
    // Worked out before closeConnection erases the entry that received refers to. The match is
    // exact, so two requests in one read are ignored.
    bool show = received == kShowRequest;
    // The loop removes the source when this returns false: it must not be removed here too.
    it->second.source = 0;
    closeConnection(fd);
    if (show && onShow_) {
        // Nothing thrown may cross back into the loop.
        try {
            onShow_();
        } catch (const std::exception& e) {
            logEvent("error", "this PC", std::string("Showing the window failed: ") + e.what());
        }
    }
    return false;
}

void SingleInstance::closeConnection(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    if (it->second.source) g_source_remove(it->second.source);
    close(fd);
    connections_.erase(it);
}

}  // namespace kivo
