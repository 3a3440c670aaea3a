// The IMAP client against a scripted peer: the answers a real server won't give (hostile sizes, deep
// nesting, refusals at odd moments, malformed numbers), and exactly what the client puts on the wire.
#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base64.h"
#include "net/imap.h"
#include "tests/servers/scripted_peer.h"
#include "tests/support/error_text.h"

namespace kivo {
namespace {

using test::ScriptedPeer;
using testing::HasSubstr;
using testing::Not;
namespace peer = test::peer;

// Greeting and the capability exchange every client starts with.
std::vector<test::PeerStep> hello(const std::string& caps, std::vector<test::PeerStep> rest) {
    // The greeting and CAPABILITY use up tag A0001, so the steps a test passes as rest begin with
    // A0002.
    std::vector<test::PeerStep> script = {
        peer::send("* OK ready\r\n"),
        peer::readUntil("A0001 CAPABILITY\r\n"),
        peer::send("* CAPABILITY IMAP4rev1 " + caps + "\r\nA0001 OK done\r\n"),
    };
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

// The Imap constructor does the greeting and the opening exchange itself and throws when they
// fail, so a test of a bad start wraps connect() in errorText(). Destroying the returned client
// sends LOGOUT, so how long a test holds the pointer decides what the peer sees.
std::unique_ptr<Imap> connect(const ScriptedPeer& server, SecurityMode security = kSecurityNone) {
    return std::make_unique<Imap>("127.0.0.1", server.port(), security, 5, false);
}

TEST(ImapEngine, GreetingsAreCheckedAndTagsCount) {
    {
        // The error quotes the greeting with the blank and line end cut from its tail, while the
        // double blank inside it stays.
        ScriptedPeer server({peer::send("* BYE  too busy \r\n")});
        EXPECT_EQ(test::errorText([&] { connect(server); }), "Unexpected IMAP greeting: * BYE  too busy");
    }
    {
        // Greeting status, protocol name and capabilities arrive in lower case here, so all three
        // must be matched without regard to case.
        ScriptedPeer server({peer::send("* ok hi\r\n"), peer::readUntil("A0001 CAPABILITY\r\n"),
                             peer::send("* CAPABILITY imap4rev1 idle\r\nA0001 OK\r\n")});
        auto imap = connect(server);
        EXPECT_TRUE(imap->hasCap("IDLE"));
        EXPECT_TRUE(imap->hasCap("idle"));
        // "ID" is the start of "idle": a capability counts only as a whole word.
        EXPECT_FALSE(imap->hasCap("ID"));
        // The constructor took A0001, so these 9998 calls use A0002 to A9999. The next tag has to
        // grow to five digits; wrapping or cutting it would repeat a tag already used.
        for (int i = 2; i < 10000; ++i) imap->nextTag();
        EXPECT_EQ(imap->nextTag(), "A10000");
    }
}

TEST(ImapEngine, SignInSendsCredentialsOnlyWhereTheServerAllows) {
    // The password holds a non-ASCII letter, a blank and quotes, so the LOGIN cases below expect
    // it as a literal, while the plain user name goes in quotes.
    const std::string user = "ann", password = "p\xC3\xA4ss \"w\"";
    // The length 5 is needed because the text starts with a NUL, where a string built from the
    // bare pointer would end at once. The result is an empty first field, the user and the
    // password, parted by NULs.
    const std::string plain = base64Encode(std::string("\0ann\0", 5) + password);
    // The string is split after the first \x01 because a hex escape takes in every hex digit that
    // follows: joined up, the "a" of "auth" would become part of the number.
    const std::string oauth = base64Encode(
        "user=ann\x01"
        "auth=Bearer tok-123\x01\x01");
    // Each exchange starts after the CAPABILITY answer, with the sign-in as A0002. An empty error
    // means login() must succeed, and then the script also answers the client's second CAPABILITY,
    // A0003, since a server may offer other things once signed in.
    struct Case {
        const char* what;
        std::string caps;
        std::string secret;
        std::vector<test::PeerStep> exchange;
        std::string error;
        std::string sent;  // what the client must have sent for the sign-in
    } cases[] = {
        {"LOGIN with a LITERAL+ literal",
         "LITERAL+",
         password,
         {peer::readUntil("w\"\r\n"), peer::send("A0002 OK in\r\n"), peer::readUntil("A0003 CAPABILITY\r\n"),
          peer::send("* CAPABILITY IMAP4rev1\r\nA0003 OK\r\n")},
         "",
         "A0002 LOGIN \"ann\" {" + std::to_string(password.size()) + "+}\r\n" + password + "\r\n"},
        {"LOGIN with a synchronising literal",
         "",
         password,
         {peer::readUntil("}\r\n"), peer::send("+ go\r\n"), peer::readUntil("w\"\r\n"),
          peer::send("A0002 OK in\r\n"), peer::readUntil("A0003 CAPABILITY\r\n"),
          peer::send("* CAPABILITY IMAP4rev1\r\nA0003 OK\r\n")},
         "",
         "A0002 LOGIN \"ann\" {" + std::to_string(password.size()) + "}\r\n" + password + "\r\n"},
        {"a literal refused",
         "",
         password,
         {peer::readUntil("}\r\n"), peer::send("* OK still here\r\nA0002 NO [LIMIT] no literals\r\n")},
         "Server rejected literal: NO [LIMIT] no literals",
         "A0002 LOGIN \"ann\" {" + std::to_string(password.size()) + "}\r\n"},
        {"AUTHENTICATE PLAIN where LOGIN is disabled",
         "LOGINDISABLED AUTH=PLAIN",
         password,
         {peer::readUntil(plain + "\r\n"), peer::send("A0002 NO [AUTHENTICATIONFAILED] no\r\n")},
         "IMAP AUTHENTICATE failed: [AUTHENTICATIONFAILED] no",
         "A0002 AUTHENTICATE PLAIN " + plain + "\r\n"},
        {"nothing where LOGIN is disabled and no mechanism offered",
         "LOGINDISABLED STARTTLS",
         password,
         {},
         "The server doesn't allow signing in without encryption: use SSL or STARTTLS",
         ""},
        {"XOAUTH2 by the secret's prefix, error challenge answered",
         "",
         "xoauth2-token:tok-123",
         {peer::readUntil(oauth + "\r\n"), peer::send("+ eyJzdGF0dXMiOiI0MDEifQ==\r\n"),
          peer::readUntil("\r\n\r\n"), peer::send("A0002 NO [AUTHENTICATIONFAILED] bad token\r\n")},
         "Sign-in refused: [AUTHENTICATIONFAILED] bad token",
         "A0002 AUTHENTICATE XOAUTH2 " + oauth + "\r\n\r\n"},
        {"no token where LOGIN is disabled and XOAUTH2 not offered",
         "LOGINDISABLED AUTH=PLAIN",
         "xoauth2-token:tok-123",
         {},
         "The server doesn't allow signing in without encryption: use SSL or STARTTLS",
         ""},
    };
    // A new peer and client for each case start the tags at A0001 again, which the scripts rely
    // on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer server(hello(c.caps, c.exchange));
        auto imap = connect(server);
        EXPECT_EQ(test::errorText([&] { imap->login(user, c.secret); }),
                  c.error.empty() ? "no error" : c.error);
        const std::string received = server.received();
        // 18 is the length of "A0001 CAPABILITY\r\n", so signIn begins with the first byte sent
        // after the opening exchange.
        const std::string signIn = received.substr(received.find("A0001 CAPABILITY\r\n") + 18);
        // Only the beginning is compared, because a sign-in that succeeds is followed by A0003
        // CAPABILITY.
        EXPECT_EQ(signIn.substr(0, c.sent.size()), c.sent);
        // An empty expected text matches any beginning, so the comparison above proves nothing for
        // these cases. This one looks for the password's own bytes in what was sent.
        if (c.sent.empty()) {
            EXPECT_THAT(signIn, Not(HasSubstr("p\xC3\xA4ss")));
        }
        // Here the whole of signIn can be compared: the client is still alive, so no LOGOUT has
        // been added.
        if (c.error.rfind("Server rejected", 0) == 0) {
            EXPECT_EQ(signIn, c.sent);  // the literal itself never went
        }
    }
}

// STARTTLS goes out before CAPABILITY and takes tag A0001, so the script is written out instead of
// using hello(). The pause keeps the peer there for a while after its refusal, and the exact match
// on received() rules out a CAPABILITY or LOGOUT sent in the clear afterwards.
TEST(ImapEngine, StartTlsRefusedSendsNothingMore) {
    ScriptedPeer server({peer::send("* OK ready\r\n"), peer::readUntil("A0001 STARTTLS\r\n"),
                         peer::send("A0001 BAD not here\r\n"), peer::pause(300)});
    EXPECT_EQ(test::errorText([&] { connect(server, kSecurityStartTls); }), "IMAP STARTTLS failed: not here");
    EXPECT_EQ(server.received(), "A0001 STARTTLS\r\n");
}

TEST(ImapEngine, OversizedLiteralsAreRefusedBeforeTheyAreRead) {
    // 209715201 is 200 * 1024 * 1024 + 1, one byte too many, and the peer never sends the literal:
    // the announced size alone must cause the error. In the second case the literals add up to
    // 104857600 + 209715200 = 314572800 bytes, exactly 300 MiB, and the line text around them
    // comes on top.
    struct Case {
        const char* what;
        std::vector<test::PeerStep> answer;
    } cases[] = {
        {"one literal above 200 MiB", {peer::send("* 1 FETCH (UID 1 BODY[] {209715201}\r\n")}},
        // 200 MiB is allowed on its own, but not after the 100 MiB already read in this response.
        {"a second literal beyond 300 MiB in all",
         {peer::send("* 1 FETCH (UID 1 BODY[1] {104857600}\r\n"),
          peer::sendRepeated(std::string(1024 * 1024, 'x'), 100), peer::send(" BODY[2] {209715200}\r\n")}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<test::PeerStep> answer = {peer::readUntil("A0002 UID FETCH")};
        answer.insert(answer.end(), c.answer.begin(), c.answer.end());
        // The peer stays silent but connected after the size, so a client that tried to read the
        // literal would be left waiting.
        answer.push_back(peer::pause(3000));
        ScriptedPeer server(hello("", answer));
        auto imap = connect(server);
        // Reading on would end in the peer's close after its pause, with another error.
        EXPECT_EQ(test::errorText([&] { imap->fetchBody(1); }), "Server sent an oversized response");
    }
}

TEST(ImapEngine, ResponsesWithLiteralsAreReadWhole) {
    ScriptedPeer server(hello(
        "", {peer::readUntil("A0002 UID FETCH"),
             peer::send("* 1 FETCH (UID 7 BODY[] {5+}\r\nab)cd FLAGS ())\r\n"
                        "* 2 FETCH (FLAGS (\\Seen))\r\n"  // no UID: dropped
                        "* 3 FETCH (UID 9 BODY[] NIL)\r\n"
                        "* 4 FETCH (UID 9 BODY[] {0}\r\n)\r\n"  // the same UID again: the later line counts
                        "* 5 FETCH (UID 10 BODY[HEADER] {3}\r\nx\r\n BODY[TEXT] {2}\r\ny\n)\r\n"
                        "A0002 OK done\r\n"),
             peer::readUntil("A0003 UID FETCH"), peer::send("* 1 FETCH (UID 11 BODY[] NIL)\r\nA0003 OK\r\n"),
             // Without a body the UID is looked up again: still there.
             peer::readUntil("A0004 NOOP"), peer::send("A0004 OK\r\n"), peer::readUntil("A0005 UID SEARCH"),
             peer::send("* SEARCH 11\r\nA0005 OK\r\n"),
             // Expunged by another client: its flags alone, then the expunge once the server may say it.
             peer::readUntil("A0006 UID FETCH"),
             peer::send("* 2 FETCH (UID 12 FLAGS (\\Deleted))\r\nA0006 OK\r\n"),
             peer::readUntil("A0007 NOOP"), peer::send("* 2 EXPUNGE\r\nA0007 OK\r\n"),
             peer::readUntil("A0008 UID SEARCH"), peer::send("* SEARCH\r\nA0008 OK\r\n"),
             peer::readUntil("A0009 UID FETCH"), peer::send("A0009 OK\r\n")}));
    auto imap = connect(server);
    auto messages = imap->fetch("1:*", "(UID FLAGS BODY[])", true);
    // Five rows come in: one has no UID and two share UID 9, which leaves 7, 9 and 10.
    ASSERT_EQ(messages.size(), 3u);
    // The literal's five bytes include a ")", which must be taken by count and not as the end of
    // the list; FLAGS after it is then still found.
    EXPECT_EQ(messages[7]["BODY[]"].text, "ab)cd");
    EXPECT_TRUE(messages[7]["FLAGS"].isList());
    EXPECT_EQ(messages[9]["BODY[]"].text, "");
    // A literal of {0} is a text of no length. The empty string alone would not show that, so the
    // kind of the value is checked too.
    EXPECT_TRUE(messages[9]["BODY[]"].isText());
    // The counts include line ends: {3} is "x", CR and LF, and {2} is "y" and a bare LF. Both come
    // back byte for byte.
    EXPECT_EQ(messages[10]["BODY[HEADER]"].text, "x\r\n");
    EXPECT_EQ(messages[10]["BODY[TEXT]"].text, "y\n");
    // UID 11 has a row but no body, so fetchBody() sends NOOP and then UID SEARCH. The search
    // still finds 11, so the message exists and the error speaks of the body, not of a missing
    // message.
    EXPECT_EQ(test::errorText([&] { imap->fetchBody(11); }), "Server returned no message body");
    // The two reach the same error by different ways. UID 12 has a row with flags only, and the
    // search after the NOOP comes back empty. UID 13 gets no row at all, which settles it at once:
    // the script has no step after its A0009 answer.
    for (uint64_t gone : {12, 13})
        EXPECT_EQ(test::errorText([&] { imap->fetchBody(gone); }),
                  "Message not found (it may have been moved or deleted)")
            << gone;
}

TEST(ImapEngine, DeepNestingStaysBounded) {
    // A parser that called itself once per bracket would go 100000 calls deep here and could run
    // out of stack.
    const std::string deep(100000, '(');
    ScriptedPeer server(
        hello("", {peer::readUntil("A0002 LIST"),
                   peer::send("* LIST " + deep +
                              "\\Sent \"/\" Deep\r\n"
                              "* LIST (\\Trash) \"/\" Bin" +
                              std::string(100000, ')') +
                              "\r\n"
                              "A0002 OK\r\n"),
                   peer::readUntil("A0003 UID FETCH"),
                   peer::send("* 1 FETCH (UID 3 BODYSTRUCTURE " + deep + ")\r\nA0003 OK\r\n")}));
    auto imap = connect(server);
    const std::vector<Folder> folders = imap->listFolders();
    // The LIST row that never closes its brackets gives no folder. The second row is complete
    // before its 100000 surplus closing brackets, which must not end up in the name "Bin".
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].name, "Bin");
    auto messages = imap->fetch("3", "(UID BODYSTRUCTURE)", true);
    // The UID stands before the nested part, so the row is kept even though its BODYSTRUCTURE
    // can't be made sense of; that value then simply reports no attachment.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[3]["BODYSTRUCTURE"].hasAttachment());
}

TEST(ImapEngine, MalformedCountsReadAsZeroOrAreSkipped) {
    ScriptedPeer server(hello(
        "",
        {peer::readUntil("A0002 SELECT"),
         peer::send("* x EXISTS\r\n* OK [UIDVALIDITY ] none\r\n"
                    "* OK [UIDNEXT 12x] odd\r\n* 4 RECENT\r\nA0002 OK [READ-WRITE] done\r\n"),
         peer::readUntil("A0003 UID SEARCH"),
         peer::send("* SEARCH 5 x 3 -1 18446744073709551616 5\r\n* search 2\r\nA0003 OK\r\n"),
         peer::readUntil("A0004 STATUS"),
         peer::send("* STATUS Other (MESSAGES many UNSEEN 3 RECENT)\r\nA0004 OK\r\n"),
         peer::readUntil("A0005 NOOP"),
         peer::send("* 9 EXISTS\r\n* 3 EXPUNGE\r\n* x EXPUNGE\r\n* 1 FETCH (FLAGS ())\r\nA0005 OK\r\n")}));
    auto imap = connect(server);
    const SelectInfo info = imap->select("Box", false, false);
    // "x" has no digits and reads as 0, as does the empty UIDVALIDITY below. "12x" gives the
    // digits it starts with, 12.
    EXPECT_EQ(info.exists, 0u);
    EXPECT_EQ(info.uidvalidity, 0u);
    EXPECT_EQ(info.uidnext, 12u);
    // "x", "-1" and 18446744073709551616, which is 2^64 and one more than uint64_t holds, are
    // skipped. The numbers of both SEARCH lines are joined and sorted, and the repeated 5 stays.
    EXPECT_EQ(imap->uidSearch({{"ALL", false}}, false), (std::vector<uint64_t>{2, 3, 5, 5}));
    const FolderCounts counts = imap->status("Other");
    // "many" costs only its own value: UNSEEN after it is still read, and RECENT with no number at
    // the end does no harm.
    EXPECT_EQ(counts.messages, 0u);
    EXPECT_EQ(counts.unseen, 3u);
    imap->command("NOOP", true);
    // 9 EXISTS less one for "3 EXPUNGE" makes 8. "x EXPUNGE" names no message and must not lower
    // the count again.
    EXPECT_EQ(imap->exists, 8u);
}

// IMAP's counts, UIDs and UIDVALIDITY are 32-bit: a larger number is a bad answer, never read as 0 (which
// would make a full folder look empty) nor cut to fit.
TEST(ImapEngine, NumbersOutOfRangeAreABadAnswer) {
    // These two valid lines follow each bad one, so a good UIDVALIDITY or UIDNEXT that comes later
    // must not cover up the one out of range.
    const std::string kOk = "* OK [UIDVALIDITY 7] v\r\n* OK [UIDNEXT 5] n\r\n";
    // 4294967296 is 2^32, the first value too large. 18446744073709551615 still fits 64 bits, so
    // the check has to be against 32. The padded number is 2^64, which would wrap round to 0 in
    // 64-bit arithmetic.
    const char* selectAnswers[] = {
        "* 4294967296 EXISTS\r\n",
        "* 18446744073709551615 EXISTS\r\n",
        "* 000000000000000000018446744073709551616 EXISTS\r\n",
        "* 3 EXISTS\r\n* OK [UIDVALIDITY 4294967296] v\r\n",
        "* 3 EXISTS\r\n* OK [UIDNEXT 99999999999999999999999] n\r\n",
    };
    for (const char* answer : selectAnswers) {
        ScriptedPeer server(
            hello("", {peer::readUntil("A0002 SELECT"), peer::send(answer + kOk + "A0002 OK done\r\n")}));
        auto imap = connect(server);
        EXPECT_EQ(test::errorText([&] { imap->select("Box", false, true); }),
                  "Server sent a number out of range")
            << answer;
        // The tagged answer was OK, yet the folder must not count as selected when its numbers
        // could not be read.
        EXPECT_EQ(imap->selected, "") << answer;
    }
    // The same limit holds after a good SELECT, for an EXISTS that arrives during another command,
    // for a UID and for the message number in front of FETCH.
    const char* laterAnswers[] = {
        "* 4294967296 EXISTS\r\n",
        "* 1 FETCH (UID 4294967296 FLAGS ())\r\n",
        "* 4294967296 FETCH (UID 3 FLAGS ())\r\n",
    };
    for (const char* answer : laterAnswers) {
        ScriptedPeer server(hello(
            "", {peer::readUntil("A0002 SELECT"), peer::send("* 3 EXISTS\r\n" + kOk + "A0002 OK done\r\n"),
                 peer::readUntil("A0003 UID FETCH"), peer::send(std::string(answer) + "A0003 OK done\r\n")}));
        auto imap = connect(server);
        EXPECT_EQ(imap->select("Box", false, true).exists, 3u);
        EXPECT_EQ(test::errorText([&] { imap->fetch("1:*", "(UID FLAGS)", true); }),
                  "Server sent a number out of range")
            << answer;
    }
    // 4294967295 is 2^32 - 1, so the limit itself is still accepted.
    ScriptedPeer server(hello("", {peer::readUntil("A0002 SELECT"),
                                   peer::send("* 4294967295 EXISTS\r\n" + kOk + "A0002 OK done\r\n")}));
    EXPECT_EQ(connect(server)->select("Box", false, true).exists, 4294967295u) << "the largest is fine";
}

// Only rows the command asked for are kept: by UID the set's UIDs, by message number the set's numbers
// (one row each, "*" standing for the count the folder has); UID 0 and rows without a usable UID are none.
TEST(ImapEngine, FetchKeepsOnlyTheRowsItAskedFor) {
    ScriptedPeer server(hello(
        "", {peer::readUntil("A0002 SELECT"), peer::send("* 4 EXISTS\r\nA0002 OK done\r\n"),
             peer::readUntil("A0003 UID FETCH 3:4,9 (UID FLAGS)\r\n"),
             peer::send("* 1 FETCH (UID 0 FLAGS ())\r\n* 1 FETCH (UID 1 FLAGS ())\r\n"
                        "* 2 FETCH (UID 3 FLAGS ())\r\n* 3 FETCH (UID 4 FLAGS ())\r\n"
                        "* 3 FETCH (UID 5 FLAGS ())\r\n* 4 FETCH (UID x FLAGS ())\r\n"
                        "* 4 FETCH (UID 9 FLAGS (\\Seen))\r\n* 5 FETCH (UID 12 FLAGS ())\r\nA0003 OK\r\n"),
             peer::readUntil("A0004 FETCH 2:* (UID FLAGS)\r\n"),
             peer::send("* 1 FETCH (UID 1 FLAGS ())\r\n* 2 FETCH (UID 2 FLAGS ())\r\n"
                        "* 3 FETCH (UID 3 FLAGS ())\r\n* 3 FETCH (UID 30 FLAGS ())\r\n"
                        "* 4 FETCH (UID 0 FLAGS ())\r\n* 5 FETCH (UID 5 FLAGS ())\r\n"
                        "* 0 FETCH (UID 6 FLAGS ())\r\nA0004 OK\r\n")}));
    auto imap = connect(server);
    // The SELECT supplies the count of 4 that "*" stands for in the second fetch.
    imap->select("Box", false, true);
    std::vector<uint64_t> uids;
    for (const auto& [uid, items] : imap->fetch("3:4,9", "(UID FLAGS)", true)) uids.push_back(uid);
    // With true as the last argument the set means UIDs, and the message number in front of the
    // row plays no part: message 3 comes twice, and its row with UID 4 is kept while the one with
    // UID 5 is not.
    EXPECT_EQ(uids, (std::vector<uint64_t>{3, 4, 9}));
    uids.clear();
    for (const auto& [uid, items] : imap->fetch("2:*", "(UID FLAGS)", false)) uids.push_back(uid);
    // With false the set means message numbers, here 2 to 4. Rows 0, 1 and 5 fall outside, message
    // 4 has UID 0, and the second row for message 3 replaces the first, so UID 30 stands and 3 is
    // gone.
    EXPECT_EQ(uids, (std::vector<uint64_t>{2, 30}));
}

// A flood of rows nobody asked for is read to its end and leaves nothing behind.
TEST(ImapEngine, AFloodOfUnaskedRowsKeepsNothing) {
    ScriptedPeer server(
        hello("", {peer::readUntil("A0002 UID FETCH 7 (UID FLAGS)\r\n"),
                   peer::sendRepeated("* 1 FETCH (UID 8 FLAGS (\\Seen \\Flagged))\r\n", 200000),
                   peer::send("* 2 FETCH (UID 7 FLAGS ())\r\nA0002 OK\r\n")}));
    auto imap = connect(server);
    // The row asked for comes after the 200000 others, so it is found only if reading goes on
    // through all of them.
    const auto rows = imap->fetch("7", "(UID FLAGS)", true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, 7u);
}

TEST(ImapEngine, IdleAndLogout) {
    ScriptedPeer server(hello(
        "IDLE",
        {peer::readUntil("A0002 SELECT"), peer::send("* 2 EXISTS\r\nA0002 OK\r\n"),
         peer::readUntil("A0003 IDLE\r\n"), peer::send("* 3 EXISTS\r\n+ idling\r\n"),
         peer::send("* 4 EXISTS\r\n"), peer::readUntil("DONE\r\n"), peer::send("* 1 EXPUNGE\r\nA0003 OK\r\n"),
         peer::readUntil("A0004 IDLE\r\n"), peer::send("A0004 BAD no\r\n"), peer::readUntil("A0005 IDLE\r\n"),
         peer::send("+ again\r\n"), peer::readUntil("A0005 IDLE\r\nDONE\r\n"), peer::pause(100),
         peer::send("A0005 OK\r\n"), peer::readUntil("A0006 LOGOUT\r\n")}));
    auto imap = connect(server);
    imap->select("INBOX", false, false);
    // idle() returns the lines that came before the "+" go-ahead and leaves it to the caller to
    // act on them.
    EXPECT_EQ(imap->idle(), std::vector<std::string>{"* 3 EXISTS\r\n"});
    EXPECT_EQ(imap->exists, 2u);  // lines before the go-ahead do not count
    // Once IDLE runs, the caller waits on the connection and takes lines with readLine(), which
    // does keep exists up to date.
    ASSERT_TRUE(imap->conn->waitReadable(2000));
    EXPECT_EQ(imap->readLine(), "* 4 EXISTS\r\n");
    EXPECT_EQ(imap->exists, 4u);
    // With a sink each line goes there, and none is kept.
    std::vector<std::string> seen;
    EXPECT_TRUE(imap->endIdle([&seen](std::string&& line) { seen.push_back(std::move(line)); }).empty());
    EXPECT_EQ(seen, std::vector<std::string>{"* 1 EXPUNGE\r\n"});
    // The EXPUNGE that came while IDLE was ending is handed to the sink but not taken off the
    // count, so the caller has to deal with it.
    EXPECT_EQ(imap->exists, 4u);
    EXPECT_EQ(test::errorText([&] { imap->idle(); }), "IDLE rejected: A0004 BAD no");
    // After the refusal no IDLE is open, and a DONE would reach the server as a stray command. The
    // check of received() at the end shows A0005 directly after A0004.
    EXPECT_TRUE(imap->endIdle().empty());  // nothing runs, nothing sent
    imap->idle();
    imap.reset();  // DONE, the IDLE's tagged answer, then LOGOUT
    // The script has to finish before received() is read, or the LOGOUT might not have arrived
    // yet.
    ASSERT_TRUE(server.waitDone(5000));
    EXPECT_THAT(server.received(), HasSubstr("A0004 IDLE\r\nA0005 IDLE\r\nDONE\r\nA0006 LOGOUT\r\n"));
}

TEST(ImapEngine, LoggingOutNeverWaitsForTheAnswer) {
    ScriptedPeer server(hello("IDLE", {peer::readUntil("A0002 LOGOUT\r\n"), peer::pause(5000)}));
    auto imap = connect(server);
    // Only the destructor is timed. The peer reads LOGOUT and then says nothing for its long
    // pause, so waiting for an answer would go well past the one second allowed.
    const auto start = std::chrono::steady_clock::now();
    imap.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(ImapEngine, CloseOnlyForExactlyTheSelectedFolder) {
    ScriptedPeer server(hello(
        "",
        {peer::readUntil("A0002 SELECT"), peer::send("A0002 OK\r\n"), peer::readUntil("A0003 DELETE"),
         peer::send("A0003 OK\r\n"), peer::readUntil("A0004 CLOSE"), peer::send("A0004 NO huh\r\n"),
         peer::readUntil("A0005 RENAME"), peer::send("A0005 OK\r\n"), peer::readUntil("A0006 UNSUBSCRIBE"),
         peer::send("A0006 NO\r\n"), peer::readUntil("A0007 SUBSCRIBE"), peer::send("A0007 NO\r\n")}));
    auto imap = connect(server);
    imap->select("A:B", false, false);
    // The selected name "A:B" starts with "A:", so comparing only up to the first colon would take
    // it for folder A. The tags show that DELETE follows SELECT with no CLOSE between them.
    imap->deleteFolder("A");
    EXPECT_EQ(imap->selected, "A:B:rw");
    // Here the folder is the selected one, so CLOSE goes first. Its NO does not stop the rename,
    // nor do the refusals of UNSUBSCRIBE and SUBSCRIBE after it.
    imap->renameFolder("A:B", "C");
    EXPECT_EQ(imap->selected, "");
    EXPECT_THAT(server.received(),
                HasSubstr("A0003 DELETE \"A\"\r\nA0004 CLOSE\r\nA0005 RENAME \"A:B\" \"C\"\r\n"));
}

TEST(ImapEngine, StatusResponsesNeverCarryLiterals) {
    // Braces at the end of a status text are text: reading on for a literal would swallow the next line
    // or wait for bytes that never come.
    ScriptedPeer server(hello(
        "", {peer::readUntil("A0002 NOOP\r\n"),
             peer::send("* OK [ALERT] Your quota is {5}\r\n* 3 EXISTS\r\n* bye {2}\r\nA0002 OK done {2}\r\n"),
             peer::readUntil("{6}\r\n"), peer::send("+ Ready for {6}\r\n"), peer::readUntil("cd\r\n"),
             peer::send("A0003 NO [OVERQUOTA] over {10}\r\n"), peer::readUntil("A0004 NOOP\r\n"),
             peer::send("A0004 OK\r\n")}));
    auto imap = connect(server);
    const ImapReply reply = imap->command("NOOP", true);
    // All three untagged lines come back separately and unchanged, which shows that neither {5}
    // nor {2} drew in bytes of the line after it.
    EXPECT_EQ(reply.lines, (std::vector<std::string>{"* OK [ALERT] Your quota is {5}\r\n", "* 3 EXISTS\r\n",
                                                     "* bye {2}\r\n"}));
    EXPECT_EQ(reply.text, "done {2}");
    EXPECT_EQ(test::errorText([&] { imap->append("Drafts", "ab\r\ncd", {}); }),
              "IMAP APPEND failed: [OVERQUOTA] over {10}");
    // Had {10} been read as a literal, it would have eaten into this command's answer; an OK here
    // shows that client and server are still in step.
    EXPECT_EQ(imap->command("NOOP", true).status, "OK");
}

TEST(ImapEngine, AFailedSelectLeavesNothingSelected) {
    ScriptedPeer server(
        hello("", {peer::readUntil("A0002 SELECT"), peer::send("* 4 EXISTS\r\nA0002 OK\r\n"),
                   peer::readUntil("A0003 SELECT"),
                   peer::send("* 9 EXISTS\r\nA0003 NO [NONEXISTENT] no such folder\r\n"),
                   peer::readUntil("A0004 SELECT"), peer::send("* 5 EXISTS\r\nA0004 OK\r\n")}));
    auto imap = connect(server);
    imap->select("A", false, false);
    // The 9 EXISTS belongs to a SELECT that is then refused, so it describes no folder the client
    // has open.
    EXPECT_EQ(test::errorText([&] { imap->select("B", false, false); }),
              "IMAP SELECT failed: [NONEXISTENT] no such folder");
    EXPECT_EQ(imap->selected, "");
    // The server has left A too: selecting it again has to say so.
    EXPECT_EQ(imap->select("A", false, false).exists, 5u);
    EXPECT_EQ(imap->selected, "A:rw");
    // The second SELECT of A really went out, and the 5 above comes from its answer, not from the
    // 4 counted the first time.
    EXPECT_THAT(server.received(), HasSubstr("A0004 SELECT \"A\"\r\n"));
}

TEST(ImapEngine, UntaggedDataIsKeptOnlyWithinOneResponsesCap) {
    // More than the cap of one response in untagged lines: streamed through, or refused when kept.
    const std::string line = "* OK " + std::string(1024 * 1024 - 7, 'x') + "\r\n";
    // A line is 5 + (1048576 - 7) + 2 bytes, exactly 1 MiB. The division rounds down, so the four
    // extra lines put the total over the cap whatever its remainder.
    const size_t lines = Imap::kMaxResponse / line.size() + 4;
    ScriptedPeer server(hello("", {peer::readUntil("A0002 NOOP\r\n"), peer::sendRepeated(line, lines),
                                   peer::send("* 7 EXISTS\r\nA0002 OK\r\n"), peer::readUntil("A0003 LIST"),
                                   peer::sendRepeated(line, lines), peer::send("A0003 OK\r\n")}));
    auto imap = connect(server);
    // The script has no SELECT, so the state is set by hand to give the EXISTS below a folder to
    // count for.
    imap->selected = "INBOX:rw";
    size_t seen = 0;
    EXPECT_EQ(imap->command("NOOP", true, [&seen](std::string&&) { ++seen; }).status, "OK");
    // The sink gets every filler line and the EXISTS line, but not the tagged answer.
    EXPECT_EQ(seen, lines + 1);
    // Handing lines to a sink does not bypass the count: EXISTS is still applied.
    EXPECT_EQ(imap->exists, 7u);
    // listFolders() passes no sink, so its lines are kept and run into the cap, though none of
    // them is a LIST row.
    EXPECT_EQ(test::errorText([&] { imap->listFolders(); }), "Server sent an oversized response");
}

TEST(ImapEngine, AppendWaitsForTheGoAheadAndReadsTheNewUid) {
    ScriptedPeer server(hello(
        "",
        {peer::readUntil("{6}\r\n"), peer::send("+ go\r\n"), peer::readUntil("\r\n\r\n"),
         peer::send("A0002 OK [APPENDUID 38505 3955] done\r\n"), peer::readUntil("{3}\r\n"),
         peer::send("+ \r\n"), peer::readUntil("A0003 APPEND \"Drafts\" (\\Draft \\Seen) {3}\r\n\r\nx\r\n"),
         peer::send("A0003 OK [APPENDUID 1 x] done\r\n")}));
    auto imap = connect(server);
    // The bare line feeds become CR LF before the size is announced, so 4 bytes go out as {6}. The
    // UID is the second number of APPENDUID, 3955.
    EXPECT_EQ(imap->append("Sent Items", "a\nb\n", {}), 3955u);
    // An APPENDUID whose UID is no number gives 0, meaning the UID is not known; the append itself
    // has succeeded and must not throw.
    EXPECT_EQ(imap->append("Drafts", "\nx", {"\\Draft", "\\Seen"}), 0u);
    EXPECT_THAT(server.received(), HasSubstr("A0002 APPEND \"Sent Items\" () {6}\r\na\r\nb\r\n\r\n"));
}

}  // namespace
}  // namespace kivo
