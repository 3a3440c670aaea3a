#pragma once
// For fuzz targets that feed bytes to a client through a real socket: a loopback listener made once per
// process, and for each input one connection that gets the bytes, then the end of the stream, on a thread
// of its own. Every wait is bounded, so no input can hang the target.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace kivo::fuzz {

class OneAnswerServer {
public:
    // The listener lives as long as the process.
    static OneAnswerServer& get() {
        static OneAnswerServer server;
        return server;
    }

    int port() const { return port_; }

    // Serves `answer` to the next connection while `client` runs on this thread, then waits for both.
    template <typename Client>
    void serve(std::string_view answer, Client&& client) {
        std::thread server([this, answer] { answerOne(answer); });
        client();
        server.join();
    }

private:
    OneAnswerServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            std::abort();
        port_ = ntohs(at.sin_port);
    }

    static bool waitFor(int sock, short events, int ms) {
        pollfd p{sock, events, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    void answerOne(std::string_view answer) {
        if (!waitFor(listener_, POLLIN, 5000)) return;  // the client never came
        const int sock = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (sock < 0) return;
        timeval limit{5, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t n = ::send(sock, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;  // the client has gone
            sent += size_t(n);
        }
        ::shutdown(sock, SHUT_WR);
        // Read what the client still says until it closes; then reset, so no connection lingers.
        char sink[16384];
        while (waitFor(sock, POLLIN, 5000) && ::recv(sock, sink, sizeof sink, 0) > 0) {
        }
        linger abort{1, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(sock);
    }

    int listener_ = -1;
    int port_ = 0;
};

}  // namespace kivo::fuzz
