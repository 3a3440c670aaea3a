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
#include "sync/watch_rhythm.h"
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

        rhythm_ = WatchRhythm(w_.timings, idleOk_);
        rhythm_.start(Clock::now(), w_.timings.firstScanSec);
        if (idleOk_) imap.idle(dropLine);
        while (!w_.stopping()) pass(imap);
    }

private:
    static void dropLine(std::string&&) {}

    void pass(Imap& imap) {
        bool sawNewMail = false;
        bool sawChange = false;
        const auto look = [&](std::string&& line) {
            sawNewMail = sawNewMail || isNewMailLine(line);
            sawChange = sawChange || isChangeLine(line);
        };
        Clock::time_point now;
        WatchRhythm::Step step;
        bool due = false;
        if (idleOk_) {
            // The wait sleeps until the server says something, the next check, scan or renewal falls due,
            // or a wake or stop raises the signal: nothing wakes the thread in between to look.
            w_.wakeSignal_.clear();
            const bool flagged = w_.stopping() || w_.wakeFlag_.load();
            const bool heard = imap.conn->waitReadable(flagged ? 0 : millisUntil(rhythm_.nextDue(true)),
                                                       w_.wakeSignal_.fd());
            if (heard) {
                do {
                    std::string line = imap.readLine();
                    if (istartsWith(line, "* BYE")) throw Error("server said BYE");
                    look(std::move(line));
                } while (imap.conn->hasBuffered());
            }
            if (w_.stopping()) return;
            now = Clock::now();
            step = rhythm_.step(now, heard);
            due = w_.takeWake() || step.check;
            if (!sawNewMail && !sawChange && !due && !step.any()) return;  // IDLE keeps running
            imap.endIdle(look);
        } else {
            w_.pauseUntil(rhythm_.nextDue(false));
            if (w_.stopping()) return;
            now = Clock::now();
            step = rhythm_.step(now, false);
            due = w_.takeWake() || step.check;
            if (!due && !step.scan) return;
            imap.command("NOOP", true, look);
        }

        if (sawNewMail) {
            w_.syncInbox(session_, "push", false);
            rhythm_.checked(now);
        } else if (due) {
            w_.syncInbox(session_, "check", false);
            rhythm_.checked(now);
        } else if (sawChange) {
            // Flags changed or a message went elsewhere: the rows follow; nothing is new mail.
            session_.syncFolder("INBOX", kInboxWindow, false);
            w_.emitFolderChanged("INBOX");
        }
        if (step.scan) {
            scanCounters(imap);
            rhythm_.scanned(now);
        }
        if (idleOk_) {
            imap.select("INBOX", false, false);
            imap.idle(dropLine);
            rhythm_.idling(Clock::now());
        }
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
    WatchRhythm rhythm_;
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
