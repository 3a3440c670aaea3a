// The compose window against real servers: drafts kept in Dovecot (one copy, moved with the mailbox,
// removed or kept on closing, autosaved after idle typing), and messages sent through Postfix into Dovecot
// and read back with Python's email package (Bcc hidden yet delivered, the kept copy in Sent, one line end
// at the end of the text, one message for two Ctrl+Enter).

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "net/imap.h"
#include "tests/net/python_mime_reader.h"
#include "tests/peers/maildir.h"
#include "tests/support/read_file.h"
#include "tests/support/test_ca.h"
#include "tests/windows/compose/compose_fixture.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using nlohmann::json;
using test::MailPeers;
using test::MailUser;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Drives compose windows on headless windows, then checks the outcome from outside: a folder is
// read over a separate IMAP connection, a delivered message from its file. Saves and sends run off
// the UI thread, so a test starts one, pumps the UI with idle, settle or eventually, and only then
// asserts. Typed text goes to whichever field has the focus, so the order of focus calls and
// typing matters. The servers are shared by the whole suite: each test adds fresh users for its
// own folders, while Bob and Carol are common recipients whose mail is told apart by Message-ID.
struct StoredMessage {
    uint64_t uid = 0;
    std::vector<std::string> flags;
    std::string raw;
};

// Drops every CR, not just those before a LF, so both sides of a comparison have to go through it.
std::string withoutCr(const std::string& text) {
    return replaceAll(text, "\r", "");
}

class ComposeMailTest : public test::ComposeTest {
protected:
    // The certificate authority is trusted before any test connects, as the mailboxes use TLS. The
    // fonts are needed because the windows paint into pictures.
    static void SetUpTestSuite() {
        test::TestCa::get().trust();
        MailPeers::shared();
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
    }
    static MailPeers& peers() { return MailPeers::shared(); }

    // A fresh user of the servers as a mailbox shown in the main window.
    int64_t freshMailbox(MailUser& user, const std::string& signature = {}) {
        // `user` is filled in for the caller, who needs the login to look into the folders later.
        // addMailbox also puts the id in the host's `shown` list, without which findAccount would
        // not find the mailbox.
        user = peers().addUser();
        Account a = test::mailboxOf(peers(), user, "Fresh User");
        a.signature = signature;
        return addMailbox(a);
    }

    // The folder as another client sees it now.
    std::vector<StoredMessage> messagesIn(const MailUser& user, const std::string& folder) {
        // Each call logs in anew, so the result comes from the server and owes nothing to the
        // connection the window's lane holds.
        Imap imap(peers().imap().host, peers().imap().port, kSecurityStartTls, 30, false);
        imap.login(user.name, user.password);
        imap.select(folder, true, true);
        std::vector<StoredMessage> out;
        // An empty folder returns here, as there is no message for the range 1:* to name.
        if (imap.uidSearch({{"ALL", false}}, false).empty()) return out;
        // BODY.PEEK[] reads the text without setting \Seen; a plain BODY[] could add the very flag
        // that the draft test checks for.
        for (auto& [uid, items] : imap.fetch("1:*", "(UID FLAGS BODY.PEEK[])", true)) {
            StoredMessage m;
            m.uid = uid;
            // \Recent is set by the server for a session, not by whoever stored the message, so it
            // is left out. Sorting the rest lets a test compare flags in a fixed order, whatever
            // order the server lists them in.
            for (const ImapValue& f : items["FLAGS"].items)
                if (f.text != "\\Recent") m.flags.push_back(f.text);
            std::sort(m.flags.begin(), m.flags.end());
            m.raw = items["BODY[]"].text;
            out.push_back(std::move(m));
        }
        return out;
    }

    // Pumps the UI while asking `done` (which may ask a server) every 100 ms, for at most `ms`.
    bool eventually(int ms, const std::function<bool()>& done) {
        // `done` is asked before the time is checked, so it runs at least once even with `ms` at
        // 0, and once more after the last pump. A slow server query inside it can overrun the
        // limit, since the clock is read only between calls.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            pumpUi(100);
        }
    }
    // True at once if nothing is running, so it doesn't prove that a save took place; the tests
    // look at the status or the stored draft as well.
    bool idle(ComposeWindow& w, int ms = 20000) {
        return settle(ms, [&] { return w.busy == ComposeBusy::Idle; });
    }
    ComposeInit newMessage(int64_t account) {
        ComposeInit init;
        init.accountId = account;
        return init;
    }
};

TEST_F(ComposeMailTest, TwoSavesLeaveOneDraftFlaggedDraftAndSeen) {
    MailUser user;
    const int64_t id = freshMailbox(user, "Fresh");
    ComposeWindow& w = open(newMessage(id));
    // No focus call is needed first: a new message starts in the To field.
    type(w, u"bob@example.test");
    w.focusField(&w.subjectField);
    type(w, u"Plans");
    w.focusArea(&w.bodyArea);
    type(w, u"First version");
    key(w, 'S', true);
    // Read before the UI is pumped, while the save is still under way; after idle the text has
    // already changed.
    EXPECT_EQ(w.status, u"Saving draft\u2026");
    ASSERT_TRUE(idle(w));
    EXPECT_THAT(toUtf8(w.status), StartsWith("Draft saved "));
    EXPECT_FALSE(w.statusIsError);
    EXPECT_FALSE(w.dirty);
    EXPECT_EQ(w.draftAccount, id);
    EXPECT_EQ(w.draftFolder, "Drafts");
    std::vector<StoredMessage> drafts = messagesIn(user, "Drafts");
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].uid, w.draftUid);
    EXPECT_THAT(drafts[0].flags, ElementsAre("\\Draft", "\\Seen"));
    EXPECT_THAT(drafts[0].raw, HasSubstr("Message-ID: " + w.draftMessageId));
    EXPECT_THAT(drafts[0].raw, HasSubstr("First version"));
    EXPECT_EQ(drafts[0].raw.find("X-Kivo-Draft"), std::string::npos);  // only for server mailboxes
    // A copy, because the next save gives the draft another Message-ID.
    const std::string firstId = w.draftMessageId;

    // The body still has the focus and the caret is at its end, so the text continues what was
    // typed before.
    type(w, u", then the second");
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    drafts = messagesIn(user, "Drafts");
    // Asked once, without polling: the earlier copy must be gone by the time the window is idle
    // again.
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_THAT(drafts[0].raw, HasSubstr("First version, then the second"));
    EXPECT_NE(w.draftMessageId, firstId);
    // One refresh is asked for per save, although the second save both adds a copy and removes
    // one.
    EXPECT_THAT(host->changed, ElementsAre(std::pair<int64_t, std::string>(id, "Drafts"),
                                           std::pair<int64_t, std::string>(id, "Drafts")));
}

TEST_F(ComposeMailTest, SwitchingTheMailboxAndSavingMovesTheDraft) {
    MailUser first, second;
    const int64_t a = freshMailbox(first);
    const int64_t b = freshMailbox(second);
    ComposeWindow& w = open(newMessage(a));
    type(w, u"bob@example.test");
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    ASSERT_EQ(messagesIn(first, "Drafts").size(), 1u);
    w.switchSender(b);
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(w.draftAccount, b);
    EXPECT_EQ(messagesIn(second, "Drafts").size(), 1u);
    // The old copy lies in the other mailbox and may be removed after the window is idle, so this
    // is polled, unlike the check of the new copy above.
    EXPECT_TRUE(eventually(10000, [&] { return messagesIn(first, "Drafts").empty(); }));
}

TEST_F(ComposeMailTest, ClosingWithNoRemovesANewMessagesCopyAndKeepsAReopenedDraft) {
    MailUser user;
    const int64_t id = freshMailbox(user);

    // A new message, autosaved, then closed with "No": nothing stays in Drafts.
    ComposeWindow& fresh = open(newMessage(id));
    type(fresh, u"bob@example.test");
    fresh.saveDraft(true);
    ASSERT_TRUE(idle(fresh));
    ASSERT_EQ(messagesIn(user, "Drafts").size(), 1u);
    // The edit after the save makes the window dirty again; without it, closing would ask nothing
    // and the queued answer would be left for a later box.
    type(fresh, u", carol@example.test");
    answers = {BoxAnswer::no};
    fresh.requestClose();
    EXPECT_THAT(questions, ElementsAre("Save this message as a draft?"));
    // The window object can still be read after closing, as the fixture's `windows` owns it until
    // the test ends. Removing the stored copy goes on without the window, hence the polling below.
    EXPECT_EQ(fresh.hwnd, 0u);
    EXPECT_TRUE(eventually(10000, [&] { return messagesIn(user, "Drafts").empty(); }));

    // A stored draft opened again, edited and closed with "No": it stays as it was.
    peers().saveMessage(
        user, "Drafts",
        "From: a@example.test\r\nMessage-ID: <kept@example.test>\r\nSubject: Kept\r\n\r\nAs stored\r\n");
    std::vector<StoredMessage> before = messagesIn(user, "Drafts");
    ASSERT_EQ(before.size(), 1u);
    ComposeInit init = newMessage(id);
    init.mode = "draft";
    init.signature = false;
    init.focusBody = 1;
    init.subject = "Kept";
    init.body = "As stored";
    init.draftFolder = "Drafts";
    init.draftUid = before[0].uid;
    init.draftMessageId = "<kept@example.test>";
    ComposeWindow& reopened = open(init);
    type(reopened, u" and changed");
    answers = {BoxAnswer::no};
    reopened.requestClose();
    EXPECT_EQ(reopened.hwnd, 0u);
    // There is no event to wait for when nothing should happen, so this leaves time for a mistaken
    // delete or save to reach the server.
    pumpUi(300);
    std::vector<StoredMessage> after = messagesIn(user, "Drafts");
    ASSERT_EQ(after.size(), 1u);
    // The same UID shows that the message was never replaced: storing it again, even with equal
    // text, would give it a new one.
    EXPECT_EQ(after[0].uid, before[0].uid);
    EXPECT_EQ(withoutCr(after[0].raw), withoutCr(before[0].raw));

    // Opened and closed without an edit: no question, nothing changes.
    questions.clear();
    // `open` takes its ComposeInit by value, so `init` serves for all three windows on this draft.
    ComposeWindow& untouched = open(init);
    untouched.requestClose();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(untouched.hwnd, 0u);

    // Discarding asks, with Cancel the default, and deletes the draft.
    ComposeWindow& discarded = open(init);
    // OK differs from the box's default, so the deletion below can only come from the answer, not
    // from falling back to Cancel.
    answers = {BoxAnswer::ok};
    discarded.discard();
    EXPECT_THAT(questions, ElementsAre("Discard this message and delete its draft?"));
    EXPECT_EQ(defaults.back(), BoxAnswer::cancel);
    EXPECT_TRUE(eventually(10000, [&] { return messagesIn(user, "Drafts").empty(); }));
}

TEST_F(ComposeMailTest, AutosaveWaitsForIdleTypingAndKeepsLaterEditsDirty) {
    MailUser user;
    const int64_t id = freshMailbox(user);
    ComposeWindow& w = open(newMessage(id));
    // Continuous typing, a key a second, never saves however many ticks pass.
    for (int second = 0; second < 45; ++second) {
        // Two clocks are at work. `now` is what the window reads through its `clock` to tell how
        // long typing has paused; advanceHeadlessClock makes the autosave timer tick. Moving only
        // one of them never leads to a save.
        now += 1000;
        type(w, u"x");
        // Ticks come at seconds 14, 29 and 44, each straight after a key, so the pause measured is
        // 0 ms.
        if (second % 15 == 14) advanceHeadlessClock(kAutosaveEveryMs);
        EXPECT_EQ(w.busy, ComposeBusy::Idle) << second;
    }
    // Four seconds after the last key is not yet idle; more than four is.
    now += kAutosaveIdleMs;
    advanceHeadlessClock(kAutosaveEveryMs);
    EXPECT_EQ(w.busy, ComposeBusy::Idle);
    // One millisecond past the limit: the pause has to be longer than kAutosaveIdleMs, not equal
    // to it.
    now += 1;
    advanceHeadlessClock(kAutosaveEveryMs);
    ASSERT_EQ(w.busy, ComposeBusy::Saving);
    EXPECT_TRUE(w.status.empty());  // silent

    // An edit while the save runs stays to be saved.
    w.focusField(&w.subjectField);
    // Typed before the UI is pumped, so the save is still in flight. It stores the message as it
    // was when the save began, and its success must not clear the mark left by this edit.
    type(w, u"Late");
    ASSERT_TRUE(idle(w));
    EXPECT_TRUE(w.dirty);
    std::vector<StoredMessage> drafts = messagesIn(user, "Drafts");
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].raw.find("Subject: Late"), std::string::npos);

    // The pause is counted from the late subject edit, which was typed at the current `now`.
    now += kAutosaveIdleMs + 1;
    advanceHeadlessClock(kAutosaveEveryMs);
    ASSERT_TRUE(idle(w));
    EXPECT_FALSE(w.dirty);
    drafts = messagesIn(user, "Drafts");
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_THAT(drafts[0].raw, HasSubstr("Subject: Late"));
    // Nothing new: the next ticks save nothing.
    const std::string id1 = w.draftMessageId;
    now += 60000;
    advanceHeadlessClock(kAutosaveEveryMs);
    EXPECT_EQ(w.busy, ComposeBusy::Idle);
    // Each save changes the Message-ID, so an unchanged one shows that no save ran, not even a
    // quick one.
    EXPECT_EQ(w.draftMessageId, id1);

    // A new message holding only its signature is never autosaved.
    ComposeWindow& empty = open(newMessage(id));
    // Marks the window as edited without adding text, so what holds the autosave back is the lack
    // of content, not the lack of an edit.
    empty.markEdited();
    now += 60000;
    advanceHeadlessClock(kAutosaveEveryMs);
    EXPECT_EQ(empty.busy, ComposeBusy::Idle);
}

TEST_F(ComposeMailTest, ASaveThatFailsSaysSoAndLeavesTheIdentity) {
    MailUser user;
    Account a = test::mailboxOf(peers(), peers().addUser());
    // The login is refused, so the save fails on the server's answer and not in a check made
    // beforehand.
    a.password = "wrong";
    const int64_t id = addMailbox(a);
    ComposeWindow& w = open(newMessage(id));
    type(w, u"bob@example.test");
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    EXPECT_TRUE(w.statusIsError);
    EXPECT_THAT(toUtf8(w.status), StartsWith("Draft not saved: "));
    EXPECT_EQ(w.toastText, w.status);
    // No draft is on record, so a later save has no earlier copy to replace.
    EXPECT_EQ(w.draftAccount, 0);
    EXPECT_TRUE(w.dirty);
    // Closing with "Yes" keeps the window open on a failed save.
    answers = {BoxAnswer::yes};
    w.requestClose();
    // "Yes" only starts a save, and the window may close once that succeeds; its fate can be
    // judged only after the failure has come back.
    ASSERT_TRUE(idle(w));
    EXPECT_NE(w.hwnd, 0u);
}

TEST_F(ComposeMailTest, BccIsDeliveredButNotShownAndTheKeptCopyHasIt) {
    MailUser sender;
    const int64_t id = freshMailbox(sender);
    // Makes the host append the message to Sent as well as record it; otherwise there would be no
    // third copy to compare.
    host->fileSentCopies = true;
    const MailUser& bob = MailPeers::bob();
    const MailUser& carol = MailPeers::carol();
    ComposeWindow& w = open(newMessage(id));
    type(w, u"Bob <" + toWide(bob.address) + u">");
    w.showBccRow();
    // showBccRow moves the focus to the new row, so this lands in Bcc. The closing semicolon must
    // not yield an empty second recipient.
    type(w, toWide(carol.address) + u";");
    w.focusField(&w.subjectField);
    type(w, u"Figures");
    w.focusArea(&w.bodyArea);
    type(w, u"Here they are.\n\n   \n\n");
    // Ctrl+Enter twice quickly: one message.
    key(w, kKeyEnter, true);
    key(w, kKeyEnter, true);
    EXPECT_EQ(w.status, kSendingText);
    // An error ends the wait too, so a refused send fails at once with its status text instead of
    // after a minute.
    ASSERT_TRUE(settle(60000, [&] { return !host->sent.empty() || w.statusIsError; })) << toUtf8(w.status);
    ASSERT_EQ(host->sent.size(), 1u) << toUtf8(w.status);
    EXPECT_EQ(w.hwnd, 0u);
    EXPECT_TRUE(w.finished);
    const test::TestComposeHost::Sent& sent = host->sent[0];
    EXPECT_EQ(sent.accountId, id);
    EXPECT_EQ(sent.lookup, "");

    const std::string atBob = test::deliveredCopy(peers(), bob, sent.messageId);
    const std::string atCarol = test::deliveredCopy(peers(), carol, sent.messageId);
    ASSERT_FALSE(atBob.empty());
    ASSERT_FALSE(atCarol.empty());
    // `filed` goes up on the lane's thread once the append has returned, so from here on the copy
    // in Sent can be looked for.
    ASSERT_TRUE(eventually(10000, [&] { return host->filed == 1; }));
    const std::string inSent = test::deliveredCopy(peers(), sender, sent.messageId, "Sent");
    ASSERT_FALSE(inSent.empty());

    // The order matters below: 0 and 1 are the delivered messages, 2 is the copy in Sent.
    json seen = test::readWithPython({atBob, atCarol, inSent});
    ASSERT_TRUE(seen.is_array()) << seen.dump().substr(0, 1000);
    for (int i = 0; i < 3; ++i) {
        const json& h = seen[i]["headers"];
        EXPECT_TRUE(seen[i]["defects"].empty()) << seen[i]["defects"].dump();
        EXPECT_EQ(h["message_id"], sent.messageId);
        EXPECT_EQ(h["subject"], "Figures");
        // The reader gives addresses as pairs of name and address, so this expects [["Bob", "<his
        // address>"]]. Carol was typed without a name, so hers has an empty first half.
        EXPECT_EQ(h["to"], json::parse(R"([["Bob", ")" + bob.address + R"("]])"));
        EXPECT_EQ(h["from"], json::parse(R"([["Fresh User", ")" + sender.address + R"("]])"));
        const std::string text =
            withoutCr(test::fromHex(seen[i]["parts"][0]["payload_hex"].get<std::string>()));
        EXPECT_EQ(text, "Here they are.\n");  // one line end, whatever blank lines followed
    }
    // What went out has no Bcc header; the copy kept in Sent has it, under the same Message-ID.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(seen[i]["headers"]["bcc"].is_null());
        for (const auto& name : seen[i]["headers"]["header_names"])
            EXPECT_NE(lower(name.get<std::string>()), "bcc");
    }
    EXPECT_EQ(seen[2]["headers"]["bcc"], json::parse(R"([["", ")" + carol.address + R"("]])"));
    EXPECT_EQ(withoutCr(test::readFile(inSent)), withoutCr(sent.raw));
    // Bob got one copy only.
    pumpUi(500);
    int copies = 0;
    // Bob's maildir also holds mail from other tests, so copies are counted by Message-ID and not
    // by the number of files.
    for (const std::string& file : test::maildirFiles(peers(), bob))
        if (test::readFile(file).find("Message-ID: " + sent.messageId) != std::string::npos) ++copies;
    EXPECT_EQ(copies, 1);
}

TEST_F(ComposeMailTest, WithoutBccTheKeptCopyIsWhatWasSentOverImplicitTls) {
    MailUser sender = peers().addUser();
    Account a = test::mailboxOf(peers(), sender);
    // Only the SMTP side changes; the mailbox keeps the IMAP settings that mailboxOf gave it.
    a.smtpHost = peers().submissions().host;
    a.smtpPort = peers().submissions().port;
    a.smtpSecurity = kSecuritySsl;
    const int64_t id = addMailbox(a);
    const MailUser& bob = MailPeers::bob();
    ComposeWindow& w = open(newMessage(id));
    type(w, toWide(bob.address));
    w.focusField(&w.subjectField);
    type(w, u"Plain");
    w.attachments.push_back({"figures.csv", "text/csv", "a,b\r\n1,2\r\n"});
    w.send();
    ASSERT_TRUE(settle(60000, [&] { return !host->sent.empty() || w.statusIsError; })) << toUtf8(w.status);
    const std::string delivered = test::readFile(test::deliveredCopy(peers(), bob, host->sent[0].messageId));
    ASSERT_FALSE(delivered.empty());
    // Delivery puts its own trace headers in front; everything after them is the kept copy, byte for byte.
    const std::string kept = withoutCr(host->sent[0].raw);
    // Guards the subtraction below, which is unsigned and would wrap round if the delivered file
    // were the shorter. With 1200 bytes delivered and 1000 kept, the comparison starts at byte
    // 200.
    ASSERT_GT(delivered.size(), kept.size());
    EXPECT_EQ(withoutCr(delivered).substr(withoutCr(delivered).size() - kept.size()), kept);
    EXPECT_EQ(host->sent[0].raw.find("\r\nBcc:"), std::string::npos);
}

TEST_F(ComposeMailTest, AfterSendingTheDraftGoesAndTheAnsweredMessageIsFlagged) {
    MailUser sender;
    const int64_t id = freshMailbox(sender);
    ComposeInit init = newMessage(id);
    init.mode = "reply";
    init.to = MailPeers::bob().address;
    init.subject = "Re: Plans";
    init.body = "On Mon, Bob wrote:\n> plans?";
    init.inReplyTo = "<plans@example.test>";
    init.replyAccount = id;
    init.replyFolder = "INBOX";
    // No such message has to exist: the host's doFlag only records the call.
    init.replyUid = 42;
    init.replyFlag = "\\Answered";
    init.focusBody = 1;
    ComposeWindow& w = open(init);
    type(w, u"Yes.");
    // Saved first so that the send has a stored draft to clean up.
    w.saveDraft(false);
    ASSERT_TRUE(idle(w));
    ASSERT_EQ(messagesIn(sender, "Drafts").size(), 1u);
    w.send();
    ASSERT_TRUE(settle(60000, [&] { return !host->sent.empty() || w.statusIsError; })) << toUtf8(w.status);
    ASSERT_EQ(host->flags.size(), 1u);
    EXPECT_EQ(host->flags[0].accountId, id);
    EXPECT_EQ(host->flags[0].folder, "INBOX");
    EXPECT_THAT(host->flags[0].uids, ElementsAre(42u));
    EXPECT_EQ(host->flags[0].flag, "\\Answered");
    EXPECT_TRUE(host->flags[0].on);
    EXPECT_EQ(host->sent[0].lookup, "");
    EXPECT_TRUE(eventually(10000, [&] { return messagesIn(sender, "Drafts").empty(); }));

    // A stored draft that was a reply (no uid, but an In-Reply-To) asks the main window to find it by
    // Message-ID instead.
    ComposeInit draft = newMessage(id);
    draft.mode = "draft";
    draft.signature = false;
    draft.to = MailPeers::bob().address;
    draft.subject = "Re: Plans";
    // The spaces around the id are deliberate: the lookup expected below has them trimmed.
    draft.inReplyTo = "  <plans@example.test> ";
    draft.draftFolder = "Drafts";
    draft.draftMessageId = "<gone@example.test>";
    ComposeWindow& d = open(draft);
    d.send();
    ASSERT_TRUE(settle(60000, [&] { return host->sent.size() == 2 || d.statusIsError; })) << toUtf8(d.status);
    EXPECT_EQ(host->sent[1].lookup, "<plans@example.test>");
    // Still the one from the first reply: without a uid the window flags nothing itself and leaves
    // the lookup to afterSend.
    EXPECT_EQ(host->flags.size(), 1u);
}

TEST_F(ComposeMailTest, ARefusedSendKeepsEverythingAsTyped) {
    MailUser sender = peers().addUser();
    Account a = test::mailboxOf(peers(), sender);
    a.password = "not-" + sender.password;
    const int64_t id = addMailbox(a);
    ComposeWindow& w = open(newMessage(id));
    type(w, u"bob@example.test");
    w.focusField(&w.subjectField);
    type(w, u"Refused");
    w.send();
    ASSERT_TRUE(settle(60000, [&] { return w.busy == ComposeBusy::Idle; }));
    EXPECT_TRUE(w.statusIsError);
    EXPECT_THAT(toUtf8(w.status), StartsWith("Not sent: "));
    EXPECT_EQ(w.toastText, w.status);
    EXPECT_NE(w.hwnd, 0u);
    EXPECT_FALSE(w.finished);
    EXPECT_EQ(w.toField.text, u"bob@example.test");
    EXPECT_TRUE(host->sent.empty());

    // Checks that stop a send before anything goes out: no recipient, an empty subject or a mention of
    // an attachment answered with Cancel.
    ComposeWindow& v = open(newMessage(id));
    // Each call gets one check further, as the steps between supply what the last one missed: a
    // recipient, then a subject, then a text that speaks of an attachment.
    v.send();
    EXPECT_EQ(v.status, u"Add at least one recipient.");
    EXPECT_EQ(v.focusedField, &v.toField);
    // Reaches the To field only because the refused send put the focus there.
    type(v, u"bob@example.test");
    answers = {BoxAnswer::cancel};
    v.send();
    EXPECT_EQ(questions.back(), "Send this message without a subject?");
    v.subjectField.text = u"Report";
    v.bodyArea.setText(u"The report is attached.");
    answers = {BoxAnswer::cancel};
    v.send();
    EXPECT_EQ(questions.back(),
              "The message mentions an attachment, but nothing is attached.\n\nSend anyway?");
    // A send that had begun would show here as busy, so both Cancel answers stopped it before any
    // work was handed over.
    EXPECT_EQ(v.busy, ComposeBusy::Idle);
}

}  // namespace
}  // namespace kivo
