// The IMAP client against a real Dovecot (tests/peers), with and without the optional extensions.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"
#include "core/imap_utf7.h"
#include "format/encoded_words.h"
#include "net/imap.h"
#include "net/imap_envelope.h"
#include "tests/peers/mail_peers.h"
#include "tests/support/read_file.h"

namespace kivo {
namespace {

using test::MailEndpoint;
using test::MailPeers;
using test::MailUser;
using Clock = std::chrono::steady_clock;

// The items of a message list row, asked for in one FETCH. The replies are looked up by these same
// names in ListRowsComeFromFetch.
const char* const kRowItems = "(UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE BODYSTRUCTURE)";

// Tests reach the servers through this function and not through MailPeers::shared(), because it
// also sets the CA file. The static makes that happen once, on the first call.
MailPeers& peers() {
    MailPeers& shared = MailPeers::shared();
    // Before the first TLS connection of the process: the TLS layer reads its roots once.
    static const bool trusted = setenv("SSL_CERT_FILE", shared.caFile().c_str(), 1) == 0;
    EXPECT_TRUE(trusted);
    return shared;
}

std::string fixture(const std::string& name) {
    std::string raw = test::readFile(std::string(KIVO_FIXTURES) + "/mail/messages/" + name);
    // An empty fixture is reported here by name, not later as an odd reply from the server.
    EXPECT_FALSE(raw.empty()) << name;
    return raw;
}

// What the server keeps of a message: every bare LF as CR LF.
std::string withCrlf(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A LF that already follows a CR is left alone, so "a\nb\r\n" becomes "a\r\nb\r\n". The
        // test for i == 0 keeps raw[i - 1] inside the string.
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) out += '\r';
        out += raw[i];
    }
    return out;
}

struct Server {
    const char* name;
    // A pointer to the member function, not the endpoint itself: the constants below are built
    // before main, and this way they don't start the servers then.
    MailEndpoint (MailPeers::*endpoint)() const;
    SecurityMode security;
};
// The full server, and the same server without MOVE, UIDPLUS, LITERAL+ and SPECIAL-USE.
const Server kFull = {"full", &MailPeers::imap, kSecurityNone};
const Server kFallback = {"fallback", &MailPeers::imapsFallback, kSecuritySsl};

// Returns a client that is already signed in; if login throws, the test ends there. peers() is
// called first, so the CA file is set before a TLS connection is made.
std::unique_ptr<Imap> signIn(const MailUser& user, const Server& server = kFull, int timeoutSec = 10) {
    const MailEndpoint at = (peers().*server.endpoint)();
    auto imap = std::make_unique<Imap>(at.host, at.port, server.security, timeoutSec, false);
    imap->login(user.name, user.password);
    return imap;
}

// The flags a client sets (\Recent is the server's own).
std::set<std::string> flagsOf(const ImapItems& items) {
    std::set<std::string> flags;
    // A reply without FLAGS gives the empty set, the same as a message with no flags. Being a set,
    // the result doesn't depend on the server's order.
    auto found = items.find("FLAGS");
    if (found != items.end()) {
        for (const ImapValue& flag : found->second.items) {
            if (flag.text != "\\Recent") flags.insert(flag.text);
        }
    }
    return flags;
}

bool isFull(const Server& server) {
    // The std::string makes this compare the characters; two const char* would be compared by
    // address.
    return std::string(server.name) == kFull.name;
}

// These are the names as sent to the server, in IMAP's modified UTF-7, not the decoded display
// names. Each call asks the server again, so it sees changes just made.
std::vector<std::string> folderNames(Imap& imap) {
    std::vector<std::string> names;
    for (const Folder& folder : imap.listFolders()) names.push_back(folder.name);
    return names;
}

bool listed(Imap& imap, const std::string& name) {
    auto names = folderNames(imap);
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ImapDovecot, SignsInEveryWayAndNeverSendsCredentialsInTheClear) {
    MailPeers& p = peers();
    const MailUser wrong = {"alice", "not-the-password", ""};
    // The 8-bit password can't go in a quoted string, so it is tried on three ways: a literal sent
    // at once with LITERAL+, one for which the client must wait for the server's go-ahead, and
    // SASL. The refusal on the strict port is the client's own message; for a wrong password the
    // server's text follows the name of the failed command.
    struct Case {
        const char* what;
        MailEndpoint at;
        SecurityMode security;
        MailUser user;
        std::string error;  // empty: signs in
    } cases[] = {
        {"LOGIN on the plain port", p.imap(), kSecurityNone, MailPeers::alice(), ""},
        {"STARTTLS", p.imap(), kSecurityStartTls, MailPeers::alice(), ""},
        {"implicit TLS", p.imaps(), kSecuritySsl, MailPeers::alice(), ""},
        {"STARTTLS where LOGIN waits for TLS", p.imapStrict(), kSecurityStartTls, MailPeers::alice(), ""},
        {"a password that needs quoting", p.imap(), kSecurityNone, MailPeers::quoted(), ""},
        {"an 8-bit password as a LITERAL+ literal", p.imap(), kSecurityNone, MailPeers::eightBit(), ""},
        {"an 8-bit password as a synchronising literal", p.imapsFallback(), kSecuritySsl,
         MailPeers::eightBit(), ""},
        {"AUTHENTICATE PLAIN", p.imapsSasl(), kSecuritySsl, MailPeers::eightBit(), ""},
        {"LOGINDISABLED without TLS", p.imapStrict(), kSecurityNone, MailPeers::alice(),
         "The server doesn't allow signing in without encryption: use SSL or STARTTLS"},
        {"a wrong password", p.imaps(), kSecuritySsl, wrong,
         "IMAP LOGIN failed: [AUTHENTICATIONFAILED] Authentication failed."},
        {"a wrong password by SASL", p.imapsSasl(), kSecuritySsl, wrong,
         "IMAP AUTHENTICATE failed: [AUTHENTICATIONFAILED] Authentication failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The client is created inside the try as well, so an error while connecting is compared
        // with the row's text just like one from login.
        try {
            Imap imap(c.at.host, c.at.port, c.security, 10, false);
            imap.login(c.user.name, c.user.password);
            // Reached only after a successful sign-in, so a row that expects an error fails here.
            EXPECT_EQ(c.error, "");
            // The list is read again after sign-in: Dovecot names mechanisms only before it.
            EXPECT_TRUE(imap.hasCap("IDLE"));
            EXPECT_FALSE(imap.hasCap("AUTH=PLAIN"));
            // A plain command after sign-in shows that no part of an earlier reply is left to be
            // mistaken for this one's.
            EXPECT_EQ(imap.command("NOOP", false).status, "OK");
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

TEST(ImapDovecot, ListsSpecialUseFoldersWithAndWithoutTheExtension) {
    for (const Server& server : {kFull, kFallback}) {
        SCOPED_TRACE(server.name);
        // A new user for each server, so the folders are those the server sets up and none left by
        // another test.
        auto imap = signIn(peers().addUser(), server);
        // The fallback paths of every other test are taken only where these are missing.
        for (const char* cap : {"MOVE", "UIDPLUS", "LITERAL+", "SPECIAL-USE"})
            EXPECT_EQ(imap->hasCap(cap), isFull(server)) << cap;
        std::map<std::string, Folder> byName;
        for (const Folder& folder : imap->listFolders()) byName[folder.name] = folder;
        // Asserted because operator[] below would quietly insert an empty Folder for a missing
        // name.
        ASSERT_TRUE(byName.count("INBOX"));
        EXPECT_EQ(byName["INBOX"].delim, "/");
        // The role flags are expected from the fallback server too, although it doesn't advertise
        // SPECIAL-USE.
        for (const char* role : {"Sent", "Drafts", "Trash", "Junk", "Archive"}) {
            ASSERT_TRUE(byName.count(role)) << role;
            EXPECT_TRUE(byName[role].hasFlag(std::string("\\") + role)) << role;
            EXPECT_EQ(byName[role].display, role);
        }
    }
}

TEST(ImapDovecot, InternationalFolderNamesRoundTrip) {
    auto imap = signIn(peers().addUser());
    // Besides non-ASCII letters the names hold "&", which modified UTF-7 uses as its escape and
    // writes as "&-", and a quote and backslash, which must be escaped in the command.
    for (const std::string display :
         {"Entw\xC3\xBC"
          "rfe",
          "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "Caf\xC3\xA9 & Co", "Quote \" and \\ back"}) {
        SCOPED_TRACE(display);
        const std::string name = encodeImapUtf7(display);
        imap->createFolder(name);
        bool found = false;
        for (const Folder& folder : imap->listFolders()) {
            // The folder is found by its encoded name, so the check of display tests the decoding
            // on its own.
            if (folder.name != name) continue;
            found = true;
            EXPECT_EQ(folder.display, display);
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(imap->select(name, false, false).exists, 0u);
        EXPECT_GT(imap->append(name, fixture("plain.eml"), {}), 0u);
        EXPECT_EQ(imap->status(name).messages, 1u);
    }
}

TEST(ImapDovecot, RenamingAParentTakesItsChildrenAlong) {
    auto imap = signIn(peers().addUser());
    for (const char* name : {"Proj", "Proj/A", "Proj/B"}) imap->createFolder(name);
    // Selects the folder about to be renamed. The client must then forget it, or it would go on
    // believing that a folder under the old name is open.
    imap->select("Proj", false, false);
    imap->renameFolder("Proj", "Work");
    EXPECT_EQ(imap->selected, "");
    for (const char* gone : {"Proj", "Proj/A", "Proj/B"}) EXPECT_FALSE(listed(*imap, gone)) << gone;
    for (const char* there : {"Work", "Work/A", "Work/B"}) EXPECT_TRUE(listed(*imap, there)) << there;
}

TEST(ImapDovecot, DeletingTheSelectedFolderClosesItFirst) {
    auto imap = signIn(peers().addUser());
    imap->createFolder("Tmp");
    // The client records the selection as name, colon and mode. "Tmp" followed by a colon is also
    // how "Tmp:B:rw" begins, so a mere prefix comparison would close the wrong folder.
    imap->createFolder("Tmp:B");
    imap->append("Tmp", fixture("plain.eml"), {});
    imap->select("Tmp:B", false, false);
    // Only exactly the selected folder is closed.
    imap->deleteFolder("Tmp");
    EXPECT_EQ(imap->selected, "Tmp:B:rw");
    imap->select("Tmp:B", false, false);
    imap->deleteFolder("Tmp:B");
    EXPECT_EQ(imap->selected, "");
    EXPECT_FALSE(listed(*imap, "Tmp"));
    EXPECT_FALSE(listed(*imap, "Tmp:B"));
    // Deleting a folder that is gone is an error for the caller, not silently accepted.
    EXPECT_THROW(imap->deleteFolder("Tmp"), ImapError);
}

TEST(ImapDovecot, ListRowsComeFromFetch) {
    for (const Server& server : {kFull, kFallback}) {
        SCOPED_TRACE(server.name);
        auto imap = signIn(peers().addUser(), server);
        const std::string plain = fixture("plain.eml"), attached = fixture("attachment.eml"),
                          alternative = fixture("alternative.eml");
        const uint64_t first = imap->append("INBOX", plain, {"\\Seen"});
        imap->append("INBOX", attached, {});
        imap->append("INBOX", alternative, {"\\Flagged", "\\Answered"});
        // Dovecot names the new UID also where it does not advertise UIDPLUS.
        EXPECT_GT(first, 0u);

        EXPECT_EQ(imap->select("INBOX", false, true).exists, 3u);
        auto rows = imap->fetch("1:*", kRowItems, true);
        // Asserted, as three rows are dereferenced next.
        ASSERT_EQ(rows.size(), 3u);
        // The rows are keyed by UID and UIDs grow with each append, so they come in the order the
        // messages were added.
        auto row = rows.begin();
        const ImapItems& one = (row++)->second;
        const ImapItems& two = (row++)->second;
        const ImapItems& three = row->second;

        // ENVELOPE fields have fixed places: 1 is the subject, 2 From, 5 To and 6 Cc.
        const ImapValue& envelope = one.at("ENVELOPE");
        // The literal is split because a hex escape takes every hex digit that follows: "\x9Fe"
        // would be read as one character.
        EXPECT_EQ(decodeHeader(envelope.at(1).text),
                  "Gr\xC3\xBC\xC3\x9F"
                  "e from the plain fixture");
        EXPECT_EQ(envelopeAddresses(envelope.at(2)), (std::vector<Address>{{"Ann Lee", "ann@example.com"}}));
        EXPECT_EQ(envelopeAddresses(envelope.at(5)),
                  (std::vector<Address>{{"Bob", "bob@example.test"},
                                        {"J\xC3\xBCrgen M\xC3\xBCller", "juergen@example.de"}}));
        EXPECT_EQ(envelopeAddresses(envelope.at(6)), (std::vector<Address>{{"", "carol@example.test"}}));
        // The sizes agree because these fixtures already end their lines with CR LF. One with bare
        // LFs would be larger on the server, by a byte for each.
        EXPECT_EQ(one.at("RFC822.SIZE").text, std::to_string(plain.size()));
        EXPECT_EQ(two.at("RFC822.SIZE").text, std::to_string(attached.size()));
        EXPECT_EQ(flagsOf(one), (std::set<std::string>{"\\Seen"}));
        EXPECT_EQ(flagsOf(two), (std::set<std::string>{}));
        EXPECT_EQ(flagsOf(three), (std::set<std::string>{"\\Flagged", "\\Answered"}));
        EXPECT_FALSE(one.at("BODYSTRUCTURE").hasAttachment());
        EXPECT_TRUE(two.at("BODYSTRUCTURE").hasAttachment());
        EXPECT_FALSE(three.at("BODYSTRUCTURE").hasAttachment());
        EXPECT_FALSE(one.at("INTERNALDATE").text.empty());
    }
}

TEST(ImapDovecot, WholeBodiesAreByteExact) {
    auto imap = signIn(peers().addUser());
    imap->createFolder("Bodies");
    std::vector<std::pair<uint64_t, std::string>> stored;
    for (const char* name : {"plain.eml", "attachment.eml", "alternative.eml", "bare-lf.eml"}) {
        const std::string raw = fixture(name);
        stored.push_back({imap->append("Bodies", raw, {}), withCrlf(raw)});
    }
    // Makes sure the fixture still has bare LFs. If they were converted on disk, the comparison
    // below would pass without testing the change of line ends.
    EXPECT_NE(fixture("bare-lf.eml"), stored.back().second);
    // Opened for writing, since in a read-only folder the server wouldn't set \Seen and the flag
    // check below would prove nothing.
    imap->select("Bodies", false, false);
    for (const auto& [uid, raw] : stored) EXPECT_EQ(imap->fetchBody(uid), raw) << uid;
    // Fetching a body does not mark it seen.
    EXPECT_EQ(flagsOf(imap->fetch("1:*", "(UID FLAGS)", true).begin()->second), std::set<std::string>{});
    try {
        // No message has this UID. IMAP servers answer such a fetch with OK and no data, so the
        // client itself has to turn the empty result into an error.
        imap->fetchBody(stored.back().first + 100);
        FAIL();
    } catch (const ImapError& e) {
        EXPECT_STREQ(e.what(), "Message not found (it may have been moved or deleted)");
    }
}

TEST(ImapDovecot, FlagsAreSetAndCleared) {
    auto imap = signIn(peers().addUser());
    const uint64_t a = imap->append("INBOX", fixture("plain.eml"), {});
    const uint64_t b = imap->append("INBOX", fixture("alternative.eml"), {});
    imap->select("INBOX", false, false);
    // The UIDs are out of order and one is given twice, which the client must accept.
    imap->storeFlags({b, a, a}, "+FLAGS", {"\\Seen", "\\Flagged"});
    imap->storeFlags({a}, "-FLAGS", {"\\Seen"});
    imap->storeFlags({}, "-FLAGS", {"\\Flagged"});  // sends nothing
    auto rows = imap->fetch("1:*", "(UID FLAGS)", true);
    // Only \Seen was taken from the first message; \Flagged stays, so "-FLAGS" removes and doesn't
    // replace.
    EXPECT_EQ(flagsOf(rows.at(a)), (std::set<std::string>{"\\Flagged"}));
    EXPECT_EQ(flagsOf(rows.at(b)), (std::set<std::string>{"\\Seen", "\\Flagged"}));
}

TEST(ImapDovecot, SearchesWithAsciiAndUtf8Terms) {
    for (const Server& server : {kFull, kFallback}) {
        SCOPED_TRACE(server.name);
        auto imap = signIn(peers().addUser(), server);
        imap->append("INBOX", fixture("plain.eml"), {});
        imap->append("INBOX", fixture("attachment.eml"), {"\\Seen"});
        imap->append("INBOX", fixture("alternative.eml"), {"\\Seen"});
        imap->select("INBOX", false, false);
        // The pieces of a search are joined as they stand, so the spaces belong to them: "SUBJECT
        // " ends with one and " SEEN" begins with one. The last argument is true where a term has
        // 8-bit text. The UIDs come in the order of the appends, so all[0] is plain.eml.
        const std::vector<uint64_t> all = imap->uidSearch({{"ALL", false}}, false);
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(imap->uidSearch({{"SUBJECT ", false}, imapString("picture")}, false),
                  std::vector<uint64_t>{all[1]});
        EXPECT_EQ(imap->uidSearch({{"UNSEEN", false}}, false), std::vector<uint64_t>{all[0]});
        // 8-bit terms travel as literals (synchronising on the fallback server).
        EXPECT_EQ(imap->uidSearch({{"SUBJECT ", false},
                                   imapString("Gr\xC3\xBC\xC3\x9F"
                                              "e")},
                                  true),
                  std::vector<uint64_t>{all[0]});
        EXPECT_EQ(imap->uidSearch({{"BODY ", false}, imapString("K\xC3\xB6ln")}, true),
                  std::vector<uint64_t>{all[0]});
        // The quote inside the term must be escaped or the command would break. Finding nothing is
        // an empty result, not an error.
        EXPECT_EQ(imap->uidSearch({{"SUBJECT ", false}, imapString("quote \" inside")}, false),
                  std::vector<uint64_t>{});
        EXPECT_EQ(imap->uidSearch({{"FROM ", false}, imapString("carol"), {" SEEN", false}}, false),
                  std::vector<uint64_t>{all[1]});
        try {
            // Without criteria the server refuses the command. The error names its first word,
            // which is UID and not SEARCH.
            imap->uidSearch({}, false);
            FAIL();
        } catch (const ImapError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("IMAP UID failed: ", 0), 0u) << e.what();
        }
    }
}

TEST(ImapDovecot, CountsFoldersSelectedOrNot) {
    auto imap = signIn(peers().addUser());
    imap->createFolder("Counts");
    imap->append("Counts", fixture("plain.eml"), {"\\Seen"});
    imap->append("Counts", fixture("attachment.eml"), {});
    imap->append("Counts", fixture("alternative.eml"), {});
    FolderCounts counts = imap->status("Counts");
    EXPECT_EQ(counts.messages, 3u);
    EXPECT_EQ(counts.unseen, 2u);
    // The counts are asked for once more with the folder open, and the client must report the same
    // numbers then.
    imap->select("Counts", false, false);
    counts = imap->status("Counts");
    EXPECT_EQ(counts.messages, 3u);
    EXPECT_EQ(counts.unseen, 2u);
    // A folder that does not exist: refused, no error.
    counts = imap->status("Nowhere");
    // This differs from select, which throws for a folder that doesn't exist.
    EXPECT_EQ(counts.messages, 0u);
    EXPECT_EQ(counts.unseen, 0u);
}

TEST(ImapDovecot, SelectsOnceUnlessForcedOrInAnotherMode) {
    auto imap = signIn(peers().addUser());
    imap->append("INBOX", fixture("plain.eml"), {});
    // The second argument opens the folder read-only, the third selects it even if it is already
    // open in that mode. The user is new, so the single message has UID 1 and the next will be 2.
    SelectInfo info = imap->select("INBOX", false, false);
    EXPECT_EQ(info.exists, 1u);
    EXPECT_GT(info.uidvalidity, 0u);
    EXPECT_EQ(info.uidnext, 2u);
    // The tag number goes up by one with each command, so it shows whether select sent anything:
    // nothing for the same folder and mode, one command when the mode changes, and one more when
    // forced.
    const int32_t tags = imap->tagNo;
    imap->select("INBOX", false, false);
    EXPECT_EQ(imap->tagNo, tags);
    imap->select("INBOX", true, false);
    EXPECT_EQ(imap->selected, "INBOX:ro");
    EXPECT_EQ(imap->tagNo, tags + 1);
    imap->select("INBOX", true, true);
    EXPECT_EQ(imap->tagNo, tags + 2);
    // A refused SELECT has left the old folder on the server too: selecting it again says so, and the
    // folder's messages can be read then.
    EXPECT_THROW(imap->select("Nowhere", false, false), ImapError);
    // The client must forget the old folder after a refusal. If it still held "INBOX:ro", the
    // select below would send nothing and the fetch after it would fail as this one does.
    EXPECT_EQ(imap->selected, "");
    EXPECT_THAT([&] { imap->fetch("1:*", "(UID)", true); },
                testing::ThrowsMessage<ImapError>(testing::HasSubstr("No mailbox selected")));
    imap->select("INBOX", true, false);
    EXPECT_EQ(imap->selected, "INBOX:ro");
    EXPECT_EQ(imap->fetch("1:*", "(UID)", true).size(), 1u);
}

TEST(ImapDovecot, CopiesAndMovesWithAndWithoutMove) {
    for (const Server& server : {kFull, kFallback}) {
        SCOPED_TRACE(server.name);
        auto imap = signIn(peers().addUser(), server);
        imap->createFolder("Src");
        imap->createFolder("Copies");
        imap->createFolder("Moved");
        for (const char* name : {"plain.eml", "attachment.eml", "alternative.eml"}) {
            imap->append("Src", fixture(name), {});
        }
        imap->select("Src", false, false);
        const std::vector<uint64_t> uids = imap->uidSearch({{"ALL", false}}, false);
        ASSERT_EQ(uids.size(), 3u);
        imap->copy({uids[0]}, "Copies");
        // The UIDs are given in descending order, and both messages must arrive. On the fallback
        // server the client has to get the same result without MOVE.
        imap->move({uids[2], uids[1]}, "Moved");
        // Empty lists must pass without an error and without changing the counts checked below.
        imap->copy({}, "Copies");
        imap->move({}, "Moved");
        EXPECT_EQ(imap->exists, 1u);  // followed from the EXPUNGE lines
        EXPECT_EQ(imap->uidSearch({{"ALL", false}}, false), std::vector<uint64_t>{uids[0]});
        EXPECT_EQ(imap->status("Copies").messages, 1u);
        EXPECT_EQ(imap->status("Moved").messages, 2u);
        // Copying doesn't create a missing target folder; the server's refusal reaches the caller.
        EXPECT_THROW(imap->copy({uids[0]}, "Nowhere"), ImapError);
    }
}

TEST(ImapDovecot, ExpungeSparesWhatAnotherClientMarked) {
    for (const Server& server : {kFull, kFallback}) {
        SCOPED_TRACE(server.name);
        const MailUser user = peers().addUser();
        auto imap = signIn(user, server);
        for (const char* name : {"plain.eml", "attachment.eml", "alternative.eml"}) {
            imap->append("INBOX", fixture(name), {});
        }
        imap->select("INBOX", false, false);
        const std::vector<uint64_t> uids = imap->uidSearch({{"ALL", false}}, false);
        ASSERT_EQ(uids.size(), 3u);
        // Marks the first message as deleted from outside this session, as a second mail program
        // would.
        peers().doveadm({"flags", "add", "-u", user.name, "\\Deleted", "mailbox", "INBOX", "uid",
                         std::to_string(uids[0])});
        // A plain EXPUNGE removes every message marked \Deleted, the first one included. UIDPLUS
        // lets the client name the UIDs to remove; on the fallback server it must protect the
        // other client's mark in another way.
        imap->deleteUids({uids[1]});
        EXPECT_EQ(imap->uidSearch({{"ALL", false}}, false), (std::vector<uint64_t>{uids[0], uids[2]}));
        EXPECT_EQ(imap->uidSearch({{"DELETED", false}}, false), std::vector<uint64_t>{uids[0]})
            << "still marked, for its own client's expunge";
    }
}

TEST(ImapDovecot, IdleSeesMailFromAnotherClientWithinTwoSeconds) {
    const MailUser user = peers().addUser();
    auto imap = signIn(user);
    ASSERT_TRUE(imap->hasCap("IDLE"));
    imap->select("INBOX", false, false);
    EXPECT_EQ(imap->exists, 0u);
    imap->idle();
    EXPECT_FALSE(imap->idleTag.empty());

    const auto start = Clock::now();
    peers().saveMessage(user, "INBOX", fixture("plain.eml"));
    std::string seen;
    // Two seconds bound the whole wait. Each waitReadable lasts at most 100 ms, so the clock is
    // looked at often.
    while (Clock::now() - start < std::chrono::seconds(2) && seen.find("EXISTS") == std::string::npos) {
        if (!imap->conn->waitReadable(100)) continue;
        // One read from the socket may bring several lines. Those already buffered no longer make
        // the socket readable, so they are all taken before waiting again.
        do {
            seen += imap->readLine();
        } while (imap->conn->hasBuffered());
    }
    EXPECT_NE(seen.find("* 1 EXISTS"), std::string::npos) << seen;
    // The count was updated by readLine alone; no command was sent for it.
    EXPECT_EQ(imap->exists, 1u);
    imap->endIdle();
    EXPECT_TRUE(imap->idleTag.empty());
    // A second call finds no IDLE running and returns nothing, so callers needn't check first.
    EXPECT_TRUE(imap->endIdle().empty());
    // Shows that commands and replies are in step again after IDLE.
    EXPECT_EQ(imap->command("NOOP", true).status, "OK");
}

TEST(ImapDovecot, EndingAClientOfAFrozenServerReturnsWithinTheTimeout) {
    const int timeoutSec = 2;
    for (bool idling : {true, false}) {
        SCOPED_TRACE(idling ? "in IDLE" : "not in IDLE");
        const MailUser user = peers().addUser();
        auto imap = signIn(user, kFull, timeoutSec);
        imap->select("INBOX", false, false);
        if (idling) imap->idle();
        const std::vector<pid_t> serving = peers().imapProcesses(user);
        // With no process to stop, the server would answer as usual and the test would pass
        // without testing anything.
        ASSERT_FALSE(serving.empty());
        // A stopped process keeps its connections open: the client can still write, but no answer
        // comes and no close is seen.
        for (pid_t pid : serving) kill(pid, SIGSTOP);
        const auto start = Clock::now();
        // Destroying the client is what is timed here. In IDLE it may use up one timeout, so 2
        // seconds plus 3 of slack are allowed.
        imap.reset();
        const auto took = Clock::now() - start;
        // The processes are woken before the checks, so they can end even if one of those fails.
        for (pid_t pid : serving) kill(pid, SIGCONT);
        EXPECT_LT(took, std::chrono::seconds(timeoutSec + 3));
        if (!idling) {
            EXPECT_LT(took, std::chrono::seconds(1));  // LOGOUT's answer is never awaited
        }
    }
}

}  // namespace
}  // namespace kivo
