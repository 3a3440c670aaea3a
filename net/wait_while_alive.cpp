#include "net/wait_while_alive.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "net/wake_signal.h"

namespace kivo {

namespace {

thread_local const std::atomic<bool>* innermost = nullptr;

// Each thread's own signal, made at its first scope and closed when the thread ends (after its scopes).
WakeSignal& threadSignal() {
    thread_local WakeSignal signal;
    return signal;
}

// Which signals wait on which flag: one entry per live scope.
struct Waiters {
    std::mutex mutex;
    std::vector<std::pair<const std::atomic<bool>*, const WakeSignal*>> list;
};

Waiters& waiters() {
    static Waiters* all = new Waiters;  // never destroyed: threads may outlive static destruction
    return *all;
}

}  // namespace

WaitWhileAlive::WaitWhileAlive(const std::atomic<bool>* alive) : alive_(alive), previous_(innermost) {
    innermost = alive;
    if (!alive) return;
    Waiters& all = waiters();
    std::lock_guard lock(all.mutex);
    all.list.emplace_back(alive, &threadSignal());
}

WaitWhileAlive::~WaitWhileAlive() {
    innermost = previous_;
    if (!alive_) return;
    Waiters& all = waiters();
    std::lock_guard lock(all.mutex);
    const std::pair<const std::atomic<bool>*, const WakeSignal*> mine(alive_, &threadSignal());
    const auto entry = std::find(all.list.begin(), all.list.end(), mine);
    if (entry != all.list.end()) all.list.erase(entry);
}

void stopWaits(std::atomic<bool>& alive) {
    alive.store(false);
    Waiters& all = waiters();
    std::lock_guard lock(all.mutex);
    for (const auto& [flag, signal] : all.list)
        if (flag == &alive) signal->raise();
}

const std::atomic<bool>* waitAliveFlag() {
    return innermost;
}

int waitWakeFd() {
    return innermost ? threadSignal().fd() : -1;
}

void clearWaitWake() {
    threadSignal().clear();
}

}  // namespace kivo
