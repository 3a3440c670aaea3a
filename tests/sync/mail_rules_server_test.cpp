// The rule list of a mailbox: in the store for a mailbox this PC serves, on the Kivo server double for a
// server mailbox; and the server running a server mailbox's rules.
#include <gmock/gmock.h>

#include "sync/mail_rules.h"
#include "tests/support/error_text.h"
#include "tests/sync/server_session_fixture.h"

namespace kivo {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Sets up rules in the server double's model, calls the rule functions or runs a session, then
// compares the answers with the arguments the double logged. Lists are compared by rule id in
// order, so a wrong order fails just as a missing rule does. The final test saves a second account
// that is not a server mailbox and expects the log to stay empty, so the account passed in decides
// where its rules are kept.
std::vector<int64_t> idsOf(const std::vector<Rule>& rules) {
    std::vector<int64_t> ids;
    for (const Rule& rule : rules) ids.push_back(rule.id);
    return ids;
}

// The rules these tests give the server look at the subject and mark what they file read.
Json serverRule(int64_t id, int64_t accountId, int64_t sort, const std::string& value) {
    return test::serverRule(id, accountId, sort, "subject", value, true);
}

class ServerRulesTest : public test::ServerSessionTest {};

TEST_F(ServerRulesTest, TheMailboxsRulesInTheirOrderTiesInTheServersOrder) {
    server.with([](test::KivoModel& m) {
        // Rule 12 has the lowest sort, 0, but belongs to mailbox 99, so it must be left out rather
        // than come first. Rules 13 and 14 share sort 1 and keep their list order ahead of rule 11
        // with sort 2, which gives 13, 14, 11.
        m.rules = {serverRule(11, test::KivoServer::kMailbox, 2, "c"), serverRule(12, 99, 0, "other"),
                   serverRule(13, test::KivoServer::kMailbox, 1, "a"),
                   serverRule(14, test::KivoServer::kMailbox, 1, "b")};
        return 0;
    });
    const std::vector<Rule> rules = accountRules(*store, account);
    EXPECT_THAT(idsOf(rules), ElementsAre(13, 14, 11));
    for (const Rule& rule : rules) {
        EXPECT_EQ(rule.accountId, account.id);
        EXPECT_EQ(rule.hits, 0);
        EXPECT_TRUE(rule.enabled) << "enabled unless the server says otherwise";
    }
    EXPECT_EQ(rules[0].field, "subject");
    EXPECT_EQ(rules[0].value, "a");
    EXPECT_EQ(rules[0].folder, "Archive");
    EXPECT_TRUE(rules[0].markRead);
    EXPECT_FALSE(rules[0].flag);
    // The listing names no "account" argument, unlike the rules_run call further down, which does.
    EXPECT_FALSE(server.log("rules").at(0).args.has("account"));
}

TEST_F(ServerRulesTest, SavingDeletingAndOrderingSendTheServerWhatItKeeps) {
    Rule rule;
    rule.id = 0;
    rule.accountId = account.id;
    rule.field = "from";
    rule.value = "boss@example.org";
    rule.flag = true;
    // Sort and hits hold values other than zero, and neither appears in the JSON expected below,
    // so a save that sent them would fail the comparison.
    rule.sort = 7;
    rule.hits = 3;
    const int64_t id = saveAccountRule(*store, account, rule);
    EXPECT_GT(id, 0);
    EXPECT_EQ(rule.id, 0) << "the caller's rule stays as it was";
    const Json sent = server.log("rule_save").at(0).args;
    EXPECT_FALSE(sent.has("account"));
    // The whole text is compared, so an added, missing or renamed field fails here. Id 0 is what
    // marks the rule as new.
    EXPECT_EQ(sent.get("rule").dump(),
              "{\"account_id\":1,\"enabled\":true,\"field\":\"from\",\"flag\":true,\"folder\":\"\",\"id\":0,"
              "\"mark_read\":false,\"value\":\"boss@example.org\"}");

    rule.id = id;
    rule.value = "chief@example.org";
    EXPECT_EQ(saveAccountRule(*store, account, rule), id);
    // The copy already holds the changed value; setting its id back to 0 makes the save create
    // another rule instead of replacing the first.
    Rule second = rule;
    second.id = 0;
    const int64_t secondId = saveAccountRule(*store, account, second);
    // The newer rule is put first, so the listing below can't pass by showing the rules in the
    // order they were made.
    saveRuleOrder(*store, account, {secondId, id});
    EXPECT_EQ(server.log("rule_order").at(0).args.dump(),
              "{\"ids\":[" + std::to_string(secondId) + "," + std::to_string(id) + "]}");
    EXPECT_THAT(idsOf(accountRules(*store, account)), ElementsAre(secondId, id));
    // The last rule is now the first one saved, and its new value shows that the second save
    // replaced what the server held.
    EXPECT_EQ(accountRules(*store, account).back().value, "chief@example.org");

    deleteAccountRule(*store, account, secondId);
    EXPECT_EQ(server.log("rule_delete").at(0).args.dump(), "{\"id\":" + std::to_string(secondId) + "}");
    EXPECT_THAT(idsOf(accountRules(*store, account)), ElementsAre(id));
}

TEST_F(ServerRulesTest, TheServerRunsItsOwnRulesAndItsFiguresComeBackUnchanged) {
    const auto add = [&](const std::string& subject) {
        server.addMessage(test::KivoServer::kMailbox, "INBOX", "Subject: " + subject + "\r\n\r\nx\r\n");
    };
    add("Invoice 1");
    add("invoice 2");
    add("Newsletter");
    add("Hello");
    server.with([](test::KivoModel& m) {
        // "INVOICE" has to match both "Invoice 1" and "invoice 2", whatever the case. The "hello"
        // rule belongs to mailbox 99 and must not touch this mailbox.
        m.rules = {serverRule(1, test::KivoServer::kMailbox, 0, "INVOICE"),
                   serverRule(2, test::KivoServer::kMailbox, 1, "news"), serverRule(3, 99, 2, "hello")};
        m.rules[1].set("folder", "Junk");
        return 0;
    });
    Rule ignored;
    ignored.accountId = account.id;
    ignored.field = "subject";
    ignored.value = "Hello";
    ignored.folder = "Trash";
    // Neither argument steers a server mailbox's run. The rule passed in would file "Hello" into
    // Trash and only message 4 is named, yet the figures are those of the server's own rules: two
    // invoices in Archive plus one newsletter in Junk, 3 matched.
    const RulesRun run = session()->runRules({ignored}, {4});
    EXPECT_EQ(run.matched, 3);
    EXPECT_EQ(run.folders, (std::map<std::string, int>{{"Archive", 2}, {"Junk", 1}}));
    EXPECT_EQ(server.log("rules_run").at(0).args.get("account").asInt(0), test::KivoServer::kMailbox);
    EXPECT_EQ(server.with([](test::KivoModel& m) {
        return m.mailboxes.at(test::KivoServer::kMailbox).folder("INBOX")->messages.size();
    }),
              1u);
}

TEST_F(ServerRulesTest, WithoutTheLinkNothingIsSent) {
    store->setSetting("link.url", "");
    store->setSetting("link.key", "");
    const std::string notLinked = kNotLinkedText;
    EXPECT_EQ(test::errorText([&] { accountRules(*store, account); }), notLinked);
    EXPECT_EQ(test::errorText([&] { saveAccountRule(*store, account, Rule{}); }), notLinked);
    EXPECT_EQ(test::errorText([&] { deleteAccountRule(*store, account, 1); }), notLinked);
    EXPECT_EQ(test::errorText([&] { saveRuleOrder(*store, account, {1}); }), notLinked);
    // Even a run with no rules and no messages reports the missing link instead of returning an
    // empty result.
    EXPECT_EQ(test::errorText([&] { session()->runRules({}, {}); }), notLinked);
    EXPECT_THAT(server.log(), IsEmpty());
}

// A mailbox this PC serves keeps its rules in the store.
TEST_F(ServerRulesTest, ALocalMailboxsRulesLiveInTheStore) {
    Account local;
    local.email = "me@example.test";
    local.id = store->saveAccount(local);
    const auto make = [&](const std::string& value) {
        Rule rule;
        rule.accountId = local.id;
        rule.field = "subject";
        rule.value = value;
        return saveAccountRule(*store, local, rule);
    };
    const int64_t three = make("three");
    const int64_t five = make("five");
    const int64_t seven = make("seven");
    std::vector<Rule> rules = accountRules(*store, local);
    EXPECT_THAT(idsOf(rules), ElementsAre(three, five, seven)) << "each new rule goes to the bottom";
    const int32_t fiveSort = rules[1].sort;

    // Seven is named twice and keeps its first place: it gets 1, three gets 2, and the repeat does
    // not move seven to 3.
    saveRuleOrder(*store, local, {seven, three, seven});
    rules = accountRules(*store, local);
    EXPECT_EQ(rules[0].id, seven);
    EXPECT_EQ(rules[0].sort, 1);
    EXPECT_EQ(rules[1].id, three);
    EXPECT_EQ(rules[1].sort, 2);
    EXPECT_EQ(rules[2].id, five);
    EXPECT_EQ(rules[2].sort, fiveSort) << "a rule not named keeps its place value";

    // A copy of the listed rule carries its sort of 1 along, so saving the new value leaves it at
    // the top.
    Rule changed = rules[0];
    changed.value = "seventy";
    EXPECT_EQ(saveAccountRule(*store, local, changed), seven);
    deleteAccountRule(*store, local, three);
    rules = accountRules(*store, local);
    EXPECT_THAT(idsOf(rules), ElementsAre(seven, five));
    EXPECT_EQ(rules[0].value, "seventy");
    EXPECT_THAT(server.log(), IsEmpty());
}

}  // namespace
}  // namespace kivo
