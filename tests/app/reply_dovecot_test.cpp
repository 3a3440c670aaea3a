// Compose windows opened from the main window against Dovecot and Postfix: a reply starts with the sender as
// recipient, "Re: " and the quoted text; a forward carries the message's attachment; a stored draft reopens
// without a signature and in one window only. Once sent, the copy is in Sent once (shown at once when Sent
// is on show), the draft is gone, and the answered message carries \Answered on the server and in the list
// on show, also when only its Message-ID was known (a draft written earlier).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "net/imap.h"
#include "tests/app/dovecot_main_window.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/ui/desktop.h"
#include "ui/wide_text.h"
#include "windows/compose/compose_window.h"

namespace kivo {
namespace {

using test::MailPeers;

std::string plans(const std::string& from, const std::string& to) {
    return "From: Bob <" + from + ">\r\nTo: Reader <" + to +
           ">\r\nSubject: Plans\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\n"
           "Message-ID: <plans@example.org>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
           "--b1\r\nContent-Type: text/plain\r\n\r\nShall we meet?\r\n"
           "--b1\r\nContent-Type: application/pdf; name=\"plan.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"plan.pdf\"\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\n"
           "JVBERi0xLjQgcGxhbiBmb3IgVHVlc2RheQo=\r\n--b1--\r\n";
}

class ReplyDovecot : public test::DovecotMainWindow {
protected:
    ReplyDovecot() : DovecotMainWindow(MailPeers::shared()) {}

    void SetUp() override {
        ASSERT_TRUE(initUi()) << "needs an X server";
        DovecotMainWindow::SetUp();
        append("INBOX", plans(MailPeers::bob().address, user.address));
        Account a = test::mailboxOf(servers, user, "Reader");
        a.signature = "Reader, on the road";
        id = store->saveAccount(a);
        ASSERT_TRUE(openOnDesktop([&] { return app->rows.size() == 1; }));
        ASSERT_TRUE(settle([&] {
            AccountEntry* e = app->findAccount(id);
            return !e->roles["sent"].empty() && !e->roles["drafts"].empty();
        }));
        sent = app->findAccount(id)->roles["sent"];
        drafts = app->findAccount(id)->roles["drafts"];
    }

    // The compose windows open now, oldest first.
    std::vector<ComposeWindow*> composeWindows() {
        std::vector<ComposeWindow*> out;
        for (ChildWindow& c : app->windows)
            if (auto* w = dynamic_cast<ComposeWindow*>(c.window.get()); w && w->hwnd) out.push_back(w);
        return out;
    }
    ComposeWindow* waitForCompose() {
        ComposeWindow* w = nullptr;
        settle([&] {
            auto open = composeWindows();
            w = open.empty() ? nullptr : open.back();
            return w != nullptr;
        });
        return w;
    }
    // The compose window of a "reply" or "forward" to the first message of the list; null when none came.
    ComposeWindow* composeFromFirst(const char* mode) {
        app->curUid = app->rows.front().uid;
        app->replyToSelected(mode);
        return waitForCompose();
    }
    // The raw texts of the folder's messages as another client sees them.
    std::vector<std::string> rawIn(const std::string& folder) {
        other().select(folder, true, true);
        std::vector<std::string> out;
        if (other().uidSearch({{"ALL", false}}, false).empty()) return out;
        for (auto& [uid, items] : other().fetch("1:*", "(UID BODY.PEEK[])", true))
            out.push_back(items["BODY[]"].text);
        return out;
    }
    std::vector<uint64_t> search(const std::string& folder, const std::string& key) {
        other().select(folder, true, true);
        return other().uidSearch({{key, false}}, false);
    }
    void chooseFolder(const std::string& folder, size_t rows) {
        app->selectFolder(id, folder, true);
        ASSERT_TRUE(settle([&] { return app->rows.size() == rows; })) << folder << " " << app->rows.size();
    }

    std::string sent;
    std::string drafts;
};

TEST_F(ReplyDovecot, AReplyIsFilledAndItsSendShowsInSentAndMarksTheOriginalAnswered) {
    App& a = *app;
    ComposeWindow* w = composeFromFirst("reply");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(toUtf8(w->toField.text), "Bob <" + MailPeers::bob().address + ">");
    EXPECT_EQ(toUtf8(w->ccField.text), "");
    EXPECT_EQ(toUtf8(w->subjectField.text), "Re: Plans");
    const std::string body = toUtf8(w->bodyArea.text);
    EXPECT_NE(body.find("> Shall we meet?"), std::string::npos) << body;
    EXPECT_NE(body.find("Reader, on the road"), std::string::npos) << body;
    EXPECT_EQ(w->accountId, id);
    EXPECT_EQ(w->init.inReplyTo, "<plans@example.org>");
    EXPECT_TRUE(w->attachments.empty());
    bringWindowToFront(w->hwnd);
    pumpUi(300);
    test::screenshot("reply_compose.png");

    // The Sent folder on show takes the copy in without being asked.
    chooseFolder(sent, 0);
    w->send();
    EXPECT_TRUE(settle([&] { return !search("INBOX", "ANSWERED").empty(); }, 60000)) << toUtf8(a.toastText);
    EXPECT_TRUE(settle([&] { return a.rows.size() == 1; })) << toUtf8(a.toastText);
    EXPECT_EQ(a.toastText, u"Message sent");
    EXPECT_EQ(rawIn(sent).size(), 1u);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.rows.front().subject, "Re: Plans");
    EXPECT_TRUE(composeWindows().empty());
    // Back in the inbox the original carries the answered mark.
    chooseFolder("INBOX", 1);
    EXPECT_TRUE(a.rows.front().answered);
    a.curUid = a.rows.front().uid;
    bringWindowToFront(a.hwnd);
    pumpUi(300);
    test::screenshot("reply_main_after_send.png");
}

TEST_F(ReplyDovecot, AForwardCarriesTheAttachmentAndMarksTheOriginalForwarded) {
    App& a = *app;
    ComposeWindow* w = composeFromFirst("forward");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->toField.text, u"");
    EXPECT_EQ(toUtf8(w->subjectField.text), "Fwd: Plans");
    EXPECT_NE(toUtf8(w->bodyArea.text).find("Shall we meet?"), std::string::npos);
    EXPECT_TRUE(w->init.inReplyTo.empty());
    ASSERT_EQ(w->attachments.size(), 1u);
    EXPECT_EQ(w->attachments[0].name, "plan.pdf");
    EXPECT_EQ(w->attachments[0].mimeType, "application/pdf");
    EXPECT_EQ(w->attachments[0].data, "%PDF-1.4 plan for Tuesday\n");

    w->toField.text = toWide(MailPeers::carol().address);
    w->send();
    EXPECT_TRUE(settle([&] { return !search("INBOX", "KEYWORD $Forwarded").empty(); }, 60000))
        << toUtf8(a.toastText);
    EXPECT_TRUE(settle([&] { return rawIn(sent).size() == 1; }));
    const std::vector<std::string> copies = rawIn(sent);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].find("plan.pdf"), std::string::npos);
    EXPECT_NE(copies[0].find("JVBERi0xLjQgcGxhbiBmb3IgVHVlc2RheQo="), std::string::npos);
    EXPECT_TRUE(search("INBOX", "ANSWERED").empty());
}

// A reply written earlier and kept as a draft knows the answered message by its Message-ID only.
TEST_F(ReplyDovecot, ADraftReopensOnceWithoutSignatureAndItsSendReplacesItAndMarksTheOriginal) {
    App& a = *app;
    append(drafts, "From: Reader <" + user.address + ">\r\nTo: Bob <" + MailPeers::bob().address +
                       ">\r\nSubject: Re: Plans\r\nDate: Wed, 13 Mar 2024 09:00:00 +0100\r\n"
                       "Message-ID: <draft1@example.test>\r\nIn-Reply-To: <plans@example.org>\r\n"
                       "References: <plans@example.org>\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=utf-8\r\n\r\nTuesday works.\r\n");
    chooseFolder(drafts, 1);
    a.curUid = a.rows.front().uid;
    a.openSelected();
    ComposeWindow* w = waitForCompose();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->init.mode, "draft");
    EXPECT_EQ(toUtf8(w->toField.text), "Bob <" + MailPeers::bob().address + ">");
    EXPECT_EQ(toUtf8(w->subjectField.text), "Re: Plans");
    const std::string body = toUtf8(w->bodyArea.text);
    EXPECT_NE(body.find("Tuesday works."), std::string::npos) << body;
    EXPECT_EQ(body.find("Reader, on the road"), std::string::npos) << body;
    EXPECT_EQ(w->init.inReplyTo, "<plans@example.org>");
    // Opened again, the same window comes to the front.
    a.openSelected();
    drain();
    pumpUi(300);
    EXPECT_EQ(composeWindows().size(), 1u);

    // The answered message is on show when the send's marking comes back.
    chooseFolder("INBOX", 1);
    EXPECT_FALSE(a.rows.front().answered);
    w->send();
    EXPECT_TRUE(settle([&] { return a.rows.size() == 1 && a.rows.front().answered; }, 60000))
        << toUtf8(a.toastText);
    EXPECT_EQ(search("INBOX", "ANSWERED").size(), 1u);
    EXPECT_TRUE(settle([&] { return rawIn(drafts).empty(); })) << rawIn(drafts).size();
    const std::vector<std::string> copies = rawIn(sent);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].find("Tuesday works."), std::string::npos);
    EXPECT_NE(copies[0].find("In-Reply-To: <plans@example.org>"), std::string::npos);
}

// The window locked while the send's filing waits on the lane: the filing still happens, and what it
// hands back afterwards fetches nothing behind the PIN screen.
TEST_F(ReplyDovecot, AFilingThatEndsAfterLockingFetchesNothingBehindThePinScreen) {
    App& a = *app;
    ComposeWindow* w = composeFromFirst("reply");
    ASSERT_NE(w, nullptr);
    chooseFolder(sent, 0);
    std::atomic<bool> release{false};
    a.laneFor(id).post(
        [&](Session&) {
            for (int waited = 0; !release && waited < 30000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        {});
    w->send();
    ASSERT_TRUE(settle([&] { return a.toastText == u"Message sent"; }, 60000)) << toUtf8(a.toastText);
    release = true;
    a.lock();
    // The lock hands the lane over to finish off the UI thread: the filing still reaches Sent.
    EXPECT_TRUE(settle([&] { return rawIn(sent).size() == 1; })) << rawIn(sent).size();
    pumpUi(1000);
    EXPECT_TRUE(a.lanes.empty());
    EXPECT_TRUE(a.rows.empty());
}

}  // namespace
}  // namespace kivo
