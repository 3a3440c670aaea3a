// Compose windows opened by the main window (run under Xvfb: the compose windows are real ones): a new
// message from Ctrl+N, cascading, a stored draft raised rather than opened twice, no mailbox (the form to
// add one opens), and quitting with two unsent messages whose drafts are saved to Dovecot, one of them
// failing.

#include <gmock/gmock.h>

#include "app/pin/pin_lock.h"
#include "app/sheet_kind.h"
#include "tests/app/app_fixture.h"
#include "tests/peers/mail_peers.h"
#include "tests/support/test_ca.h"
#include "tests/windows/compose/compose_fixture.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::MailPeers;
using testing::StartsWith;

class AppCompose : public test::AppTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(initUi()) << "needs an X server";
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
        test::TestCa::get().trust();
    }
    AppCompose() {
        setMessageBoxHandler([this](const MessageBoxRequest& r) {
            asked.push_back(r.text);
            return answer;
        });
    }
    ~AppCompose() override {
        app.reset();
        setMessageBoxHandler({});
    }

    App& unlocked() {
        App& a = start();
        a.locked = false;
        return a;
    }
    std::vector<ComposeWindow*> composeWindows() {
        std::vector<ComposeWindow*> out;
        for (ChildWindow& c : app->windows)
            if (auto* w = dynamic_cast<ComposeWindow*>(c.window.get())) out.push_back(w);
        return out;
    }
    PixelRect placeOf(ComposeWindow* w) {
        ShowState state;
        PixelRect r;
        EXPECT_TRUE(getWindowPlacement(w->hwnd, state, r));
        return r;
    }

    std::vector<std::string> asked;
    BoxAnswer answer = BoxAnswer::cancel;
};

TEST_F(AppCompose, NewMessageOpensFromTheMailboxOnShowAndADraftIsRaisedNotOpenedTwice) {
    App& a = unlocked();
    a.composeNew();
    EXPECT_EQ(a.toastText, u"Add a mailbox first");
    EXPECT_TRUE(composeWindows().empty());
    EXPECT_EQ(a.sheet, kSheetAccountForm);  // without any mailbox, the form to add one
    a.closeSheet();

    Account first, second;
    first.label = "home";
    first.email = "ann@example.test";
    first.signature = "Ann";
    second.label = "work";
    second.email = "ann@work.test";
    second.signature = "Ann at work";
    const int64_t home = store().saveAccount(first);
    const int64_t work = store().saveAccount(second);
    a.loadAccounts();  // as saving the mailbox form does
    key('N', true);
    ASSERT_EQ(composeWindows().size(), 1u);
    EXPECT_EQ(composeWindows()[0]->accountId, home);  // nothing on show: the first mailbox
    EXPECT_EQ(composeWindows()[0]->bodyArea.text, u"\n\n-- \nAnn");
    a.curAccount = work;
    key('N', true);
    ASSERT_EQ(composeWindows().size(), 2u);
    EXPECT_EQ(composeWindows()[1]->accountId, work);
    const PixelRect one = placeOf(composeWindows()[0]), two = placeOf(composeWindows()[1]);
    EXPECT_EQ(two.left - one.left, 28);
    EXPECT_EQ(two.top - one.top, 28);
    EXPECT_EQ(one.right - one.left, 900);
    EXPECT_EQ(a.windowCount, 2);

    ComposeInit draft;
    draft.accountId = work;
    draft.mode = "draft";
    draft.signature = false;
    draft.draftFolder = "Drafts";
    draft.draftUid = 7;
    draft.draftMessageId = "<d@work.test>";
    a.openCompose(draft);
    ASSERT_EQ(composeWindows().size(), 3u);
    EXPECT_EQ(composeWindows()[2]->bodyArea.text, u"");  // a draft gets no new signature
    a.openCompose(draft);
    EXPECT_EQ(composeWindows().size(), 3u);
    draft.draftUid = 0;  // the same draft named by its Message-ID alone
    a.openCompose(draft);
    EXPECT_EQ(composeWindows().size(), 3u);

    // A closed compose window leaves the main window's list.
    composeWindows()[0]->requestClose();
    settle();
    EXPECT_EQ(composeWindows().size(), 2u);
}

TEST_F(AppCompose, QuittingWithTwoUnsentMessagesWaitsForBothSavesAlsoWhenOneFails) {
    MailPeers& peers = MailPeers::shared();
    const test::MailUser user = peers.addUser();
    Account good = test::mailboxOf(peers, user);
    Account bad = test::mailboxOf(peers, peers.addUser());
    bad.password = "wrong";
    const int64_t goodId = store().saveAccount(good);
    const int64_t badId = store().saveAccount(bad);
    App& a = unlocked();
    a.loadAccounts();
    for (int64_t id : {goodId, badId}) {
        ComposeInit init;
        init.accountId = id;
        a.openCompose(init);
        test::sendChars(composeWindows().back()->hwnd, u"bob@example.test");
    }
    ASSERT_EQ(composeWindows().size(), 2u);
    ComposeWindow* saved = composeWindows()[0];
    ComposeWindow* failing = composeWindows()[1];
    const WindowHandle main = a.hwnd;
    answer = BoxAnswer::yes;
    a.quit();
    EXPECT_EQ(asked.back(), "2 messages are still being written.\n\nSave as draft before quitting?");
    EXPECT_TRUE(windowExists(main));  // the saves run on the lanes
    EXPECT_EQ(saved->busy, ComposeBusy::Saving);
    EXPECT_EQ(failing->busy, ComposeBusy::Saving);
    pumpUi(30000, [&] { return !windowExists(main); });
    ASSERT_FALSE(windowExists(main));
    EXPECT_EQ(saved->busy, ComposeBusy::Idle);
    EXPECT_EQ(failing->busy, ComposeBusy::Idle);
    EXPECT_EQ(saved->draftAccount, goodId);
    EXPECT_TRUE(failing->statusIsError);
    EXPECT_THAT(toUtf8(failing->status), StartsWith("Draft not saved: "));
    EXPECT_EQ(peers.doveadm({"-f", "flow", "mailbox", "status", "-u", user.name, "messages", "Drafts"}),
              "Drafts messages=1\n");
}

}  // namespace
}  // namespace kivo
