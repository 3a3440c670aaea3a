// The way back from a task or an event to its message in a mailbox on the Kivo server double: the server
// says where the message is now and it opens there, leaving the sheet and the views; with the server
// stopped it opens where the reference says; an answer that comes after the user went on to another sheet
// is offered in a toast, and one that comes while the window is locked does nothing.

#include "calendar/cal_env.h"
#include "store/store.h"
#include "tests/views/notes/server_mailbox_fixture.h"
#include "views/notes/mail_ref.h"

namespace kivo::test {
namespace {

class LinkedMailServer : public ServerMailboxTest {
protected:
    void SetUp() override {
        uid = addBudget("<b2@example.test>");
        App& a = unlocked();
        a.stopWatchers();
    }
    std::string reference() { return mailRefJson(budgetRef(uid, "<b2@example.test>")); }
    bool opened(const std::string& folder, uint64_t at) {
        return app->curAccount == accountId && app->curFolder == folder && app->curUid == at;
    }

    uint64_t uid = 0;
};

TEST_F(LinkedMailServer, AMovedMessageOpensWhereTheServerSaysLeavingSheetAndViews) {
    const uint64_t moved = archive(uid);
    app->openTasks();
    app->openSettings(2);  // stands for the sheet the reference was opened from
    ASSERT_EQ(app->sheet, 1);
    app->openLinkedMail(reference());
    EXPECT_EQ(app->toastText, u"Finding the email\u2026");
    ASSERT_TRUE(until([&] { return opened("Archive", moved); }));
    EXPECT_EQ(app->sheet, 0);
    EXPECT_FALSE(app->tasksOpen);
    EXPECT_FALSE(app->calOpen);
    const std::vector<KivoRecord> asked = server->log("note_find_mail");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].args.get("account").asInt(), KivoServer::kMailbox);
    EXPECT_EQ(asked[0].args.get("uid").asInt(), int64_t(uid));
    EXPECT_EQ(asked[0].args.get("msgid").asString(), "<b2@example.test>");
}

TEST_F(LinkedMailServer, WithTheServerStoppedTheMessageOpensWhereTheReferenceSays) {
    server.reset();
    app->showCalendarAt(0, -1);
    app->openLinkedMail(reference());
    ASSERT_TRUE(until([&] { return opened("INBOX", uid); }, 40000));
    EXPECT_FALSE(app->calOpen);
}

TEST_F(LinkedMailServer, ALateAnswerNeverTakesTheUserAwayAndNothingHappensWhileLocked) {
    const uint64_t moved = archive(uid);
    const std::string before = app->curFolder;
    server->hold("note_find_mail");
    app->openLinkedMail(reference());
    ASSERT_TRUE(server->waitHeld("note_find_mail", 10000));
    app->openSettings(2);  // the user went on meanwhile
    server->release("note_find_mail");
    const std::u16string offer = u"Found the email \u2014 click here to open it";
    ASSERT_TRUE(until([&] { return app->toastText == offer; }));
    EXPECT_EQ(app->sheet, 1);
    EXPECT_EQ(app->curFolder, before);
    // The toast's click opens it.
    HotRect toast;
    toast.kind = kHotToast;
    app->click(toast);
    EXPECT_TRUE(opened("Archive", moved));
    EXPECT_EQ(app->sheet, 0);

    // An answer that comes while the window is locked.
    app->selectFolder(accountId, "INBOX", false);
    server->hold("note_find_mail");
    app->openLinkedMail(reference());
    ASSERT_TRUE(server->waitHeld("note_find_mail", 10000));
    app->lock();
    app->toastText.clear();
    server->release("note_find_mail");
    ASSERT_TRUE(until([&] { return app->workers.running() == 0; }));
    bool after = false;  // everything the lookup posted has run before this
    postToUi(app->hwnd, [&] { after = true; });
    ASSERT_TRUE(until([&] { return after; }));
    EXPECT_TRUE(app->locked);
    EXPECT_EQ(app->toastText, u"");
    EXPECT_NE(app->curFolder, "Archive");
}

TEST_F(LinkedMailServer, AReferenceToAMailboxThisPcLacksIsTold) {
    const struct {
        std::string reference;
        std::u16string told;
    } cases[] = {
        {"{}", u"That email is in a mailbox this PC doesn't have"},
        {"{\"acct\":77,\"folder\":\"INBOX\",\"uid\":1}", u"That email is in a mailbox this PC doesn't have"},
        {"{\"acct\":5,\"pc\":" + std::to_string(calendarPcId(store()) + 1) +
             ",\"folder\":\"INBOX\",\"uid\":1}",
         u"That email is in a mailbox that isn't on this PC"},
    };
    for (const auto& c : cases) {
        app->toastText.clear();
        app->openLinkedMail(c.reference);
        EXPECT_EQ(app->toastText, c.told) << c.reference;
    }
    app->toastText.clear();
    app->openLinkedMail("not json");
    EXPECT_EQ(app->toastText, u"");
    EXPECT_TRUE(server->log("note_find_mail").empty());
}

}  // namespace
}  // namespace kivo::test
