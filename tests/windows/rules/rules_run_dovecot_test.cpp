// "Run on inbox now" against a seeded Dovecot inbox: the first matching rule wins, the counts per folder in
// folder-name order, the hit counts, the status text in singular and plural, the main window refreshed even
// when the window closed during the run, and the runs that never start.

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/imap.h"
#include "sync/session.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/support/test_ca.h"
#include "tests/windows/rules/rules_fixture.h"

namespace kivo {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

class RulesRunTest : public test::RulesTest {
protected:
    RulesRunTest() {
        test::TestCa::get().trust();
        test::MailPeers& peers = test::MailPeers::shared();
        user = peers.addUser();
        Account a = test::imapMailboxOf(user, peers.imap());
        a.label = "Alice";
        box = addMailbox(a);
        imap = test::otherClient(peers.imap().host, peers.imap().port, user.name, user.password);
        for (const char* folder : {"Archive", "Newsletters", "Bills"}) imap->createFolder(folder);
    }

    void deliver(const std::string& from, const std::string& subject) {
        test::appendRaw(*imap, "INBOX",
                        "From: " + from + "\r\nTo: reader@example.test\r\nSubject: " + subject +
                            "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\n\r\nText.\r\n");
    }
    uint64_t count(const std::string& folder) {
        imap->select(folder, true, true);
        std::vector<ImapArg> all = {{"ALL", false}};
        return imap->uidSearch(all, false).size();
    }
    int64_t hitsOf(int64_t ruleId) {
        for (const Rule& r : store->rules(box))
            if (r.id == ruleId) return r.hits;
        return -1;
    }
    void run(RulesWindow& w) {
        host->changed.clear();
        w.runNow();
        EXPECT_TRUE(w.running);
        EXPECT_EQ(w.status, u"Running on the inbox\u2026");
        ASSERT_TRUE(settle(30000, [&] { return !w.running; }));
    }

    test::MailUser user;
    int64_t box = 0;
    std::unique_ptr<Imap> imap;
};

TEST_F(RulesRunTest, TheFirstMatchingRuleWinsAndTheCountsGoByFolderName) {
    deliver("News <news@shop.example>", "Weekly deals");
    deliver("News <news@shop.example>", "Invoice for your order");  // both rules match: the first wins
    deliver("news@shop.example", "More deals");
    deliver("Billing <billing@example.net>", "Invoice 42");
    deliver("Boss <boss@example.org>", "Plans");
    deliver("Someone <someone@example.net>", "Hello");

    // Rule text is a search value, never IMAP syntax: this one looks for the odd subject and finds none.
    const int64_t odd = addRule(box, "subject", "x\" OR ALL \"", "Archive");
    const int64_t news = addRule(box, "from", "NEWS@shop.example", "Newsletters");
    const int64_t bills = addRule(box, "subject", "invoice", "Bills", true);
    const int64_t boss = addRule(box, "from", "boss@", "", false, true);  // flags only: no folder entry
    RulesWindow& w = open();
    run(w);

    EXPECT_EQ(w.status, u"5 messages matched  \u00b7  1 \u2192 Bills  \u00b7  3 \u2192 Newsletters");
    EXPECT_FALSE(w.statusIsError);
    EXPECT_EQ(w.toastText, w.status);
    EXPECT_FALSE(w.toastWarning);
    EXPECT_EQ(count("INBOX"), 2u);
    EXPECT_EQ(count("Newsletters"), 3u);
    EXPECT_EQ(count("Bills"), 1u);
    EXPECT_EQ(count("Archive"), 0u);
    EXPECT_EQ(hitsOf(odd), 0);
    EXPECT_EQ(hitsOf(news), 3);
    EXPECT_EQ(hitsOf(bills), 1);
    EXPECT_EQ(hitsOf(boss), 1);
    // The list shows them; the main window refreshed the inbox, then the targets by name.
    ASSERT_EQ(w.rules.size(), 4u);
    EXPECT_EQ(w.rules[1].hits, 3);
    EXPECT_THAT(host->changed, ElementsAre(Pair(box, "INBOX"), Pair(box, "Bills"), Pair(box, "Newsletters")));

    // Without the flagging rule, one more message: the singular.
    store->deleteRule(boss);
    w.loadRules(0);
    deliver("Billing <billing@example.net>", "Invoice 43");
    run(w);
    EXPECT_EQ(w.status, u"1 message matched  \u00b7  1 \u2192 Bills");
    EXPECT_EQ(hitsOf(bills), 2);
    // Nothing left to match: only the inbox is refreshed.
    run(w);
    EXPECT_EQ(w.status, u"Nothing in the inbox matched");
    EXPECT_THAT(host->changed, ElementsAre(Pair(box, "INBOX")));
}

TEST_F(RulesRunTest, AWindowClosedDuringTheRunStillHasTheMainWindowRefreshed) {
    deliver("News <news@shop.example>", "Weekly deals");
    addRule(box, "from", "news@shop.example", "Newsletters");
    RulesWindow& w = open();
    // A job ahead of the run holds the lane until the window is gone.
    std::atomic<bool> release{false};
    host->laneFor(box).post(
        [&release](Session&) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        {});
    w.runNow();
    ASSERT_TRUE(w.running);
    windows.clear();  // closed
    release = true;
    EXPECT_TRUE(settle(30000, [&] { return host->changed.size() == 2; }));
    EXPECT_THAT(host->changed, ElementsAre(Pair(box, "INBOX"), Pair(box, "Newsletters")));
    EXPECT_EQ(count("Newsletters"), 1u);
}

TEST_F(RulesRunTest, RunsThatCannotStartSayWhyAndPostNothing) {
    const int64_t only = addRule(box, "from", "news@shop.example", "Newsletters");
    RulesWindow& w = open();
    ASSERT_EQ(w.selectedId, only);
    // A changed rule without an action blocks the run.
    w.edit.folder.clear();
    w.dirty = true;
    w.runNow();
    EXPECT_FALSE(w.running);
    EXPECT_EQ(toUtf8(w.toastText), kNeedActionText);
    EXPECT_EQ(toUtf8(w.status), kNeedActionText);
    // Every rule switched off.
    w.edit.folder = "Newsletters";
    w.edit.enabled = false;
    ASSERT_TRUE(w.saveRule(false));
    w.runNow();
    EXPECT_FALSE(w.running);
    EXPECT_EQ(w.toastText, u"No rules are switched on for this mailbox");
    EXPECT_TRUE(w.toastWarning);
    EXPECT_TRUE(host->lanes.empty());  // no job was posted
    // A second press while a run is under way starts nothing more.
    w.edit.enabled = true;
    ASSERT_TRUE(w.saveRule(false));
    w.runNow();
    w.runNow();
    ASSERT_TRUE(settle(30000, [&] { return !w.running; }));
    EXPECT_THAT(host->changed, ElementsAre(Pair(box, "INBOX")));
}

TEST_F(RulesRunTest, AnInboxThatCannotBeReadEndsWithTheErrorAndNoToast) {
    Account broken = *store->account(box);
    broken.imapPort = 1;  // nothing listens
    store->saveAccount(broken);
    addRule(box, "from", "news@shop.example", "Newsletters");
    RulesWindow& w = open();
    w.runNow();
    ASSERT_TRUE(settle(30000, [&] { return !w.running; }));
    EXPECT_EQ(w.status.rfind(u"Couldn't run the rules: ", 0), 0u) << toUtf8(w.status);
    EXPECT_TRUE(w.statusIsError);
    EXPECT_THAT(w.toastText, IsEmpty());
    EXPECT_THAT(host->changed, IsEmpty());
}

}  // namespace
}  // namespace kivo
