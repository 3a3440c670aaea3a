// "Test & save" against Dovecot and Postfix: a mailbox is stored only after both servers took the sign-in;
// the fallback from port 465 to 587 with STARTTLS; the failures in the form's words; results for a form
// that was closed or replaced; and removing a mailbox, which leaves the mail on the server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/message_box.h"
#include "tests/peers/openssl_server.h"
#include "tests/settings/mailbox_peers.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::MailEndpoint;
using test::MailPeers;
using test::MailUser;
using test::peers;
using testing::HasSubstr;
using testing::StartsWith;

// Drives the mailbox form as a user would: fill it, press save, let the window run until the
// workers have ended, then compare the store with what the form and the toast show. The servers
// are shared by the whole program, so their logs and mail carry over between tests, and a check
// has to use its own user or a difference in counts. The cases cover adding, editing and removing
// a mailbox, including results that arrive after their form has gone.
class TestAndSave : public test::MailboxFormPeersTest {
protected:
    // Connections Postfix has logged, on every service.
    size_t smtpConnections() {
        // The log only grows, so one count means little by itself; callers compare a count from
        // before an action with one from after it.
        std::string log = peers().postfixLog();
        size_t n = 0;
        for (size_t at = log.find(": connect from"); at != std::string::npos;
             at = log.find(": connect from", at + 1))
            ++n;
        return n;
    }
};

// An address in 127.0.0.0/8 on which nothing listens on ports 465 and 587.
std::string closedAddress() {
    // The last part stays within 1 to 250 whatever the process id: 1234 % 250 is 234, which gives
    // 127.0.99.235.
    return "127.0.99." + std::to_string(1 + getpid() % 250);
}

TEST_F(TestAndSave, AMailboxIsStoredOnlyAfterBothServersTookTheSignIn) {
    // The store keeps its accounts from one case to the next and is searched by address. Each case
    // that stores a mailbox therefore has its own user, while those that must store nothing share
    // "both", which would be found if any of them saved it.
    const MailUser good = MailPeers::alice();
    const MailUser fallback = peers().addUser();
    const MailUser both = peers().addUser();
    const MailUser starttls = peers().addUser();
    const MailUser cleartext = peers().addUser();
    // Self-signed, so trusting the test authority does not cover it and the IMAP connection fails
    // at the certificate, before any sign-in.
    test::OpenSslServer untrusted(test::TestCa::get().leaf(test::TestCa::SelfSigned));
    // What happens to the form between the press on save and the arrival of the result.
    enum class Then { wait, close, reopen };
    struct Case {
        const char* what;
        MailUser user;
        std::string password;
        MailEndpoint imap;
        int imapSecurity;
        MailEndpoint smtp;
        Then then;
        bool stored;
        std::string status;  // the start of the form's error
        std::string statusPart;
        std::string toast;  // the start of the toast
        // The port and security expected in the stored account, which can differ from what was
        // typed. They are 0 where nothing is stored, and are not compared then.
        int smtpPort;
        int smtpSecurity;
    };
    const MailEndpoint submissions = peers().submissions();
    const Case cases[] = {
        {"good credentials", good, good.password, peers().imaps(), 1, submissions, Then::wait, true, "", "",
         "Mailbox added \u2014 push mail is on", submissions.port, 1},
        {"IMAP with STARTTLS", starttls, starttls.password, peers().imapStrict(), 2, submissions, Then::wait,
         true, "", "", "Mailbox added \u2014 push mail is on", submissions.port, 1},
        {"IMAP without TLS", cleartext, cleartext.password, peers().imap(), 0, submissions, Then::wait, true,
         "", "", "Mailbox added \u2014 push mail is on", submissions.port, 1},
        {"a wrong password", both, "wrong", peers().imaps(), 1, submissions, Then::wait, false,
         "Incoming mail (IMAP): ", "", "", 0, 0},
        {"465 closed, 587 with STARTTLS works",
         fallback,
         fallback.password,
         peers().imaps(),
         1,
         {peers().standardSubmission().host, 465},
         Then::wait,
         true,
         "",
         "",
         "Port 465 didn't work from this PC (",
         587,
         2},
        {"465 and 587 both fail",
         both,
         both.password,
         peers().imaps(),
         1,
         {closedAddress(), 465},
         Then::wait,
         false,
         "Outgoing mail (SMTP): ",
         " \u2014 port 587 STARTTLS also failed: ",
         "",
         0,
         0},
        {"an untrusted certificate",
         both,
         both.password,
         {"127.0.0.1", untrusted.port()},
         1,
         submissions,
         Then::wait,
         false,
         "Incoming mail (IMAP): TLS: 127.0.0.1's certificate was rejected \u2014 ",
         "",
         "",
         0,
         0},
        {"the form closed during the test", both, both.password, peers().imaps(), 1, submissions, Then::close,
         false, "", "", "", 0, 0},
        {"another form opened during the test", both, both.password, peers().imaps(), 1, submissions,
         Then::reopen, false, "", "", "", 0, 0},
    };
    App& a = unlocked();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a.openAccountForm(0);
        // A toast left by the previous case would satisfy the "Mailbox added" check, or break the
        // one that expects no toast.
        a.toastText.clear();
        // SMTP security is entered as 1 in every case. The fallback case types port 465 and must
        // end up with 587 and 2, so both values have to be replaced together.
        fill(c.user, c.password, c.imap, c.imapSecurity, c.smtp, 1);
        const size_t connectionsBefore = smtpConnections();
        clickKind(kHotFormSave);
        // The window has not run since the click, so the busy state and the first status can be
        // read here however fast the servers answer.
        ASSERT_TRUE(a.formBusy);
        EXPECT_EQ(a.formStatus, u"Connecting to " + toWide(c.imap.host) + u"\u2026");
        // Done before the window runs again, so the result is bound to find its form closed or
        // replaced.
        if (c.then == Then::close) a.closeSheet();
        if (c.then == Then::reopen) a.openAccountForm(0);
        ASSERT_TRUE(testsEnded());

        std::optional<Account> stored;
        for (const Account& s : store().accounts())
            if (s.email == c.user.address) stored = s;
        EXPECT_EQ(stored.has_value(), c.stored);
        if (c.stored) {
            EXPECT_EQ(a.sheet, kSheetNone);
            EXPECT_FALSE(a.formBusy);
            EXPECT_THAT(toUtf8(a.toastText), StartsWith(c.toast));
            EXPECT_EQ(a.curAccount, stored->id);
            EXPECT_EQ(a.curFolder, "INBOX");
            EXPECT_EQ(stored->password, c.password);
            EXPECT_EQ(stored->username, c.user.name);
            EXPECT_EQ(stored->smtpPort, c.smtpPort);
            EXPECT_EQ(stored->smtpSecurity, c.smtpSecurity);
            EXPECT_EQ(stored->imapPort, c.imap.port);
            EXPECT_EQ(stored->imapSecurity, c.imapSecurity);
            // The window keeps its own list of mailboxes beside the store, and the new one has to
            // be in both.
            EXPECT_TRUE(std::any_of(a.accounts.begin(), a.accounts.end(),
                                    [&](const AccountEntry& e) { return e.account.id == stored->id; }));
        } else if (c.then == Then::wait) {
            EXPECT_EQ(a.sheet, kSheetAccountForm);
            EXPECT_FALSE(a.formBusy);
            EXPECT_TRUE(a.formStatusError);
            EXPECT_THAT(toUtf8(a.formStatus), StartsWith(c.status));
            EXPECT_THAT(toUtf8(a.formStatus), HasSubstr(c.statusPart));
            // What the user typed stays.
            EXPECT_EQ(a.formFieldText("email"), c.user.address);
        } else {
            // A result for a closed or replaced form does nothing.
            EXPECT_TRUE(a.toastText.empty());
            // The new form must not inherit anything from the old one: no busy state, status or
            // typed address.
            if (c.then == Then::reopen) {
                EXPECT_EQ(a.sheet, kSheetAccountForm);
                EXPECT_FALSE(a.formBusy);
                EXPECT_TRUE(a.formStatus.empty());
                EXPECT_EQ(a.formFieldText("email"), "");
            }
        }
        if (std::string(c.what) == "a wrong password") {
            // IMAP refused: the SMTP server was never contacted.
            pumpUi(300);
            // The short run above gives a late connection time to reach the log before the counts
            // are compared.
            EXPECT_EQ(smtpConnections(), connectionsBefore);
        }
    }
    // Printed only after a failure, and limited to the first 20000 characters of the log.
    if (HasFailure()) std::cerr << peers().postfixLog().substr(0, 20000);
}

TEST_F(TestAndSave, EditingKeepsTheSavedPasswordWhenTheFieldIsLeftEmpty) {
    const MailUser user = MailPeers::bob();
    App& a = unlocked();
    fill(user, user.password, peers().imaps(), 1, peers().submission(), 2);
    clickKind(kHotFormSave);
    ASSERT_TRUE(testsEnded());
    ASSERT_EQ(store().accounts().size(), 1u);
    // Editing has to keep this id: the account is read back by it below, and the final count of 1
    // shows that no second account was added.
    const int64_t id = store().accounts()[0].id;

    a.openAccountForm(id);
    // Only the label is set and the password field is left alone, so the saved password has to
    // survive the save, along with the SMTP port and security.
    a.setFormField("label", "Bob at work");
    clickKind(kHotFormSave);
    ASSERT_TRUE(testsEnded());
    EXPECT_EQ(a.toastText, u"Mailbox saved");
    Account edited = *store().account(id);
    EXPECT_EQ(edited.label, "Bob at work");
    EXPECT_EQ(edited.password, user.password);
    EXPECT_EQ(edited.smtpPort, peers().submission().port);
    EXPECT_EQ(edited.smtpSecurity, 2);
    EXPECT_EQ(store().accounts().size(), 1u);
}

TEST_F(TestAndSave, RemovingAMailboxLeavesTheMailOnTheServerAndNothingInTheStore) {
    const MailUser user = peers().addUser();
    // Delivered before the mailbox is added, so the search at the end has a message to find.
    peers().saveMessage(
        user, "INBOX",
        "From: a@example.test\r\nTo: " + user.address + "\r\nSubject: keep me\r\n\r\nHello\r\n");
    App& a = unlocked();
    fill(user, user.password, peers().imaps(), 1, peers().submissions(), 1);
    clickKind(kHotFormSave);
    ASSERT_TRUE(testsEnded());
    ASSERT_EQ(store().accounts().size(), 1u);
    const int64_t id = store().accounts()[0].id;
    // What the mailbox would have cached by now.
    Folder inbox;
    inbox.name = inbox.display = "INBOX";
    // One record of each kind is stored under the account, so the empty results after removal mean
    // deletion and not that nothing was ever there. Another kind of record is covered only if it
    // is both stored here and checked below.
    store().saveFolders(id, {inbox});
    MsgHead head;
    head.uid = 1;
    head.subject = "keep me";
    store().saveHeads(id, "INBOX", {head});
    // The same folder and numbers are used to read the body back below, so a miss can't come from
    // a different key.
    store().saveBody(id, "INBOX", 1, 1, "raw");
    store().queueOp(id, "op1", "flag", "{}");
    Rule rule;
    rule.accountId = id;
    store().saveRule(rule);
    store().keepLocalDraft(id, "raw", "why");

    // Answers the confirmation with ok in place of a real box. The handler is cleared straight
    // after the click, so it can't confirm a later question.
    setMessageBoxHandler([](const MessageBoxRequest&) { return BoxAnswer::ok; });
    clickKind(kHotRemoveMailbox, id);
    setMessageBoxHandler({});
    EXPECT_FALSE(store().account(id));
    EXPECT_TRUE(store().folders(id).empty());
    EXPECT_TRUE(store().heads(id, "INBOX", 10, 0).empty());
    EXPECT_FALSE(store().body(id, "INBOX", 1, 1));
    EXPECT_TRUE(store().ops(id).empty());
    EXPECT_TRUE(store().rules(id).empty());
    EXPECT_TRUE(store().localDrafts(id).empty());
    // Removing the last mailbox leaves none selected, which the window marks with 0.
    EXPECT_EQ(a.curAccount, 0);
    EXPECT_TRUE(a.accounts.empty());
    // The server still holds the mail.
    EXPECT_THAT(peers().doveadm({"search", "-u", user.name, "mailbox", "INBOX", "ALL"}), testing::Not(""));
}

}  // namespace
}  // namespace kivo
