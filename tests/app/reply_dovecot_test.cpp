// A reply opened from the main window against Dovecot and Postfix: the compose window starts with the
// sender as recipient, "Re: " and the quoted text, and once the reply is sent its copy is in Sent once and
// the original carries \Answered on the server.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/app.h"
#include "app/pin_lock.h"
#include "net/imap.h"
#include "store/store.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/windows/compose_fixture.h"
#include "ui/wide_text.h"
#include "windows/compose_window.h"

namespace kivo {
namespace {

using test::MailPeers;

TEST(ReplyDovecot, AReplyFromTheMainWindowIsFilledAndMarksTheOriginalAnswered) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    test::TestCa::get().trust();
    test::TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    MailPeers& peers = MailPeers::shared();
    const test::MailUser user = peers.addUser();
    const test::MailUser& bob = MailPeers::bob();
    std::unique_ptr<Imap> other =
        test::otherClient(peers.imap().host, peers.imap().port, user.name, user.password);
    test::appendRaw(*other, "INBOX",
                    "From: Bob <" + bob.address + ">\r\nTo: Reader <" + user.address +
                        ">\r\nSubject: Plans\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\n"
                        "Message-ID: <plans@example.org>\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: text/plain\r\n\r\nShall we meet?\r\n");

    auto store = std::make_unique<Store>(dir.file("kivo.sqlite"));
    const int64_t id = store->saveAccount(test::mailboxOf(peers, user, "Reader"));
    PinLock(*store).setPin("2468");
    auto app = std::make_unique<App>(*store);
    ASSERT_TRUE(app->create(true));
    App& a = *app;
    auto settle = [&](const std::function<bool()>& done, int ms = 30000) {
        pumpUi(ms, done);
        pumpUi(200);
        return done();
    };
    ASSERT_TRUE(settle([&] { return !a.locked && a.rows.size() == 1; }));
    a.curUid = a.rows.front().uid;

    a.replyToSelected("reply");
    ComposeWindow* w = nullptr;
    ASSERT_TRUE(settle([&] {
        for (ChildWindow& c : a.windows)
            if (auto* cw = dynamic_cast<ComposeWindow*>(c.window.get())) w = cw;
        return w != nullptr;
    }));
    EXPECT_EQ(toUtf8(w->toField.text), "Bob <" + bob.address + ">");
    EXPECT_EQ(toUtf8(w->ccField.text), "");
    EXPECT_EQ(toUtf8(w->subjectField.text), "Re: Plans");
    EXPECT_NE(toUtf8(w->bodyArea.text).find("> Shall we meet?"), std::string::npos)
        << toUtf8(w->bodyArea.text);
    EXPECT_EQ(w->accountId, id);
    EXPECT_EQ(w->init.inReplyTo, "<plans@example.org>");

    w->send();
    auto answered = [&] {
        other->select("INBOX", true, true);
        return !other->uidSearch({{"ANSWERED", false}}, false).empty();
    };
    EXPECT_TRUE(settle(answered, 60000)) << toUtf8(a.toastText);
    EXPECT_EQ(a.toastText, u"Message sent");
    // The copy in Sent is filed once.
    const std::string sent = a.findAccount(id)->roles["sent"];
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(settle([&] { return other->status(sent).messages >= 1; }));
    EXPECT_EQ(other->status(sent).messages, 1u);

    app.reset();
    store.reset();
}

}  // namespace
}  // namespace kivo
