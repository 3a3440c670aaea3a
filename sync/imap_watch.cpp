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
        bool due = false;
        if (idleOk_) {
            // The wait sleeps until the server says something, the next check, scan or renewal falls due,
            // or a wake or stop raises the signal: nothing wakes the thread in between to look.
            w_.wakeSignal_.clear();
            const bool flagged = w_.stopping() || w_.wakeFlag_.load();
            if (imap.conn->waitReadable(flagged ? 0 : millisUntil(nextDue(t)), w_.wakeSignal_.fd())) {
                do {
                    std::string line = imap.readLine();
                    if (istartsWith(line, "* BYE")) throw Error("server said BYE");
                    look(std::move(line));
                } while (imap.conn->hasBuffered());
            }
            if (w_.stopping()) return;
            now = Clock::now();
            due = w_.takeWake() || now - lastCheck_ >= std::chrono::seconds(t.idleCheckSec);
            if (!sawNewMail && !sawChange && !due && now - idleSince_ < std::chrono::seconds(t.idleMaxSec) &&
                now - lastScan_ < std::chrono::seconds(t.scanSec))
                return;  // IDLE keeps running
            imap.endIdle(look);
        } else {
            w_.pauseUntil(std::min(lastCheck_ + std::chrono::seconds(t.pollCheckSec),
                                   lastScan_ + std::chrono::seconds(t.scanSec)));
            if (w_.stopping()) return;
            now = Clock::now();
            due = w_.takeWake() || now - lastCheck_ >= std::chrono::seconds(t.pollCheckSec);
            if (!due && now - lastScan_ < std::chrono::seconds(t.scanSec)) return;
            imap.command("NOOP", true, look);
        }

        const bool checked = sawNewMail || due;
        if (sawNewMail) {
            w_.syncInbox(session_, "push", false);
        } else if (due) {
            w_.syncInbox(session_, "check", false);
        } else if (sawChange) {
            // Flags changed or a message went elsewhere: the rows follow; nothing is new mail.
            session_.syncFolder("INBOX", kInboxWindow, false);
            w_.emitFolderChanged("INBOX");
        }
        if (checked) lastCheck_ = now;
        // A scan that would fall due before the next check comes with this one, so the connection leaves
        // IDLE (or the thread wakes) once for both: scans come at most scanSec apart, and more than
        // scanSec less the check's interval.
        const int checkSec = idleOk_ ? t.idleCheckSec : t.pollCheckSec;
        const int64_t sinceScan = std::chrono::duration_cast<std::chrono::seconds>(now - lastScan_).count();
        if (sinceScan >= t.scanSec || (checked && sinceScan > t.scanSec - checkSec)) {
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
        return std::min({lastCheck_ + std::chrono::seconds(t.idleCheckSec),
                         lastScan_ + std::chrono::seconds(t.scanSec),
                         idleSince_ + std::chrono::seconds(t.idleMaxSec)});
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
