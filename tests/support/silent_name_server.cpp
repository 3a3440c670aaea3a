/*
 * Forks a child, gives it a private network and mount table with a mute name server, runs the body
 * there and carries its string back through a pipe. The first byte sent tells the outcome: R is
 * followed by the body's result, S by the reason the setup failed. The parent reads until end of
 * file or the deadline, then kills and reaps the child either way.
 */
#include "tests/support/silent_name_server.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kivo::test {

namespace {

// write may take only part of the text, hence the loop. An error ends it quietly and the reader
// sees a shorter text.
void writeAll(int fd, const std::string& text) {
    size_t off = 0;
    while (off < text.size()) {
        ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n <= 0) return;
        off += size_t(n);
    }
}

// In the child: the namespaces, the silent server and the resolver's configuration. Returns the reason
// when one step fails.
std::string isolate() {
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Mounts can be shared with the parent namespace. Without this step the resolv.conf mounted
    // below could show up for the whole machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    // The flags are read first so that IFF_UP is added to them instead of replacing them. Loopback
    // starts down in a new network namespace.
    if (control < 0 || ::ioctl(control, SIOCGIFFLAGS, &loopback) != 0) return "no loopback interface";
    loopback.ifr_flags |= IFF_UP;
    if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0)
        return std::string("loopback up: ") + std::strerror(errno);
    ::close(control);
    // Held open and never read: queries wait in it, and no "port unreachable" tells the resolver to stop.
    int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
        return std::string("name server socket: ") + std::strerror(errno);
    char path[] = "/tmp/kivo-resolv-XXXXXX";
    int file = ::mkstemp(path);
    if (file < 0) return "no temporary file";
    writeAll(file, "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
    ::close(file);
    // The mount holds the file itself, so its name under /tmp can go at once.
    const bool bound = ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);
    if (!bound) return std::string("resolv.conf: ") + std::strerror(errno);
    return {};
}

}  // namespace

// The body runs in a copy of the process that has the calling thread alone, so it must not wait
// for other threads, and changes it makes to captured variables are lost.
std::optional<std::string> runWithSilentNameServer(const std::function<std::string()>& body, int timeoutMs,
                                                   std::string& why) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        why = "no pipe";
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = "no fork";
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string failed = isolate();
        writeAll(fds[1], failed.empty() ? "R" + body() : "S" + failed);
        ::_exit(0);  // no exit handlers of the test program
    }
    ::close(fds[1]);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd p{fds[0], POLLIN, 0};
        // The time left is worked out anew each round: with 3000 ms allowed and data after 1200,
        // the next wait is at most 1800.
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
        char buffer[4096];
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Even an empty result arrives as "R", so nothing at all means the body never returned.
    if (got.empty()) {
        why = "the child did not finish in time";
        return std::nullopt;
    }
    if (got[0] == 'S') {
        why = got.substr(1);
        return std::nullopt;
    }
    return got.substr(1);
}

}  // namespace kivo::test
