// Mailboxes: the record as stored and read back, list order, stored texts, the certificate pin.

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

using StoreAccountsTest = StoreTest;

TEST_F(StoreAccountsTest, ARecordReadsBackAsSaved) {
    Account a;
    a.label = "Work";
    a.name = "Ann Example";
    a.email = "ann@example.org";
    a.imapHost = "imap.example.org";
    a.smtpHost = "smtp.example.org";
    a.imapPort = 143;
    a.smtpPort = 587;
    a.imapSecurity = kSecurityStartTls;
    a.smtpSecurity = kSecurityNone;
    a.username = "ann";
    a.password = "pw";
    a.color = "#ff0000";
    a.signature = "-- \nAnn";
    a.insecure = true;
    a.roles = {{"sent", "Sent Items"}, {"trash", "Bin"}};
    a.kind = "server";
    a.remoteId = 77;
    a.active = false;
    int64_t id = store->saveAccount(a);
    auto b = store->account(id);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->id, id);
    // Pointers to members let one loop compare the text fields. A text field added to Account is
    // checked only once it is named in this list.
    for (auto field :
         {&Account::label, &Account::name, &Account::email, &Account::imapHost, &Account::smtpHost,
          &Account::username, &Account::password, &Account::color, &Account::signature, &Account::kind})
        EXPECT_EQ(b.value().*field, a.*field);
    EXPECT_EQ(b->imapPort, 143);
    EXPECT_EQ(b->smtpPort, 587);
    EXPECT_EQ(b->imapSecurity, kSecurityStartTls);
    EXPECT_EQ(b->smtpSecurity, kSecurityNone);
    EXPECT_TRUE(b->insecure);
    EXPECT_EQ(b->roles, a.roles);
    EXPECT_EQ(b->remoteId, 77);
    EXPECT_FALSE(b->active);
    // The store gives the place in the list: the record left it unset, and the first mailbox gets
    // 1.
    EXPECT_EQ(b->sort, 1);
    EXPECT_FALSE(store->account(id + 1));
}

// A new mailbox gets the highest stored sort plus one, not the number of mailboxes plus one. After
// the first is deleted, one row with sort 2 is left, so the third gets 3, and the 99 in its record
// is ignored.
TEST_F(StoreAccountsTest, NewMailboxesGoLastWhateverTheirSort) {
    int64_t first = addAccount("a@x");
    int64_t second = addAccount("b@x");
    EXPECT_EQ(store->account(first)->sort, 1);
    EXPECT_EQ(store->account(second)->sort, 2);
    store->deleteAccount(first);
    Account c;
    c.sort = 99;
    int64_t third = store->saveAccount(c);
    EXPECT_EQ(store->account(third)->sort, 3);
    // Puts all rows on one sort value, so that after the next update the second and third tie at
    // 5. The fourth then leads with 1, and the tie falls back to the order of adding.
    raw().exec("UPDATE accounts SET sort=5");
    int64_t fourth = addAccount("d@x");
    raw().exec("UPDATE accounts SET sort=1 WHERE id=" + std::to_string(fourth));
    std::vector<int64_t> order;
    for (const auto& a : store->accounts()) order.push_back(a.id);
    EXPECT_EQ(order, (std::vector<int64_t>{fourth, second, third}));
}

// Security words match in any case: "starttls" gives 2, "none" and "plain" give 0. Other text, the
// empty one included, falls to 1, so an unknown word never turns encryption off.
TEST_F(StoreAccountsTest, StoredTextsReadLeniently) {
    int64_t id = addAccount();
    struct Case {
        const char* stored;
        SecurityMode mode;
    } cases[] = {{"starttls", 2}, {"StartTLS", 2}, {"none", 0}, {"PLAIN", 0},
                 {"ssl", 1},      {"", 1},         {"tls", 1}};
    for (const auto& c : cases) {
        raw().exec(std::string("UPDATE accounts SET imap_sec='") + c.stored + "'");
        EXPECT_EQ(store->account(id)->imapSecurity, c.mode) << c.stored;
    }

    // In the roles column char(31) parts a role from its folder and char(30) ends an entry. "junk"
    // has no char(31), so that entry is dropped while "sent" before it is still read.
    raw().exec(
        "UPDATE accounts SET kind='', color='', roles='sent'||char(31)||'Sent'||char(30)||'junk'||char(30)");
    auto a = store->account(id);
    EXPECT_EQ(a->kind, "local");
    EXPECT_EQ(a->color, "");
    EXPECT_EQ(a->roles, (std::map<std::string, std::string>{{"sent", "Sent"}}));
    // Entries come out in key order, drafts before trash, whatever order they were given in. The
    // literals are split because a hex escape takes in all hex digits that follow: "\x1f" run
    // together with "D" or "B" would be a different character.
    EXPECT_EQ(encodeRoles({{"trash", "Bin"}, {"drafts", "D"}}),
              "drafts\x1f"
              "D\x1etrash\x1f"
              "Bin\x1e");
}

TEST_F(StoreAccountsTest, MeasuresAndClearsCachedMail) {
    int64_t id = addAccount();
    std::vector<MsgHead> heads(10);
    for (size_t i = 0; i < heads.size(); ++i) heads[i].uid = i + 1;
    store->saveHeads(id, "INBOX", heads);
    // Each head counts as a flat 400 bytes, so ten make 4000; a body adds its real length, here
    // 123.
    EXPECT_EQ(store->storedBytes(id), 4000);
    store->saveBody(id, "INBOX", 1, 1, std::string(123, 'r'));
    EXPECT_EQ(store->storedBytes(id), 4123);

    store->saveFolders(id, {Folder{"INBOX", "INBOX", "/", {}}});
    store->saveFolderState(id, "INBOX", FolderState{1, 11, 10, 10, 0});
    Rule r;
    r.accountId = id;
    store->saveRule(r);
    store->queueOp(id, "op", "flag", "{}");
    // Drops what can be fetched again, heads and bodies, along with the folder's counters, so
    // uidnext reads 0. The folder list, the rules and the queued operation stay, since they are
    // not cached mail.
    store->clearAccountMail(id);
    EXPECT_EQ(store->storedBytes(id), 0);
    EXPECT_EQ(store->folderState(id, "INBOX").uidnext, 0u);
    EXPECT_EQ(store->folders(id).size(), 1u);
    EXPECT_EQ(store->rules(id).size(), 1u);
    EXPECT_EQ(store->opCount(id), 1);
}

// Each pin depends on the check being off and on its own host. Changing the IMAP host drops the
// IMAP pin and leaves the SMTP one, and the other way round; turning the check on drops both.
TEST_F(StoreAccountsTest, CertificatePinsLastWhileTheCheckStaysOffOnTheSameHosts) {
    Account a;
    a.imapHost = "imap.example.org";
    a.smtpHost = "smtp.example.org";
    a.insecure = true;
    // Keeping the id makes the later saves of this record update the same row instead of adding a
    // mailbox.
    a.id = store->saveAccount(a);
    struct Case {
        const char* change;
        std::function<void(Account&)> edit;
        const char* imapPinAfter;
        const char* smtpPinAfter;
    } cases[] = {
        {"label", [](Account& x) { x.label = "New"; }, "imap-pin", "smtp-pin"},
        {"stale pins in the record",
         [](Account& x) {
             // Pins carried in a record are ignored on saving; only the two setters write them, so
             // an outdated copy can't replace a newer pin.
             x.certPin = "other";
             x.smtpCertPin = "other";
         },
         "imap-pin", "smtp-pin"},
        {"check on", [](Account& x) { x.insecure = false; }, "", ""},
        {"imap host", [](Account& x) { x.imapHost = "imap2.example.org"; }, "", "smtp-pin"},
        {"smtp host", [](Account& x) { x.smtpHost = "smtp2.example.org"; }, "imap-pin", ""},
    };
    for (const auto& c : cases) {
        store->setCertPin(a.id, "imap-pin");
        store->setSmtpCertPin(a.id, "smtp-pin");
        Account edited = *store->account(a.id);
        EXPECT_EQ(edited.certPin, "imap-pin");
        EXPECT_EQ(edited.smtpCertPin, "smtp-pin");
        c.edit(edited);
        store->saveAccount(edited);
        EXPECT_EQ(store->account(a.id)->certPin, c.imapPinAfter) << c.change;
        EXPECT_EQ(store->account(a.id)->smtpCertPin, c.smtpPinAfter) << c.change;
        a.insecure = true;
        store->saveAccount(a);  // back to the start: check off, first hosts
    }
}

}  // namespace
}  // namespace kivo::test
