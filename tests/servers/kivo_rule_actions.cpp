// Mail rules kept on the server: listing, saving, deleting, ordering, and running a mailbox's rules on
// its inbox as the server does when mail comes in.

#include <algorithm>
#include <set>

#include "core/text.h"
#include "tests/servers/kivo_actions.h"

namespace kivo::test {

namespace {

Json rules(KivoCall& call) {
    Json list = Json::array();
    for (const Json& rule : call.model.rules) list.push(rule);
    Json body = Json::object();
    body.set("rules", list);
    return body;
}

Json ruleSave(KivoCall& call) {
    std::vector<Json>& stored = call.model.rules;
    Json saved = Json::object();
    for (const auto& [name, value] : call.args.get("rule").members()) saved.set(name, value);
    if (saved.get("id").asInt(0) == 0) saved.set("id", call.model.nextRule++);
    // A changed rule keeps its place; a new one goes to the bottom.
    int64_t bottom = 0;
    for (const Json& existing : stored) bottom = std::max(bottom, existing.get("sort").asInt(0) + 1);
    saved.set("sort", bottom);
    bool replaced = false;
    for (Json& existing : stored) {
        if (existing.get("id").asInt(0) != saved.get("id").asInt(0)) continue;
        saved.set("sort", existing.get("sort").asInt(0));
        existing = saved;
        replaced = true;
    }
    if (!replaced) stored.push_back(saved);
    Json body = Json::object();
    body.set("rule", saved);
    return body;
}

Json ruleDelete(KivoCall& call) {
    const int64_t id = call.args.get("id").asInt(-1);
    std::erase_if(call.model.rules, [&](const Json& rule) { return rule.get("id").asInt(0) == id; });
    return Json::object();
}

Json ruleOrder(KivoCall& call) {
    int64_t sort = 0;
    for (const Json& id : call.args.get("ids").items()) {
        for (Json& rule : call.model.rules) {
            if (rule.get("id").asInt(0) == id.asInt(-1)) rule.set("sort", sort++);
        }
    }
    return Json::object();
}

// What a rule's field looks at: a header's value, or the text after the header.
std::string ruleText(const KivoMessage& message, const std::string& field) {
    if (field == "from") return message.header("From");
    if (field == "to") return message.header("To");
    if (field == "subject") return message.header("Subject");
    if (field == "body") {
        const size_t body = message.raw.find("\r\n\r\n");
        return body == std::string::npos ? std::string() : message.raw.substr(body + 4);
    }
    return {};
}

// The mailbox's enabled rules on every message of its inbox, top first; the first rule that matches a
// message (its text found, ASCII case ignored) is the only one that acts on it.
Json rulesRun(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    KivoFolder& inbox = call.folder(mailbox, "role:inbox");
    std::vector<Json> mine;
    for (const Json& rule : call.model.rules) {
        if (rule.get("account_id").asInt(0) == mailbox.id && rule.get("enabled").asBool(true) &&
            !rule.get("value").asString().empty())
            mine.push_back(rule);
    }
    std::stable_sort(mine.begin(), mine.end(), [](const Json& a, const Json& b) {
        return a.get("sort").asInt(0) < b.get("sort").asInt(0);
    });
    std::set<uint64_t> taken;
    int64_t matched = 0;
    std::map<std::string, int64_t> filed;
    for (const Json& rule : mine) {
        std::vector<uint64_t> hits;
        for (const auto& [uid, message] : inbox.messages) {
            if (!taken.contains(uid) && ifind(ruleText(message, rule.get("field").asString()),
                                              rule.get("value").asString()) != std::string::npos)
                hits.push_back(uid);
        }
        if (hits.empty()) continue;
        for (uint64_t uid : hits) {
            KivoMessage& message = inbox.messages.at(uid);
            if (rule.get("mark_read").asBool(false)) message.flags |= kFlagSeen;
            if (rule.get("flag").asBool(false)) message.flags |= kFlagFlagged;
        }
        const std::string target = rule.get("folder").asString();
        if (target.empty()) {
            call.model.changed(mailbox, inbox);
        } else {
            call.model.move(mailbox, inbox, call.folder(mailbox, target), hits);
            filed[target] += static_cast<int64_t>(hits.size());
        }
        taken.insert(hits.begin(), hits.end());
        matched += static_cast<int64_t>(hits.size());
    }
    Json folders = Json::object();
    for (const auto& [name, count] : filed) folders.set(name, count);
    Json body = Json::object();
    body.set("matched", matched);
    body.set("folders", folders);
    return body;
}

}  // namespace

void addRuleActions(KivoActions& actions) {
    actions.add("rules", rules);
    actions.add("rule_save", ruleSave);
    actions.add("rule_delete", ruleDelete);
    actions.add("rule_order", ruleOrder);
    actions.add("rules_run", rulesRun);
}

}  // namespace kivo::test
