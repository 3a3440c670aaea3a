// Messages of an IMAP mailbox against Dovecot: the corpus appended to a folder and opened through a
// lane, \Seen only on request, the body cache with the server gone or renumbered, and list rows from
// Dovecot's own FETCH answers.
#include <gmock/gmock.h>

#include <atomic>
#include <ctime>

#include "core/error.h"
#include "net/imap.h"
#include "store/store.h"
#include "sync/head_parsing.h"
#include "sync/lane.h"
#include "sync/session.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/store/store_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/mime_corpus.h"
#include "tests/support/read_file.h"
#include "tests/support/wait_until.h"

namespace kivo {

void PrintTo(const Attachment& a, std::ostream* out) {
    *out << "{" << a.path << ", " << a.name << ", " << a.contentType << ", " << a.size << "}";
}

namespace {

using test::MailPeers;
using test::MailUser;
using test::seenOnServer;
using testing::HasSubstr;

// Text with every CR LF and lone CR as LF: Dovecot hands out every message with CR LF line ends.
std::string lineFeeds(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

MailPeers& peers() {
    MailPeers& shared = MailPeers::shared();
    // Before the first TLS connection of the process: the TLS layer reads its roots once.
    static const bool trusted = setenv("SSL_CERT_FILE", shared.caFile().c_str(), 1) == 0;
    EXPECT_TRUE(trusted);
    return shared;
}

// "Another client": a connection of its own.
std::unique_ptr<Imap> otherClient(const MailPeers& server, const MailUser& user) {
    auto imap = std::make_unique<Imap>(server.imaps().host, server.imaps().port, kSecuritySsl, 10, false);
    imap->login(user.name, user.password);
    return imap;
}

class DovecotMessagesTest : public test::StoreTest {
protected:
    DovecotMessagesTest() : user(peers().addUser()) {
        account = test::imapMailboxOf(user, peers().imaps(), kSecuritySsl);
        account.id = store->saveAccount(account);
        account = *store->account(account.id);
        client = otherClient(peers(), user);
    }

    uint64_t append(const std::string& folder, const std::string& raw) {
        return client->append(folder, raw, {});
    }

    MailUser user;
    Account account;
    std::unique_ptr<Imap> client;
};

// Every corpus message, appended and opened through a lane, reads as its maker wrote it; attachment bytes
// are those of the original file, and nothing was marked \Seen.
TEST_F(DovecotMessagesTest, TheCorpusOpensThroughALaneAsItWasWritten) {
    const std::vector<test::CorpusMessage>& corpus = test::mimeCorpus();
    client->createFolder("Corpus");
    std::vector<uint64_t> uids;
    for (const test::CorpusMessage& entry : corpus)
        uids.push_back(append("Corpus", test::readFile(entry.path)));

    std::vector<Message> loaded(corpus.size());
    std::vector<std::string> errors;
    std::atomic<bool> done{false};
    {
        Lane lane(*store, account);
        for (size_t i = 0; i < corpus.size(); ++i)
            lane.post([&, i](Session& s) { loaded[i] = s.loadMessage("Corpus", uids[i], false); },
                      [&](const std::string& error) { errors.push_back(error); });
        lane.post([&](Session&) { done = true; }, {});
        ASSERT_TRUE(test::waitUntil(120000, [&] { return done.load(); }));
    }
    EXPECT_THAT(errors, testing::IsEmpty());

    for (size_t i = 0; i < corpus.size(); ++i) {
        SCOPED_TRACE(corpus[i].name);
        Message original;
        original.raw = test::readFile(corpus[i].path);
        parseMessage(original);
        const Message& m = loaded[i];
        EXPECT_EQ(m.uid, uids[i]);
        EXPECT_NE(m.uidvalidity, 0u);
        EXPECT_EQ(m.subject, original.subject);
        EXPECT_EQ(m.from, original.from);
        EXPECT_EQ(m.to, original.to);
        EXPECT_EQ(m.cc, original.cc);
        EXPECT_EQ(m.date, original.date);
        EXPECT_EQ(lineFeeds(m.text), lineFeeds(original.text));
        EXPECT_EQ(lineFeeds(m.html), lineFeeds(original.html));
        EXPECT_EQ(lineFeeds(m.invitation), lineFeeds(original.invitation));
        EXPECT_EQ(m.inlineImages, original.inlineImages);
        ASSERT_EQ(m.attachments.size(), original.attachments.size());
        for (size_t a = 0; a < m.attachments.size(); ++a) {
            EXPECT_EQ(m.attachments[a].name, original.attachments[a].name);
            EXPECT_EQ(m.attachments[a].contentType, original.attachments[a].contentType);
            const std::string bytes = attachmentData(m, m.attachments[a].path);
            const std::string want = attachmentData(original, original.attachments[a].path);
            // Base64 carries the bytes untouched; other encodings come back with CR LF line ends.
            if (test::sha256Hex(bytes) != test::sha256Hex(want)) {
                EXPECT_EQ(lineFeeds(bytes), lineFeeds(want));
            }
        }
        const Json& expected = corpus[i].expected;
        if (expected.kind == Json::Kind::Null) continue;
        EXPECT_EQ(m.subject, expected.get("subject").asString());
        for (const Json& attachment : expected.get("attachments").items()) {
            const std::string hash = attachment.get("sha256").asString();
            bool found = false;
            for (const Attachment& a : m.attachments)
                found = found || test::sha256Hex(attachmentData(m, a.path)) == hash;
            // Text parts that are not base64 come back with CR LF: those were compared above.
            if (!attachment.get("type").asString().starts_with("text/") &&
                attachment.get("type").asString() != "message/rfc822") {
                EXPECT_TRUE(found) << attachment.get("name").asString();
            }
        }
        for (const auto& [cid, hash] : expected.get("inline").members())
            EXPECT_EQ(test::sha256Hex(attachmentData(m, m.inlineImages.at(cid))), hash.asString()) << cid;
    }

    // Checked over a connection of another client: no \Seen without asking, \Seen when asked.
    auto other = otherClient(peers(), user);
    for (uint64_t uid : uids) EXPECT_FALSE(seenOnServer(*other, "Corpus", uid)) << uid;
    Session session(*store, account);
    session.loadMessage("Corpus", uids[0], true);
    EXPECT_TRUE(seenOnServer(*other, "Corpus", uids[0]));
    EXPECT_FALSE(seenOnServer(*other, "Corpus", uids[1]));
    session.setFlag("Corpus", {uids[1]}, "\\Flagged", true);
    session.setFlag("Corpus", {uids[0]}, "\\Seen", false);
    EXPECT_FALSE(seenOnServer(*other, "Corpus", uids[0]));
}

TEST_F(DovecotMessagesTest, AnExpungedMessageIsNotFound) {
    const uint64_t uid = append("INBOX", "Subject: going\r\n\r\nsoon gone\r\n");
    client->select("INBOX", false, true);
    client->deleteUids({uid});
    Session session(*store, account);
    EXPECT_EQ(test::errorText([&] { session.loadMessage("INBOX", uid, false); }),
              "Message not found (it may have been moved or deleted)");
}

// A new UIDVALIDITY makes the bodies cached under the old one invisible: the message is fetched anew.
TEST_F(DovecotMessagesTest, AfterAUidValidityChangeTheOldCachedBodyIsNotUsed) {
    const uint64_t uid = append("INBOX", "Subject: current\r\n\r\nthe real body\r\n");
    uint64_t oldValidity = 0;
    {
        Session session(*store, account);
        oldValidity = session.loadMessage("INBOX", uid, false).uidvalidity;
    }
    store->saveBody(account.id, "INBOX", oldValidity, uid, "Subject: stale\r\n\r\nan old body\r\n");
    store->saveFolderState(account.id, "INBOX", {oldValidity, uid + 1, 1, 1, 1});
    {
        Session session(*store, account);
        EXPECT_EQ(session.loadMessage("INBOX", uid, false).subject, "stale") << "cached: not fetched again";
    }

    peers().doveadm(
        {"mailbox", "update", "-u", user.name, "--uid-validity", std::to_string(oldValidity + 7), "INBOX"});
    Session session(*store, account);
    Message fresh = session.loadMessage("INBOX", uid, false);
    EXPECT_EQ(fresh.uidvalidity, oldValidity + 7);
    EXPECT_EQ(fresh.subject, "current");
    store->saveFolderState(account.id, "INBOX", {oldValidity + 7, uid + 1, 1, 1, 1});
    EXPECT_EQ(session.cachedMessage("INBOX", uid)->subject, "current");
}

// With the server gone the cached copy still opens from the opening lane's call, while a load (which
// selects the folder first) fails with the connection's error.
TEST(DovecotStopped, TheCachedCopyOpensAndAFreshLoadFails) {
    test::TempDir dir("kivo-stopped");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    Store store(dir.file("kivo.sqlite"));
    auto server = std::make_unique<MailPeers>(test::MailPeersOptions{.postfix = false});
    setenv("SSL_CERT_FILE", server->caFile().c_str(), 1);
    const MailUser user = server->addUser();
    Account account = test::imapMailboxOf(user, server->imaps(), kSecuritySsl);
    account.id = store.saveAccount(account);
    account = *store.account(account.id);
    const uint64_t uid = otherClient(*server, user)->append("INBOX", "Subject: kept\r\n\r\nbody\r\n", {});
    uint64_t uidvalidity = 0;
    {
        Session session(store, account);
        uidvalidity = session.loadMessage("INBOX", uid, false).uidvalidity;
    }
    store.saveFolderState(account.id, "INBOX", {uidvalidity, uid + 1, 1, 1, 1});
    server.reset();

    Session session(store, account);
    std::optional<Message> cached = session.cachedMessage("INBOX", uid);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->subject, "kept");
    EXPECT_THAT(test::errorText([&] { session.loadMessage("INBOX", uid, false); }),
                HasSubstr("Can't connect to"));
}

// List rows from Dovecot's own FETCH answers: the subject decoded, and without a Date header the
// envelope's NIL date gives way to INTERNALDATE.
TEST_F(DovecotMessagesTest, FetchHeadsFromDovecotsAnswers) {
    const uint64_t uid = append("INBOX",
                                "From: =?iso-8859-1?Q?J=FCrgen?= <jm@example.test>\r\nTo: b@example.test\r\n"
                                "Subject: =?utf-8?B?w4RwZmVs?= und Birnen\r\nContent-Type: multipart/mixed; "
                                "boundary=x\r\n\r\n--x\r\n\r\ntext\r\n--x\r\nContent-Type: application/pdf; "
                                "name=a.pdf\r\nContent-Disposition: attachment\r\n\r\npdf\r\n--x--\r\n");
    const uint64_t dated =
        append("INBOX", "Subject: dated\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\n\r\nx\r\n");
    client->select("INBOX", true, true);
    auto rows = client->fetch(std::to_string(uid) + "," + std::to_string(dated),
                              "(UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE)", true);
    MsgHead head = parseFetchHead(uid, rows[uid]);
    EXPECT_EQ(head.subject, "\xC3\x84pfel und Birnen");
    EXPECT_EQ(head.from, (std::vector<Address>{{"J\xC3\xBCrgen", "jm@example.test"}}));
    EXPECT_EQ(head.to, (std::vector<Address>{{"", "b@example.test"}}));
    EXPECT_TRUE(fetchItem(rows[uid], "ENVELOPE").at(0).isNil());
    EXPECT_NEAR(double(head.date), double(std::time(nullptr)), 600.0)
        << "INTERNALDATE: the time of the append";
    EXPECT_GT(head.size, 100);
    EXPECT_TRUE(head.attach);
    EXPECT_FALSE(head.seen);
    EXPECT_EQ(parseFetchHead(dated, rows[dated]).date, 1710235230);
    EXPECT_FALSE(parseFetchHead(dated, rows[dated]).attach);
}

}  // namespace
}  // namespace kivo
