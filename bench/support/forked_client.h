#pragma once
// A client measured in a process of its own, forked before the server it talks to is made, so that its
// peak memory holds only what the client keeps: `client` runs in the child with the server's port, and
// `serve` makes the server in the parent and calls `start` with its port, which returns once the client
// has ended (the server stays up meanwhile). Returns the client's exit status (1 when it did not exit).
//
//   return runForkedClient([](int port) { ...connect, measure, print...; return 0; },
//                          [](const auto& start) { ScriptedPeer server(script); start(server.port()); });

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace kivo::bench {

inline int runForkedClient(const std::function<int(int port)>& client,
                           const std::function<void(const std::function<void(int port)>& start)>& serve) {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        close(fds[1]);
        int port = 0;
        std::exit(read(fds[0], &port, sizeof port) == sizeof port ? client(port) : 2);
    }
    close(fds[0]);
    int status = 0;
    serve([&](int port) {
        const bool told = write(fds[1], &port, sizeof port) == sizeof port;
        close(fds[1]);
        if (!told) return;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    });
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace kivo::bench
