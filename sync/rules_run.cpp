// Running a mailbox's rules on its inbox. The IMAP server does the matching (a search per rule); the first
// rule that matches a message is the only one that acts on it. A rule that files messages moves them
// first and marks them in the folder they went to, so a message is never left read in the inbox unfiled.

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

bool hasHighBytes(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return true;
    }
    return false;
}

// The Message-ID of each of these messages of the selected folder that has one.
std::map<uint64_t, std::string> messageIds(Imap& client, const std::vector<uint64_t>& uids) {
    std::map<uint64_t, std::string> ids;
    for (const auto& [uid, items] : client.fetch(uidSetOf(uids), "(UID ENVELOPE)", true)) {
        std::string id = trim(fetchItem(items, "ENVELOPE").at(9).text);
        if (!id.empty()) ids.emplace(uid, std::move(id));
    }
    return ids;
}

// Sets the rule's marks on messages it filed, in the folder they went to, found by the UIDs the server
// gave them there, else by Message-ID (the newest message of that id is the copy just filed). A message
// found neither way stays filed unmarked. Leaves that folder selected.
void markFiled(Imap& client, const std::string& folder, const CopiedUids& landed,
               const std::map<uint64_t, std::string>& ids, const std::vector<std::string>& marks) {
    const SelectInfo there = client.select(folder, false, false);
    const bool numbered = landed.uidvalidity != 0 && landed.uidvalidity == there.uidvalidity;
    std::vector<uint64_t> targets;
    std::map<uint64_t, std::string> unnumbered = ids;
    if (numbered) {
        for (const auto& [from, to] : landed.uids) {
            targets.push_back(to);
            unnumbered.erase(from);
        }
    }
    for (const auto& [from, id] : unnumbered) {
        const std::vector<uint64_t> found =
            client.uidSearch({{"HEADER Message-ID ", false}, imapString(id)}, hasHighBytes(id));
        if (!found.empty()) targets.push_back(found.back());
    }
    for (const std::string& mark : marks) client.storeFlags(targets, "+FLAGS", {mark});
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
    const auto selectInbox = [&]() -> Imap& {
        Imap& inbox = newUids.empty() ? imap() : selectForUids("INBOX", false);
        inbox.select("INBOX", false, false);
        return inbox;
    };
    Imap& client = selectInbox();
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
            std::vector<std::string> marks;
            if (rule.markRead) marks.push_back("\\Seen");
            if (rule.flag) marks.push_back("\\Flagged");
            const int count = static_cast<int>(hits.size());
            const bool files = !rule.folder.empty();
            // Filed messages are marked only once they are filed, where they landed: a connection lost
            // before or during the move must not leave a message read in the inbox that was never filed.
            // The server says where they went (UIDPLUS); without that they are found by Message-ID.
            CopiedUids landed;
            std::map<uint64_t, std::string> ids;
            if (files) {
                if (!marks.empty() && !client.hasCap("UIDPLUS")) ids = messageIds(client, hits);
                landed = client.move(hits, rule.folder);
                run.folders[rule.folder] += count;
            } else {
                for (const std::string& mark : marks) client.storeFlags(hits, "+FLAGS", {mark});
            }
            // Done on the server: counted before the store is touched, so a failure below still tells it.
            taken.insert(hits.begin(), hits.end());
            run.matched += count;
            if (files) store.deleteGoneHeads(account.id, "INBOX", hits);
            store.addRuleHits(rule.id, count);
            if (files && !marks.empty()) {
                markFiled(client, rule.folder, landed, ids, marks);
                selectInbox();
            }
        } catch (const std::exception& e) {
            throw RuleError(e.what(), rule, run);
        }
    }
    return run;
}

}  // namespace kivo
