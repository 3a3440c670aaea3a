// Running a mailbox's rules on its inbox. The IMAP server does the matching (a search per rule); the first
// rule that matches a message is the only one that acts on it, in the order mark read, flag, move; when
// the move fails, the marks are taken back.

#include <map>
#include <set>

#include "core/text.h"
#include "net/imap.h"
#include "net/imap_seqset.h"
#include "store/store.h"
#include "sync/head_parsing.h"
#include "sync/mail_rules.h"
#include "sync/session.h"

namespace kivo {

namespace {

constexpr int kServerRunSec = 120;

// For each of the flags, the messages among `uids` that do not have it now.
std::map<std::string, std::vector<uint64_t>> uidsLacking(Imap& client, const std::vector<uint64_t>& uids,
                                                         const std::vector<std::string>& flags) {
    std::vector<uint64_t> sorted = uids;
    const auto rows = client.fetch(uidSet(sorted), "(UID FLAGS)", true);
    std::map<std::string, std::vector<uint64_t>> lacking;
    for (const std::string& flag : flags) {
        std::vector<uint64_t>& without = lacking[flag];
        for (uint64_t uid : uids) {
            const auto row = rows.find(uid);
            const ImapValue& held = row == rows.end() ? ImapValue::none : fetchItem(row->second, "FLAGS");
            bool has = false;
            for (const ImapValue& each : held.items) has = has || iequals(each.text, flag);
            if (!has) without.push_back(uid);
        }
    }
    return lacking;
}

bool hasHighBytes(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return true;
    }
    return false;
}

}  // namespace

RulesRun Session::runRules(const std::vector<Rule>& rules, const std::vector<uint64_t>& newUids) {
    RulesRun run;
    if (account.kind == "server") {
        // The server runs the rules it keeps for this mailbox on what it holds.
        Json args = Json::object();
        const Json reply = serverCall("rules_run", args, kServerRunSec);
        run.matched = static_cast<int>(reply.get("matched").asInt(0));
        for (const auto& [name, count] : reply.get("folders").members())
            run.folders[name] = static_cast<int>(count.asInt(0));
        return run;
    }

    // The new messages are named by the UIDs the store holds: only under the UIDVALIDITY they were read
    // under.
    Imap& client = newUids.empty() ? imap() : selectForUids("INBOX", false);
    client.select("INBOX", false, false);
    const std::set<uint64_t> wanted(newUids.begin(), newUids.end());
    std::string restriction;
    if (!newUids.empty()) {
        std::vector<uint64_t> copy = newUids;
        restriction = "UID " + uidSet(copy) + " ";
    }
    std::set<uint64_t> taken;
    for (const Rule& rule : rules) {
        if (!rule.enabled || rule.accountId != account.id || rule.value.empty()) continue;
        const auto key = kRuleSearchKeys.find(rule.field);
        if (key == kRuleSearchKeys.end()) continue;
        try {
            std::vector<ImapArg> criteria;
            if (!restriction.empty()) criteria.push_back({restriction, false});
            criteria.push_back({key->second + " ", false});
            criteria.push_back(imapString(rule.value));
            std::vector<uint64_t> found;
            try {
                found = client.uidSearch(criteria, hasHighBytes(rule.value));
            } catch (const ImapError&) {
                continue;  // the server refused this search: only this rule is skipped
            }
            std::vector<uint64_t> hits;
            for (uint64_t uid : found) {
                if ((wanted.empty() || wanted.contains(uid)) && !taken.contains(uid)) hits.push_back(uid);
            }
            if (hits.empty()) continue;
            // A move takes the flags along, so they are set first; a move that fails takes back what the
            // rule added, and the message stays as it was (unread, still new to the user).
            std::vector<std::string> added;
            if (rule.markRead) added.push_back("\\Seen");
            if (rule.flag) added.push_back("\\Flagged");
            std::map<std::string, std::vector<uint64_t>> lacking;
            if (!rule.folder.empty() && !added.empty()) lacking = uidsLacking(client, hits, added);
            for (const std::string& flag : added) client.storeFlags(hits, "+FLAGS", {flag});
            const int count = static_cast<int>(hits.size());
            if (!rule.folder.empty()) {
                try {
                    client.move(hits, rule.folder);
                } catch (const std::exception&) {
                    try {
                        for (const auto& [flag, uids] : lacking) {
                            if (!uids.empty()) client.storeFlags(uids, "-FLAGS", {flag});
                        }
                    } catch (const std::exception&) {
                        // The move's failure is what the user is told.
                    }
                    throw;
                }
            }
            // Done on the server: counted before the store is touched, so a failure below still tells it.
            if (!rule.folder.empty()) run.folders[rule.folder] += count;
            taken.insert(hits.begin(), hits.end());
            run.matched += count;
            if (!rule.folder.empty()) store.deleteGoneHeads(account.id, "INBOX", hits);
            store.addRuleHits(rule.id, count);
        } catch (const std::exception& e) {
            throw RuleError(e.what(), rule, run);
        }
    }
    return run;
}

}  // namespace kivo
