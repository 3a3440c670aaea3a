// The one step with which both watch loops bring INBOX up to date: synchronise it, run the rules on what
// is new to it, and report what happened.

#include <set>

#include "core/activity_log.h"
#include "store/store.h"
#include "sync/mail_rules.h"
#include "sync/session.h"
#include "sync/watcher.h"

namespace kivo {

namespace {

constexpr int kSyncedInboxWindow = 200;

}  // namespace

void Watcher::syncInbox(Session& session, const std::string& reason, bool quick) {
    const std::vector<uint64_t> synced = session.syncFolder("INBOX", kSyncedInboxWindow, quick);
    // On IMAP the messages new to INBOX are those marked as arrived, by this synchronisation or by a check
    // for mail on a lane that stored them first: each goes to the rules and is announced once. A folder
    // read again after a UIDVALIDITY change has none.
    const bool marked = account.kind != "server";
    const std::vector<uint64_t> fresh = marked ? store.arrivedUids(account.id, "INBOX") : synced;
    if (fresh.empty()) {
        if (!synced.empty()) emitFolderChanged("INBOX");
        return;
    }

    const std::vector<Rule> rules = store.rules(account.id);
    if (!rules.empty()) {
        RulesRun run;
        // A rule that fails must not swallow the new mail: it is told, and the mail is still announced.
        std::string trouble;
        try {
            run = session.runRules(rules, fresh);
        } catch (const RuleError& e) {
            run = e.done;
            trouble = "The mail rule " + describeRule(e.rule) + " failed: " + e.what();
        } catch (const std::exception& e) {
            trouble = std::string("The mail rules couldn't run: ") + e.what();
        }
        if (!trouble.empty()) {
            logEvent("warn", account.email, trouble);
            WatchEvent warning;
            warning.kind = WatchEvent::warning;
            warning.text = trouble;
            emit(warning);
        }
        if (run.matched != 0) {
            std::string summary;
            for (const auto& [folder, count] : run.folders) {
                if (!summary.empty()) summary += ", ";
                summary += std::to_string(count) + " -> " + folder;
                emitFolderChanged(folder);
            }
            WatchEvent sorted;
            sorted.kind = WatchEvent::rulesSorted;
            sorted.count = run.matched;
            sorted.text = summary;
            emit(sorted);
        }
    }

    // Read after the rules ran: a new message they moved away has no INBOX row any more.
    const std::set<uint64_t> isNew(fresh.begin(), fresh.end());
    std::vector<MsgHead> heads;
    for (MsgHead& head : store.heads(account.id, "INBOX", kSyncedInboxWindow, 0)) {
        if (isNew.contains(head.uid)) heads.push_back(std::move(head));
    }
    emitFolderChanged("INBOX");
    if (!heads.empty()) {
        WatchEvent arrived;
        arrived.kind = WatchEvent::newMail;
        arrived.folder = "INBOX";
        arrived.heads = std::move(heads);
        arrived.text = reason;
        emit(arrived);
    }
    if (marked) store.clearArrived(account.id, "INBOX", fresh);
}

}  // namespace kivo
