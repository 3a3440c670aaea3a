// The rules window of a mailbox on the Kivo server, against the server double: what it sends to list,
// save, reorder and delete rules, that those calls leave the window answering while they wait, and what a
// server that does not answer or fails leaves on show.

#include <gmock/gmock.h>

#include <chrono>

#include "tests/sync/server_session_fixture.h"
#include "tests/windows/rules/rules_fixture.h"

namespace kivo::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

class RulesServerTest : public RulesTest {
protected:
    RulesServerTest() : server(options()) { id = addMailbox(linkServerMailbox(*store, server)); }
    ~RulesServerTest() override {
        windows.clear();
        host.reset();  // server calls stop before the server goes
    }
    static KivoServerOptions options() {
        KivoServerOptions o;
        o.stallMs = 25000;  // past the 20 seconds the rule calls wait
        return o;
    }

    // A rule as the server keeps it.
    void seed(int64_t ruleId, const std::string& value, int64_t sort,
              int64_t mailbox = KivoServer::kMailbox) {
        server.with([&](test::KivoModel& m) {
            Json rule = serverRule(ruleId, mailbox, sort, "from", value, false);
            rule.set("flag", false);
            rule.set("enabled", true);
            m.rules.push_back(rule);
            m.nextRule = std::max(m.nextRule, ruleId + 1);
        });
    }
    bool idle(RulesWindow& w, int ms = 10000) {
        return settle(ms, [&] { return w.serverCalls == 0; });
    }
    RulesWindow& openIdle() {
        RulesWindow& w = open();
        EXPECT_TRUE(idle(w));
        return w;
    }
    std::vector<std::string> sent(const std::string& action) {
        std::vector<std::string> out;
        for (const test::KivoRecord& r : server.log(action)) out.push_back(r.args.dump());
        return out;
    }

    KivoServer server;
    int64_t id = 0;
};

TEST_F(RulesServerTest, TheWindowSendsSaveOrderAndDeleteAsTheServerReadsThem) {
    seed(7, "b", 2);
    seed(5, "a", 1);
    seed(9, "theirs", 0, 2);  // another mailbox's rule is not listed
    RulesWindow& w = openIdle();
    ASSERT_EQ(w.rules.size(), 2u);
    EXPECT_EQ(w.rules[0].value, "a");  // in the server's order of checking
    EXPECT_EQ(w.selectedId, 5);
    EXPECT_THAT(sent("rules"), ElementsAre("{}"));

    w.newRule("from", "");
    w.matchField.text = u"  news@shop.example ";
    w.onFieldChanged(&w.matchField);
    w.edit.flag = true;
    EXPECT_TRUE(w.saveRule(false));
    EXPECT_EQ(w.serverCalls, 1);
    ASSERT_TRUE(idle(w));
    EXPECT_THAT(
        sent("rule_save"),
        ElementsAre("{\"rule\":{\"account_id\":1,\"enabled\":true,\"field\":\"from\",\"flag\":true,"
                    "\"folder\":\"\",\"id\":0,\"mark_read\":false,\"value\":\"news@shop.example\"}}"));
    EXPECT_EQ(w.status, u"Saved \u2014 applies to new mail from now on");
    ASSERT_EQ(w.rules.size(), 3u);
    EXPECT_EQ(w.selectedId, 10);
    EXPECT_EQ(w.rules.back().id, 10);

    w.moveRule(-1);
    ASSERT_TRUE(idle(w));
    EXPECT_THAT(sent("rule_order"), ElementsAre("{\"ids\":[5,10,7]}"));
    EXPECT_EQ(w.rules[1].id, 10);
    EXPECT_EQ(w.selectedId, 10);

    answers = {BoxAnswer::ok};
    w.deleteRule();
    ASSERT_TRUE(idle(w));
    ASSERT_TRUE(idle(w));  // the list read again
    EXPECT_THAT(sent("rule_delete"), ElementsAre("{\"id\":10}"));
    ASSERT_EQ(w.rules.size(), 2u);
    EXPECT_EQ(w.selectedId, 7);  // the rule after the deleted one
}

TEST_F(RulesServerTest, AServerThatDoesNotAnswerGivesTheErrorWithinTheTimeOutAndTheWindowStaysUsable) {
    seed(5, "a", 1);
    RulesWindow& w = openIdle();
    server.fault("rule_save", KivoFault::Stall);
    w.matchField.text = u"a2";
    w.matchField.caret = w.matchField.anchor = 2;
    w.onFieldChanged(&w.matchField);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(w.saveRule(false));
    // While it waits, the window paints, shows that it waits, takes typing and refuses its buttons.
    EXPECT_EQ(w.serverCalls, 1);
    w.focusField(&w.matchField);
    type(w, u"z");
    EXPECT_TRUE(settle(2000, [&] { return w.matchField.text == u"a2z"; }));
    EXPECT_FALSE(hasHot(w, kHotSaveRule));
    EXPECT_FALSE(hasHot(w, kHotNewRule));
    w.onKey('N', true, false);
    EXPECT_FALSE(w.isNew);

    ASSERT_TRUE(idle(w, 30000));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 24.0);  // the call's time-out, not the server's stall
    EXPECT_THAT(toUtf8(w.status), StartsWith("Not saved: "));
    EXPECT_THAT(toUtf8(w.status), HasSubstr("timed out"));
    EXPECT_TRUE(w.statusIsError);
    EXPECT_EQ(w.toastText, w.status);
    EXPECT_TRUE(w.dirty);  // nothing lost: the editor still holds the change
    EXPECT_TRUE(hasHot(w, kHotSaveRule));

    // Usable again: the next save goes through.
    EXPECT_TRUE(w.saveRule(false));
    ASSERT_TRUE(idle(w));
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(w.edit.value, "a2z");
    EXPECT_FALSE(w.dirty);
}

TEST_F(RulesServerTest, ARefusedListIsSaidInTheEmptyEditorAndOtherCallsReportTheirOwnFailure) {
    server.fault("rules", KivoFault::Broken);
    RulesWindow& w = openIdle();
    EXPECT_THAT(w.rules, IsEmpty());
    EXPECT_THAT(toUtf8(w.status), StartsWith("Couldn't load this mailbox's rules from the server: "));
    EXPECT_TRUE(w.statusIsError);

    seed(5, "a", 1);
    seed(6, "b", 2);
    w.loadRules(0);
    ASSERT_TRUE(idle(w));
    ASSERT_TRUE(w.selectRule(6));
    server.fault("rule_order", KivoFault::Broken);
    w.moveRule(-1);
    ASSERT_TRUE(idle(w));
    ASSERT_TRUE(idle(w));
    EXPECT_THAT(toUtf8(w.toastText), StartsWith("Couldn't reorder: "));
    EXPECT_EQ(w.rules[1].id, 6);  // read again: the order the server keeps
    EXPECT_EQ(w.selectedId, 6);

    server.fault("rule_delete", KivoFault::Broken);
    answers = {BoxAnswer::ok};
    w.deleteRule();
    ASSERT_TRUE(idle(w));
    EXPECT_THAT(toUtf8(w.toastText), StartsWith("Not deleted: "));
    EXPECT_EQ(w.rules.size(), 2u);
    EXPECT_EQ(w.selectedId, 6);
}

TEST_F(RulesServerTest, ClosingWithAChangedRuleWaitsForTheSaveThenCloses) {
    seed(5, "a", 1);
    RulesWindow& w = openIdle();
    w.matchField.text = u"a2";
    w.onFieldChanged(&w.matchField);
    EXPECT_FALSE(w.onClose());  // not yet: the save is on its way
    EXPECT_TRUE(settle(10000, [&] { return host->closed == 1; }));
    EXPECT_THAT(questions, IsEmpty());
    EXPECT_EQ(server.with([](test::KivoModel& m) { return m.rules[0].get("value").asString(); }), "a2");
}

TEST_F(RulesServerTest, ARunOnAServerMailboxIsTheServersOwnAndShowsItsCounts) {
    seed(5, "news@shop.example", 1);
    for (const char* subject : {"Deals", "More deals"})
        server.addMessage(
            KivoServer::kMailbox, "INBOX",
            std::string("From: news@shop.example\r\nSubject: ") + subject + "\r\n\r\nText.\r\n");
    server.addMessage(KivoServer::kMailbox, "INBOX",
                      "From: bob@example.test\r\nSubject: Hi\r\n\r\nText.\r\n");
    RulesWindow& w = openIdle();
    w.runNow();
    ASSERT_TRUE(settle(20000, [&] { return !w.running && w.serverCalls == 0; }));
    EXPECT_EQ(w.status, u"2 messages matched  \u00b7  2 \u2192 Archive");
    EXPECT_THAT(sent("rules_run"), ElementsAre("{\"account\":1}"));
    EXPECT_THAT(host->changed, ElementsAre(testing::Pair(id, "INBOX"), testing::Pair(id, "Archive")));
    EXPECT_EQ(server.with([](test::KivoModel& m) {
        return m.mailboxes.at(KivoServer::kMailbox).folder("Archive")->messages.size();
    }),
              2u);
}

}  // namespace
}  // namespace kivo::test
