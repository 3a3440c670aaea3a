// The watcher's object, thread and the steps both of its loops share: status, events, waits, failures.

#include "sync/watcher.h"

#include <chrono>

#include "core/activity_log.h"
#include "net/conn.h"

namespace kivo {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Watcher::Watcher(Store& store, Account account, EventSink onEvent, WatchTimings timings)
    : store(store), account(std::move(account)), timings(timings), onEvent_(std::move(onEvent)) {}

Watcher::~Watcher() {
    stop();
}

void Watcher::start() {
    if (thread_.joinable()) return;
    stopFlag_.store(false);
    alive_.store(true);
    thread_ = std::thread([this] { run(); });
}

void Watcher::stop() {
    stopFlag_.store(true);
    stopWaits(alive_);
    wakeSignal_.raise();
    { std::lock_guard lock(sleepMutex_); }
    sleeper_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Watcher::requestStop() {
    stopFlag_.store(true);
    stopWaits(alive_);
    wake();
}

void Watcher::wake() {
    wakeFlag_.store(true);
    wakeSignal_.raise();
    // Taken and left so that a sleeper between its look at the flags and its wait can't miss the call.
    { std::lock_guard lock(sleepMutex_); }
    sleeper_.notify_all();
}

std::string Watcher::status() const {
    std::lock_guard lock(mutex_);
    return statusText_;
}

std::string Watcher::lastError() const {
    std::lock_guard lock(mutex_);
    return lastErrorText_;
}

void Watcher::emit(WatchEvent& event) {
    event.account = account.id;
    if (!onEvent_) return;
    try {
        onEvent_(event);
    } catch (const std::exception& e) {
        logEvent("error", account.email, std::string("A watcher event's handler failed: ") + e.what());
    } catch (...) {
        logEvent("error", account.email, "A watcher event's handler failed");
    }
}

void Watcher::emitFolderChanged(const std::string& folder) {
    WatchEvent changed;
    changed.kind = WatchEvent::folderChanged;
    changed.folder = folder;
    emit(changed);
}

void Watcher::run() noexcept {
    // A stop ends the network call under way too: what it leaves half done, the next synchronisation
    // repairs, and a change being sent stays queued under its op id.
    const WaitWhileAlive giveUp(&alive_);
    try {
        if (account.kind == "server") {
            runServerLane();
        } else {
            runImapLane();
        }
    } catch (...) {
        // The loops catch every failure of a cycle themselves; this only keeps the thread's top clean.
    }
    try {
        setStatus("down");
    } catch (...) {
    }
}

void Watcher::setStatus(const std::string& text) {
    std::lock_guard lock(mutex_);
    statusText_ = text;
}

void Watcher::setStatus(const std::string& text, const std::string& error) {
    std::lock_guard lock(mutex_);
    statusText_ = text;
    lastErrorText_ = error;
}

void Watcher::pauseUntil(Clock::time_point until) {
    std::unique_lock lock(sleepMutex_);
    sleeper_.wait_until(lock, until, [this] { return stopFlag_.load() || wakeFlag_.load(); });
}

void Watcher::waitForFlag() {
    std::unique_lock lock(sleepMutex_);
    sleeper_.wait(lock, [this] { return stopFlag_.load() || wakeFlag_.load(); });
}

void Watcher::waitOut(int seconds) {
    pauseUntil(Clock::now() + std::chrono::seconds(seconds));
}

void Watcher::fail(const std::string& text, int delaySec) {
    setStatus("down", text);
    WatchEvent event;
    event.kind = WatchEvent::failed;
    event.text = text;
    event.count = delaySec;
    emit(event);
    waitOut(delaySec);
    wakeFlag_.store(false);
}

}  // namespace kivo
