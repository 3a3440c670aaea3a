#pragma once
// One running copy of the program per user. The first copy holds an exclusive lock on "kivo.lock" in the
// user's runtime folder and listens on the Unix socket "kivo.sock" beside it; a later copy finds the lock
// taken, asks the first over the socket to show its window, and ends. Each side checks that the process at
// the other end of the socket runs as the same user; requests of anyone else are dropped.

#include <functional>
#include <map>
#include <string>

namespace kivo {

class SingleInstance {
public:
    // Takes the lock in `folder`. When the folder cannot be used this copy counts as the first (the
    // program must still start), without a socket.
    explicit SingleInstance(const std::string& folder);
    ~SingleInstance();  // stops listening, removes the socket and releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool isFirst() const { return lockFd_ >= 0 || folder_.empty(); }

    // A later copy: asks the first to show its window, trying for at most timeoutMs while the first is
    // still starting. False when it could not be asked.
    bool askFirstToShow(int timeoutMs);

    // The first copy: from now on every request of a copy of the same user calls onShow on the UI thread
    // (the UI loop must run). False when there is no socket to listen on.
    bool listen(std::function<void()> onShow);

    // The loop's callbacks: a connection is waiting; a connection can be read (false once it is done).
    void acceptReady();
    bool readReady(int fd);

private:
    struct Connection {
        unsigned source = 0;
        std::string received;
    };
    void closeConnection(int fd);

    std::string folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    unsigned listenSource_ = 0;
    std::function<void()> onShow_;
    std::map<int, Connection> connections_;  // by descriptor
};

}  // namespace kivo
