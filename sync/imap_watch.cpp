// The watcher of an IMAP mailbox: one signed-in connection of its own with INBOX selected, waiting in IDLE
// (or sending NOOP every few seconds where the server has no IDLE), checking INBOX at fixed intervals
// whatever the server says, and comparing the other folders' counters with the store every few minutes.

#include <algorithm>
#include <chrono>
#include <climits>

#include "core/text.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/retry_delay.h"
#include "sync/session.h"
#include "sync/untagged_lines.h"
#include "sync/watcher.h"

namespace kivo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInboxWindow = 200;

// When the server wakes the thread (its keepalive, say), what falls due within this long is done at once
// rather than after one more sleep: a check or scan then comes a little early instead of costing a wake
// of its own, and the checks fall in step with a server's regular keepalive.
constexpr auto kAlongWith = std::chrono::seconds(10);

// Milliseconds from now until `at`, rounded up so that a wait ending then finds it passed; 0 when past.
int millisUntil(Clock::time_point at) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

}  // namespace

// One connection cycle, from connecting to its end.
class ImapWatch {
public:
    ImapWatch(Watcher& watcher, Session& session) : w_(watcher), session_(session) {}

    // Connects, brings INBOX up to date and watches until the stop flag; raises what ends the cycle.
    // `attempts` goes back to 0 once connected.
    void run(int& attempts) {
        w_.setStatus("connecting");
        Imap& imap = session_.imap();
        session_.refreshFolders();
        w_.syncInbox(session_, "reconnect", false);
        idleOk_ = imap.hasCap("IDLE");
        attempts = 0;
        w_.setStatus(idleOk_ ? "idle" : "poll", "");
        WatchEvent up;
        up.kind = WatchEvent::connected;
        w_.emit(up);

        const Clock::time_point now = Clock::now();
        lastCheck_ = now;
        lastScan_ = now - std::chrono::seconds(w_.timings.scanSec - w_.timings.firstScanSec);
        idleSince_ = now;
        if (idleOk_) imap.idle(dropLine);
        while (!w_.stopping()) pass(imap);
    }

private:
    static void dropLine(std::string&&) {}

    void pass(Imap& imap) {
        const WatchTimings& t = w_.timings;
        bool sawNewMail = false;
        bool sawChange = false;
        const auto look = [&](std::string&& line) {
            sawNewMail = sawNewMail || isNewMailLine(line);
            sawChange = sawChange || isChangeLine(line);
        };
        Clock::time_point now;
        // The moment up to which what falls due is done in this pass.
        Clock::time_point soon;
        bool due = false;
        if (idleOk_) {
            // The wait sleeps until the server says something, the next check, scan or renewal falls due,
            // or a wake or stop raises the signal: nothing wakes the thread in between to look.
            w_.wakeSignal_.clear();
            const bool flagged = w_.stopping() || w_.wakeFlag_.load();
            const bool heard =
                imap.conn->waitReadable(flagged ? 0 : millisUntil(nextDue(t)), w_.wakeSignal_.fd());
            if (heard) {
                do {
                    std::string line = imap.readLine();
                    if (istartsWith(line, "* BYE")) throw Error("server said BYE");
                    look(std::move(line));
                } while (imap.conn->hasBuffered());
            }
            if (w_.stopping()) return;
            now = Clock::now();
            soon = heard ? now + kAlongWith : now;
            due = w_.takeWake() || soon - lastCheck_ >= std::chrono::seconds(t.idleCheckSec);
            if (!sawNewMail && !sawChange && !due && soon - idleSince_ < std::chrono::seconds(t.idleMaxSec) &&
                soon < scanDue(t))
                return;  // IDLE keeps running
            imap.endIdle(look);
        } else {
            w_.pauseUntil(std::min(lastCheck_ + std::chrono::seconds(t.pollCheckSec), scanDue(t)));
            if (w_.stopping()) return;
            now = Clock::now();
            soon = now;
            due = w_.takeWake() || now - lastCheck_ >= std::chrono::seconds(t.pollCheckSec);
            if (!due && now < scanDue(t)) return;
            imap.command("NOOP", true, look);
        }

        // Looked at before the check moves lastCheck_: a scan that waits for this check is due now.
        const bool scanNow = soon >= scanDue(t);
        if (sawNewMail) {
            w_.syncInbox(session_, "push", false);
            lastCheck_ = now;
        } else if (due) {
            w_.syncInbox(session_, "check", false);
            lastCheck_ = now;
        } else if (sawChange) {
            // Flags changed or a message went elsewhere: the rows follow; nothing is new mail.
            session_.syncFolder("INBOX", kInboxWindow, false);
            w_.emitFolderChanged("INBOX");
        }
        if (scanNow) {
            scanCounters(imap);
            lastScan_ = now;
        }
        if (idleOk_) {
            imap.select("INBOX", false, false);
            imap.idle(dropLine);
            idleSince_ = Clock::now();
        }
    }

    // The first of the INBOX check, the counter scan and the renewal of IDLE to fall due.
    Clock::time_point nextDue(const WatchTimings& t) const {
        return std::min({lastCheck_ + std::chrono::seconds(t.idleCheckSec), scanDue(t),
                         idleSince_ + std::chrono::seconds(t.idleMaxSec)});
    }

    // When the counter scan falls due: scanSec after the last one, or at the INBOX check when that
    // follows within half a check's interval, so that the connection leaves IDLE (or the thread wakes)
    // once for both. The checks run a little late each time and would otherwise drift past the scan.
    Clock::time_point scanDue(const WatchTimings& t) const {
        const Clock::time_point scan = lastScan_ + std::chrono::seconds(t.scanSec);
        const std::chrono::seconds checkEvery(idleOk_ ? t.idleCheckSec : t.pollCheckSec);
        const Clock::time_point check = lastCheck_ + checkEvery;
        return check >= scan && check - scan < checkEvery / 2 ? check : scan;
    }

    // The messages and unseen counters of every other selectable folder against the store's; a folder
    // whose counters moved gets them stored and is reported. Rows are left to whoever syncs the folder.
    void scanCounters(Imap& imap) {
        for (const Folder& folder : w_.store.folders(w_.account.id)) {
            if (w_.stopping()) return;
            if (folder.noSelect() || folder.hasFlag("\\All") || iequals(folder.name, "INBOX")) continue;
            FolderState state = w_.store.folderState(w_.account.id, folder.name);
            const FolderCounts counts = imap.status(folder.name);
            if (counts.messages == state.messages && counts.unseen == state.unseen) continue;
            state.messages = counts.messages;
            state.unseen = counts.unseen;
            w_.store.saveFolderState(w_.account.id, folder.name, state);
            w_.emitFolderChanged(folder.name);
        }
    }

    Watcher& w_;
    Session& session_;
    bool idleOk_ = false;
    Clock::time_point lastCheck_;
    Clock::time_point lastScan_;
    Clock::time_point idleSince_;
};

void Watcher::runImapLane() {
    int attempts = 0;
    while (!stopping()) {
        std::string failure;
        {
            Session session(store, account);
            try {
                ImapWatch(*this, session).run(attempts);
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "Unexpected error";
            }
        }  // the session logs out here, whatever happened
        if (stopping()) break;
        if (failure.empty()) continue;
        ++attempts;
        fail(failure, retryDelay(failure, attempts, timings));
    }
    setStatus("down");
}

}  // namespace kivo
