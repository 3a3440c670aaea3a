#pragma once
// A signal one thread raises to wake another out of a poll(): an eventfd that stays readable from the
// first raise until it is cleared, so a raise that comes before the wait begins is not lost. Polled beside
// a socket, it lets a wait sleep until data, its time-out or the raise, with no waking up to look.

namespace kivo {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Makes fd() readable; safe from any thread, and from many at once.
    void raise() const;
    // Makes fd() unreadable again, taking back every raise so far.
    void clear() const;
    // The descriptor to poll for reading; -1 when the system gave none (then nobody can be woken by it).
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace kivo
