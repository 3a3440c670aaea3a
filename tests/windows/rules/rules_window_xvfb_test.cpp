// The rules window on the test's X server (run under Xvfb): opened by the main window from its entries,
// then a walk through the list, a new rule typed into the editor, the "Move to" menu and a run over a
// Dovecot inbox, clicked and typed with xdotool and photographed at each step.

#include <gmock/gmock.h>

#include <cstdio>

#include "app/sheet_kind.h"
#include "net/imap.h"
#include "tests/app/app_fixture.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/support/test_ca.h"
#include "tests/support/wait_until.h"
#include "tests/ui/desktop.h"
#include "tests/windows/rules/rules_fixture.h"
#include "ui/window_placement.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;
using testing::ElementsAre;

constexpr int kLeft = 40, kTop = 30;

std::string centreOf(const RulesWindow& w, int kind) {
    for (const HotRect& h : w.hots) {
        if (h.kind != kind) continue;
        return std::to_string(kLeft + int(h.rect.x + h.rect.width / 2)) + " " +
               std::to_string(kTop + int(h.rect.y + h.rect.height / 2));
    }
    ADD_FAILURE() << "nothing of kind " << kind << " on show";
    return "0 0";
}

class RulesXvfb : public test::RulesTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(initUi()) << "needs an X server";
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
        test::TestCa::get().trust();
    }
};

TEST_F(RulesXvfb, ListEditorMoveToMenuAndARunPhotographed) {
    test::MailPeers& peers = test::MailPeers::shared();
    const test::MailUser user = peers.addUser();
    Account a = test::imapMailboxOf(user, peers.imap());
    a.label = "Alice";
    a.color = "#3b82f6";
    const int64_t box = addMailbox(a);
    addMailbox("bob@example.test");
    auto imap = test::otherClient(peers.imap().host, peers.imap().port, user.name, user.password);
    for (const char* folder : {"Bills", "Newsletters"}) imap->createFolder(folder);
    for (int i = 0; i < 3; ++i)
        test::appendRaw(*imap, "INBOX", test::shortMessage("Deals " + std::to_string(i)));
    test::appendRaw(*imap, "INBOX", "From: billing@example.net\r\nSubject: Invoice 7\r\n\r\nPay.\r\n");
    auto folder = [](const std::string& name, std::vector<std::string> flags = {}) {
        Folder f;
        f.name = f.display = name;
        f.delim = "/";
        f.flags = std::move(flags);
        return f;
    };
    host->folderLists[box] = {folder("INBOX"), folder("Bills"), folder("Newsletters"),
                              folder("All", {"\\All"}), folder("Trash", {"\\Trash"})};
    host->roles = {{"Trash", "trash"}};
    addRule(box, "subject", "invoice", "Bills", true);
    addRule(box, "from", "boss@example.org", "", false, true);
    WindowPlacement placement;
    placement.normal = {kLeft, kTop, kLeft + 1000, kTop + 660};
    store->setSetting("ui_ruleswin", encodePlacement(placement));

    windows.push_back(std::make_unique<RulesWindow>(*host, *host));
    RulesWindow& w = *windows.back();
    ASSERT_TRUE(w.open());
    w.findOrAdd(box, "", "");
    ASSERT_TRUE(test::waitUntil(5000, [&] {
        pumpUi(20);
        return !w.hots.empty();
    }));
    std::printf("screenshot: %s\n", screenshot("rules_list.png").c_str());

    // A new rule: typed, its folder chosen from the menu, saved with Enter.
    ASSERT_EQ(xdo("mousemove " + centreOf(w, kHotNewRule) + " click 1"), 0);
    ASSERT_TRUE(w.isNew);
    ASSERT_EQ(xdo("type --delay 20 'sender@example.org'"), 0);
    EXPECT_EQ(w.matchField.text, u"sender@example.org");
    std::printf("screenshot: %s\n", screenshot("rules_editor.png").c_str());
    ASSERT_EQ(xdo("mousemove " + centreOf(w, kHotRuleFolder) + " click 1"), 0);
    ASSERT_TRUE(w.menuOpen);
    std::vector<std::u16string> labels;
    for (const MenuItem& m : w.menuItems) labels.push_back(m.label);
    EXPECT_THAT(labels, ElementsAre(u"Move to", u"Don't move", u"Bills", u"Newsletters", u"Trash"));
    std::printf("screenshot: %s\n", screenshot("rules_move_to_menu.png").c_str());
    // The "Newsletters" row of the menu.
    std::string row;
    for (const HotRect& h : w.hots)
        if (h.kind == kHotMenuRow && h.index == 3)
            row = std::to_string(kLeft + int(h.rect.x + h.rect.width / 2)) + " " +
                  std::to_string(kTop + int(h.rect.y + h.rect.height / 2));
    ASSERT_FALSE(row.empty());
    ASSERT_EQ(xdo("mousemove " + row + " click 1"), 0);
    EXPECT_EQ(w.edit.folder, "Newsletters");
    w.focusField(&w.matchField);
    ASSERT_EQ(xdo("key Return"), 0);
    ASSERT_FALSE(w.isNew);
    ASSERT_EQ(w.rules.size(), 3u);

    // The run: its button, the busy label, then the result in the status line and a toast.
    ASSERT_EQ(xdo("mousemove " + centreOf(w, kHotRunNow) + " click 1"), 0);
    ASSERT_TRUE(test::waitUntil(30000, [&] {
        pumpUi(20);
        return !w.running;
    }));
    pumpUi(200);
    EXPECT_EQ(w.status, u"4 messages matched  \u00b7  1 \u2192 Bills  \u00b7  3 \u2192 Newsletters");
    std::printf("screenshot: %s\n", screenshot("rules_run_result.png").c_str());
    windows.clear();
    pumpUi(100);
}

class AppRules : public test::AppTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(initUi()) << "needs an X server";
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
    }
    ~AppRules() override { app.reset(); }

    std::vector<RulesWindow*> rulesWindows() {
        std::vector<RulesWindow*> out;
        for (ChildWindow& c : app->windows)
            if (auto* w = dynamic_cast<RulesWindow*>(c.window.get())) out.push_back(w);
        return out;
    }
};

TEST_F(AppRules, TheMainWindowOpensOneRulesWindowAtTheMailboxOrASendersRule) {
    App& a = start();
    a.locked = false;
    a.openRules(0, "", "");
    EXPECT_EQ(a.toastText, u"Add a mailbox first");
    EXPECT_TRUE(rulesWindows().empty());

    Account first, second;
    first.label = "home";
    first.email = "ann@example.test";
    second.label = "work";
    second.email = "ann@work.test";
    store().saveAccount(first);
    const int64_t work = store().saveAccount(second);
    a.loadAccounts();
    a.curAccount = work;
    // From Settings (or a mailbox's menu): the mailbox on show.
    a.openRules(0, "", "");
    ASSERT_EQ(rulesWindows().size(), 1u);
    RulesWindow* w = rulesWindows()[0];
    EXPECT_EQ(w->accountId, work);
    EXPECT_FALSE(w->isNew);
    // From the reader's "Make a rule for this sender…": the same window, a new rule for the sender.
    a.openRules(work, "from", "news@shop.example");
    ASSERT_EQ(rulesWindows().size(), 1u);
    EXPECT_TRUE(w->isNew);
    EXPECT_EQ(w->matchField.text, u"news@shop.example");
    EXPECT_EQ(w->status, u"New rule \u2014 choose what should happen, then Save");
    // Closed, it goes from the main window's list.
    w->dirty = false;
    w->requestClose();
    EXPECT_TRUE(test::waitUntil(5000, [&] {
        pumpUi(20);
        return rulesWindows().empty();
    }));
}

}  // namespace
}  // namespace kivo
