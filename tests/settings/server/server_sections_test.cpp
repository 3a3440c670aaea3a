// The Mailboxes, Rules and Kivo server sections of the Settings page, painted: each mailbox's state, size
// and buttons, switching a copy on this PC off and on (refused while its server copy is in use), rule
// counts, the link with its mailboxes and waiting actions, a key this PC cannot read asking to link again,
// the days kept.

#include "tests/settings/server/server_link_fixture.h"

namespace kivo {
namespace {

using test::KivoServer;

class ServerSections : public test::ServerLinkPagesTest {};

TEST_F(ServerSections, MailboxesShowTheirStateSizeAndButtons) {
    const int64_t home = addLocal("home@example.test");
    Account off;
    off.label = "";
    off.email = off.username = "Alice@Example.test";
    off.password = "x";
    off.active = false;
    const int64_t twin = store->saveAccount(off);
    const int64_t remote = addServerMailbox("alice@example.test", 1);
    addRule(home, "a@example.org");
    App& a = open();
    a.stopWatchers();
    a.openSettings(0);
    a.localSizes[home] = 1048575;
    a.localSizes[remote] = 1048576;
    const std::u16string page = painted();
    EXPECT_NE(page.find(u"1023 KB"), std::u16string::npos);
    EXPECT_NE(page.find(u"1.0 MB"), std::u16string::npos);
    EXPECT_NE(page.find(u"Alice@Example.test  \u00b7  off \u2014 using the server's copy"),
              std::u16string::npos);
    EXPECT_NE(page.find(u"Add mailbox"), std::u16string::npos);
    // A server mailbox has no Edit or Remove, only the eraser.
    EXPECT_NE(hotOf(kHotEditMailbox, home), nullptr);
    EXPECT_EQ(hotOf(kHotEditMailbox, remote), nullptr);
    EXPECT_EQ(hotOf(kHotRemoveMailbox, remote), nullptr);
    ASSERT_NE(hotOf(kHotClearLocalCopy, remote), nullptr);
    EXPECT_EQ(hotOf(kHotClearLocalCopy, remote)->tooltip, u"Delete local data (1.0 MB on this PC)");

    // The shadowed copy cannot be switched on; the others switch.
    click(kHotLocalCopySwitch, 0, twin);
    EXPECT_TRUE(a.toastWarning);
    EXPECT_FALSE(store->account(twin)->active);
    a.selectFolder(home, "INBOX", false);
    click(kHotLocalCopySwitch, 0, home);
    EXPECT_FALSE(store->account(home)->active);
    EXPECT_EQ(a.curAccount, remote);  // the first remaining mailbox's inbox
    EXPECT_TRUE(paints(u"home@example.test  \u00b7  off"));
    click(kHotLocalCopySwitch, 0, home);
    EXPECT_TRUE(store->account(home)->active);

    // The rules: counts, the address for an empty label, the server mailbox's rules on the server.
    a.openSettings(1);
    const std::u16string rules = painted();
    EXPECT_NE(rules.find(u"1 rule"), std::u16string::npos);
    EXPECT_NE(rules.find(u"Open rules"), std::u16string::npos);
    EXPECT_EQ(rules.find(u"Alice@Example.test"), std::u16string::npos);  // switched off: not listed
    EXPECT_NE(rules.find(u"on "), std::u16string::npos);

    // Deleting the local copy asks first and names the size.
    answer = BoxAnswer::cancel;
    click(kHotClearLocalCopy, 0, home);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(),
              "Delete what this PC stores for home@example.test (1 KB)?\n\nThe mail stays on "
              "the mail server. It downloads again as you use it.");
}

TEST_F(ServerSections, TheServerSectionShowsTheLinkAndAsksToLinkAgainWhenItsKeyIsUnreadable) {
    App& a = open();
    a.openSettings(4);
    EXPECT_TRUE(paints(u"Link to a Kivo server\u2026"));

    saveServerLink(*store, {"https://127.0.0.1:1/kivo", "kdk_0123456789abcdef0123456789abcdef"});
    const int64_t remote = addServerMailbox("alice@example.test", 1);
    for (int i = 0; i < 3; ++i) store->queueOp(remote, "op" + std::to_string(i), "flag", "{}");
    a.reloadServerLink();
    a.openSettings(4);
    EXPECT_TRUE(
        paints(u"Linked to 127.0.0.1:1/kivo  \u00b7  1 mailbox  \u00b7  3 actions waiting to reach it"));
    EXPECT_TRUE(paints(u"Choose mailboxes\u2026"));
    EXPECT_TRUE(paints(u"90 d"));
    click(kHotLinkDays, 180);
    EXPECT_EQ(store->getSetting("link.days", ""), "180");
    EXPECT_EQ(a.settingsReadings.linkDays, 180);

    a.serverUnlinked = true;
    EXPECT_TRUE(paints(u"The server unlinked this PC"));
    EXPECT_NE(hotOf(kHotLinkThisPc), nullptr);
    a.serverUnlinked = false;

    // A key that does not unseal here counts as no link, and the section says to link again.
    store->setSetting("link.key", "bm90IHNlYWxlZA==");
    a.reloadServerLink();
    EXPECT_FALSE(a.linked());
    EXPECT_TRUE(a.serverKeyUnreadable);
    EXPECT_TRUE(paints(u"This PC can't read its key for the server"));
    EXPECT_TRUE(paints(u"Link again\u2026"));
    click(kHotLinkThisPc);
    EXPECT_EQ(a.sheet, kSheetLinkForm);
    EXPECT_EQ(a.linkAddressField.text, u"127.0.0.1:1/kivo");
}

}  // namespace
}  // namespace kivo
