// The watcher of a server mailbox: it never talks IMAP, but long-polls the Kivo server's "events" for the
// folders that changed and pulls the changes through the server synchronisation. Around the poll it
// replays changes still queued offline, checks INBOX at fixed intervals, synchronises INBOX in full every
// half hour, refreshes the counters, fetches recent bodies in batches and prunes the local cache.

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include "core/activity_log.h"
#include "core/error.h"
#include "core/text.h"
#include "net/server_link.h"
#include "store/store.h"
#include "sync/retry_delay.h"
#include "sync/session.h"
#include "sync/watcher.h"

namespace kivo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFolderWindow = 200;
constexpr uint64_t kPrefetchBatch = 100;
// Added to a transient failure's text: the main window keeps showing what is stored.
constexpr const char* kOfflineSuffix = " \xE2\x80\x94 showing what's on this PC";

}  // namespace

// One connection cycle: the connect phase, then passes of the poll loop until the stop flag.
class ServerWatch {
public:
    ServerWatch(Watcher& watcher, Session& session, int64_t& cursor,
                std::optional<Clock::time_point>& lastPrune)
        : w_(watcher), session_(session), cursor_(cursor), lastPrune_(lastPrune) {}

    void run(int& attempts) {
        w_.setStatus("connecting");
        // Without a link there is nothing to ask: the watcher waits until it is woken.
        std::optional<ServerLink> stored = loadServerLink(w_.store);
        if (!stored) throw LinkError(kNotLinkedText, 0, false, true);
        replay();
        const std::vector<Folder> folders = session_.refreshFolders();
        w_.syncInbox(session_, "reconnect", true);
        for (const Folder& folder : folders) {
            if (w_.stopping()) break;
            if (folder.noSelect() || folder.isVirtual() || iequals(folder.name, "INBOX")) continue;
            try {
                session_.syncFolder(folder.name, kFolderWindow, false);
            } catch (const LinkError& e) {
                if (e.transient || e.unlinked) throw;
                logEvent("warn", w_.account.email, "sync of " + folder.name + " failed: " + e.what());
                continue;
            }
            w_.emitFolderChanged(folder.name);
        }
        attempts = 0;
        w_.setStatus("idle", "");
        WatchEvent up;
        up.kind = WatchEvent::connected;
        w_.emit(up);

        const Clock::time_point now = Clock::now();
        lastCheck_ = lastCounts_ = nextPrefetch_ = now;
        lastFull_ = now - std::chrono::seconds(w_.timings.fullSyncSec - w_.timings.firstFullSyncSec);
        link_ = std::move(*stored);
        prefetchDone_ = false;
        while (!w_.stopping()) pass();
    }

private:
    // Sends the changes queued offline, unless another Session of the mailbox is sending them now. What
    // the server refused reaches the user through the Session's warnings (kind 6).
    void replay() {
        bool stalled = false;
        bool busy = false;
        session_.replayOpsIfFree(&stalled, &busy);
        if (stalled) throw LinkError("The server can't be reached", 0, true, false);
    }

    void pass() {
        const WatchTimings& t = w_.timings;
        // 1. The poll; the server holds it for up to waitSec while nothing changes.
        Json args = Json::object();
        args.set("seq", cursor_);
        args.set("wait", t.waitSec);
        const bool fromCursor = cursor_ >= 0;
        const Json reply = link_.call("events", args, t.waitSec + t.pollGraceSec);
        const bool push = reply.get("push").asBool(false);
        const bool reset = reply.get("reset").asBool(false);
        std::set<std::string> changed;
        if (fromCursor) {
            for (const Json& change : reply.get("changes").items()) {
                if (change.get("acct").asInt(0) == w_.account.remoteId)
                    changed.insert(change.get("folder").asString());
            }
        }
        // Taken over at once, so a failure later in this pass doesn't ask for the same changes again (the
        // next connection synchronises every folder anyway).
        cursor_ = reply.get("seq").asInt(cursor_);
        w_.setStatus(push ? "idle" : "poll");

        const Clock::time_point now = Clock::now();
        const bool due = w_.takeWake() || now - lastCheck_ >= std::chrono::seconds(t.serverCheckSec);
        if (w_.store.opCount(w_.account.id) > 0) replay();

        // 5. INBOX.
        const bool inboxChanged = changed.contains("INBOX");
        const std::string reason = inboxChanged ? "push" : "check";
        if (reset) {
            w_.syncInbox(session_, reason, false);
            lastFull_ = now;
            lastCheck_ = now;
        } else if (inboxChanged || due) {
            if (now - lastFull_ < std::chrono::seconds(t.fullSyncSec)) {
                w_.syncInbox(session_, reason, true);
            } else {
                try {
                    w_.syncInbox(session_, reason, false);
                    lastFull_ = now;
                } catch (const LinkError& e) {
                    if (e.unlinked) throw;
                    logEvent("warn", w_.account.email,
                             std::string("full INBOX sync failed, retrying in 2 min: ") + e.what());
                    lastFull_ = now - std::chrono::seconds(t.fullSyncSec - t.fullSyncRetrySec);
                    w_.syncInbox(session_, reason, true);
                }
            }
            lastCheck_ = now;
        }

        // 6. The other folders the server named, quickly and without rules.
        for (const std::string& name : changed) {
            if (iequals(name, "INBOX")) continue;
            bool isVirtual = false;
            for (const Folder& folder : w_.store.folders(w_.account.id)) {
                if (folder.name == name) isVirtual = folder.isVirtual();
            }
            if (isVirtual) continue;
            session_.syncFolder(name, kFolderWindow, true);
            w_.emitFolderChanged(name);
        }
        // 7. The server lost track: every folder in full.
        if (reset) {
            for (const Folder& folder : w_.store.folders(w_.account.id)) {
                if (folder.noSelect() || folder.isVirtual() || iequals(folder.name, "INBOX")) continue;
                session_.syncFolder(folder.name, kFolderWindow, false);
                w_.emitFolderChanged(folder.name);
            }
        }
        // 8. Counters of every folder.
        if (now - lastCounts_ >= std::chrono::seconds(t.scanSec)) {
            session_.refreshCounts();
            w_.emitFolderChanged("");
            lastCounts_ = now;
        }
        // 9. Bodies of recent mail, a batch at a time while there is work.
        if (!changed.empty() || reset) prefetchDone_ = false;
        if (!prefetchDone_ && Clock::now() >= nextPrefetch_) {
            try {
                prefetchDone_ = session_.prefetchBodies(kPrefetchBatch) == 0;
                nextPrefetch_ = Clock::now() + std::chrono::seconds(t.prefetchGapSec);
            } catch (const LinkError& e) {
                if (e.transient || e.unlinked) throw;
                prefetchDone_ = false;
                nextPrefetch_ = Clock::now() + std::chrono::seconds(t.prefetchRetrySec);
            } catch (const std::exception&) {
                prefetchDone_ = false;
                nextPrefetch_ = Clock::now() + std::chrono::seconds(t.prefetchRetrySec);
            }
        }
        // 10. The local cache keeps the configured number of days.
        if (!lastPrune_ || Clock::now() - *lastPrune_ >= std::chrono::seconds(t.pruneSec)) {
            w_.store.pruneCache(w_.account.id, linkDays(w_.store));
            lastPrune_ = now;
        }
        // 11. Without push the server answers at once: a pause before the next poll, cut short by stop,
        // wake or the next body batch falling due. The pause leaves a wake request for the next pass.
        if (!push) {
            Clock::time_point until = Clock::now() + std::chrono::seconds(t.idleCheckSec / 2);
            if (!prefetchDone_) until = std::min(until, nextPrefetch_);
            w_.pauseUntil(until);
        }
    }

    Watcher& w_;
    Session& session_;
    int64_t& cursor_;
    std::optional<Clock::time_point>& lastPrune_;
    ServerLink link_;
    Clock::time_point lastCheck_;
    Clock::time_point lastCounts_;
    Clock::time_point lastFull_;
    Clock::time_point nextPrefetch_;
    bool prefetchDone_ = false;
};

void Watcher::runServerLane() {
    int attempts = 0;
    int64_t cursor = -1;  // the first poll of a run takes no changes: the connect phase synchronised all
    std::optional<Clock::time_point> lastPrune;  // none yet: the first pass prunes
    while (!stopping()) {
        std::optional<LinkError> linkFailure;
        std::string failure;
        {
            Session session(store, account);
            session.onWarning = [this](const std::string& text) {
                WatchEvent warning;
                warning.kind = WatchEvent::warning;
                warning.text = text;
                emit(warning);
            };
            try {
                ServerWatch(*this, session, cursor, lastPrune).run(attempts);
            } catch (const LinkError& e) {
                linkFailure = e;
                failure = e.what();
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "Unexpected error";
            }
        }
        if (stopping()) break;
        if (linkFailure && linkFailure->unlinked) {
            // No request until the user wakes the watcher (after linking again).
            setStatus("down", failure);
            WatchEvent unlinked;
            unlinked.kind = WatchEvent::unlinked;
            unlinked.text = failure;
            emit(unlinked);
            waitForFlag();
            wakeFlag_.store(false);
            continue;
        }
        if (failure.empty()) continue;
        ++attempts;
        if (linkFailure && linkFailure->transient) {
            fail(failure + kOfflineSuffix,
                 static_cast<int>(
                     std::min<int64_t>(int64_t{timings.transientSec} * attempts, timings.transientMaxSec)));
        } else {
            fail(failure, retryDelay(failure, attempts, timings));
        }
    }
    setStatus("down");
}

}  // namespace kivo
