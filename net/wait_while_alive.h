#pragma once
// Network work done for something that can go away (a lane's job, the pictures of a mail being read, a
// watcher) gives up as soon as it goes: while a WaitWhileAlive is in scope on a thread, every wait of a
// connection on that thread (socket waits, the TLS layer's included) also ends, as a time-out, once its
// `alive` flag is turned false through stopWaits. The waits sleep until then: the stop wakes them through
// a signal polled beside the socket, so a long quiet wait costs nothing while it lasts.

#include <atomic>

namespace kivo {

class WaitWhileAlive {
public:
    // `alive` must outlive the scope; scopes nest, the innermost one holds.
    explicit WaitWhileAlive(const std::atomic<bool>* alive);
    ~WaitWhileAlive();
    WaitWhileAlive(const WaitWhileAlive&) = delete;
    WaitWhileAlive& operator=(const WaitWhileAlive&) = delete;

private:
    const std::atomic<bool>* alive_;
    const std::atomic<bool>* previous_;
};

// Turns `alive` false and wakes every wait under it, on every thread, which then ends at once.
void stopWaits(std::atomic<bool>& alive);

// For the waits themselves: the flag of the innermost scope on this thread (null outside every scope),
// and the descriptor a stopWaits of it makes readable (-1: none, then the wait must look at the flag
// itself from time to time). Reading the descriptor's signal is clearWaitWake's job.
const std::atomic<bool>* waitAliveFlag();
int waitWakeFd();
void clearWaitWake();

}  // namespace kivo
