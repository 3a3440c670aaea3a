// The rule list of a mailbox: in the Store for a mailbox this PC serves itself, on the Kivo server for a
// server mailbox.

#include "sync/mail_rules.h"

#include <algorithm>
#include <memory>

#include "core/json.h"
#include "net/server_link.h"
#include "store/store.h"

namespace kivo {

namespace {

constexpr int kRuleCallSec = 20;

// Only the exact kind "server" counts; a mailbox of any other kind has its rules in the Store.
bool onServer(const Account& account) {
    return account.kind == "server";
}

// One call of the rule actions; they carry no "account" member.
Json ruleCall(Store& store, const std::string& action, const Json& args) {
    // Declared out here so that a link placed in it lives until the call has returned.
    std::unique_ptr<ServerLink> link;
    return requireServerLink(store, link).call(action, args, kRuleCallSec);
}

}  // namespace

std::vector<Rule> accountRules(Store& store, const Account& account) {
    if (!onServer(account)) return store.rules(account.id);
    const Json reply = ruleCall(store, "rules", Json::object());
    std::vector<Rule> rules;
    for (const Json& item : reply.get("rules").items()) {
        // The reply can list rules of other mailboxes too. The server knows a mailbox by its
        // remoteId, so that is what is compared, while the Rule handed out carries the local
        // account.id.
        if (item.get("account_id").asInt(0) != account.remoteId) continue;
        Rule rule;
        rule.id = item.get("id").asInt(0);
        rule.accountId = account.id;
        rule.field = item.get("field").asString();
        rule.value = item.get("value").asString();
        rule.folder = item.get("folder").asString();
        rule.markRead = item.get("mark_read").asBool(false);
        rule.flag = item.get("flag").asBool(false);
        // A rule sent without "enabled" counts as switched on, whereas absent actions count as
        // off.
        rule.enabled = item.get("enabled").asBool(true);
        rule.sort = static_cast<int32_t>(item.get("sort").asInt(0));
        rules.push_back(std::move(rule));
    }
    // Stable, so rules with equal sort values stay in the order of the reply.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const Rule& a, const Rule& b) { return a.sort < b.sort; });
    return rules;
}

int64_t saveAccountRule(Store& store, const Account& account, const Rule& rule) {
    if (!onServer(account)) {
        Rule copy = rule;
        return store.saveRule(copy);
    }
    // The sort value is not sent: the order of a server mailbox's rules is changed through
    // "rule_order" in saveRuleOrder.
    Json sent = Json::object();
    sent.set("id", rule.id);
    sent.set("account_id", account.remoteId);
    sent.set("field", rule.field);
    sent.set("value", rule.value);
    sent.set("folder", rule.folder);
    sent.set("mark_read", rule.markRead);
    sent.set("flag", rule.flag);
    sent.set("enabled", rule.enabled);
    Json args = Json::object();
    args.set("rule", sent);
    // Gives 0 when the reply names no rule id.
    return ruleCall(store, "rule_save", args).get("rule").get("id").asInt(0);
}

// The id is one that accountRules gave for the same account: the Store's own for a local mailbox,
// the server's for a server mailbox.
void deleteAccountRule(Store& store, const Account& account, int64_t id) {
    if (!onServer(account)) {
        store.deleteRule(id);
        return;
    }
    Json args = Json::object();
    args.set("id", id);
    ruleCall(store, "rule_delete", args);
}

void saveRuleOrder(Store& store, const Account& account, const std::vector<int64_t>& ids) {
    if (onServer(account)) {
        Json list = Json::array();
        for (int64_t id : ids) list.push(id);
        Json args = Json::object();
        args.set("ids", list);
        ruleCall(store, "rule_order", args);
        return;
    }
    for (Rule& rule : store.rules(account.id)) {
        const auto at = std::find(ids.begin(), ids.end(), rule.id);
        if (at == ids.end()) continue;
        // Places count from 1: with ids 7, 3, 9 rule 7 gets sort 1, rule 3 gets 2 and rule 9 gets
        // 3. An id listed twice counts at its first place.
        rule.sort = static_cast<int32_t>(at - ids.begin()) + 1;
        store.saveRule(rule);
    }
}

std::string describeRule(const Rule& rule) {
    return rule.field + " contains \"" + rule.value + "\"";
}

}  // namespace kivo
