// Mail rules kept on the server: listing, saving, deleting, ordering, and (so far only in outline)
// running them.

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
    saved.set("sort", static_cast<int64_t>(stored.size()));
    bool replaced = false;
    for (Json& existing : stored) {
        if (existing.get("id").asInt(0) == saved.get("id").asInt(0)) existing = saved, replaced = true;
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

// In outline: nothing matches yet.
Json rulesRun(KivoCall&) {
    Json body = Json::object();
    body.set("matched", 0);
    body.set("folders", Json::array());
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
