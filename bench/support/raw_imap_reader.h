#pragma once
// The floor of the IMAP benchmarks: a bare socket signed in to a loopback server that sends a command and
// reads until its tagged completion, only counting the bytes (or keeping them, for a floor that must
// look at the answer), and can sit in IDLE. No parser, no buffers beyond one read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo::bench {

class RawImapReader {
public:
    // Connects in the clear and signs in with LOGIN (user and password as atoms).
    RawImapReader(const std::string& host, int port, const std::string& user, const std::string& password) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd_);
            throw std::runtime_error("connect");
        }
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        exchange("a LOGIN " + user + " " + password);
    }
    ~RawImapReader() { close(fd_); }
    RawImapReader(const RawImapReader&) = delete;
    RawImapReader& operator=(const RawImapReader&) = delete;

    // Sends "<tag> <command>" (the tag is the command's first word) and reads to "<tag> OK"; returns the
    // number of bytes read. With `keep`, the bytes are appended to it.
    size_t exchange(const std::string& command, std::string* keep = nullptr) {
        sendLine(command);
        return readTo("\r\n" + command.substr(0, command.find(' ')) + " OK", keep);
    }

    // Starts IDLE under `tag` and reads to the server's "+" continuation.
    void idle(const std::string& tag) {
        sendLine(tag + " IDLE");
        readTo("\r\n+");
    }

    // Ends the IDLE started under `tag` and reads to its tagged completion.
    void done(const std::string& tag) {
        sendLine("DONE");
        readTo("\r\n" + tag + " OK");
    }

    // Reads and drops what the server has sent unasked (the keepalives of IDLE) without waiting; false
    // once the server has closed the connection.
    bool dropUnasked() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0) return false;
            if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
    }

    // The socket, to wait on with poll().
    int fd() const { return fd_; }

private:
    void sendLine(const std::string& command) {
        const std::string line = command + "\r\n";
        send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
    }

    // Reads until `marker` has gone by (it may be split between reads); returns the number of bytes read.
    size_t readTo(const std::string& marker, std::string* keep = nullptr) {
        size_t total = 0;
        std::string carry = "\r\n";  // the last bytes of the previous read, for a marker split between reads
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
            if (got <= 0) throw std::runtime_error("connection lost");
            const size_t n = static_cast<size_t>(got);
            total += n;
            if (keep) keep->append(buffer.data(), n);
            std::string edge = carry;
            edge.append(buffer.data(), std::min(n, marker.size()));
            if (edge.find(marker) != std::string::npos ||
                memmem(buffer.data(), n, marker.data(), marker.size()) != nullptr) {
                return total;
            }
            const size_t last = std::min(n, marker.size());
            edge = carry;
            edge.append(buffer.data() + n - last, last);
            carry = edge.substr(edge.size() - std::min(edge.size(), marker.size() - 1));
        }
    }

    int fd_ = -1;
};

}  // namespace kivo::bench
