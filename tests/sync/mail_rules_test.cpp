// Running mail rules on the inbox of an IMAP mailbox, with Dovecot doing the matching: values on every
// field (any case, non-ASCII, a double quote), the first match winning, actions in their order, only the
// new messages, a refused search and a failing action; and on a scripted server without MOVE and UIDPLUS,
// a filing rule that marks read, with the connection lost during the move and without.
#include <gmock/gmock.h>

#include "sync/head_parsing.h"
#include "sync/mail_rules.h"
#include "tests/sync/imap_mailbox_fixture.h"
#include "tests/sync/scripted_imap_mailbox.h"

namespace kivo {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;
using testing::UnorderedElementsAre;

// Delivers messages over a second connection, runs rules through the session under test, then
// reads flags and folders back over the second connection, so the results come from the server and
// not from the session's own view. Rules made in memory are enough to run; saving them first gives
// them an id under which hits can be read from the store. The later tests swap the real server for
// a fixed script of expected commands and replies, which pins the exact command order and lets the
// connection break at a chosen point.
class MailRulesTest : public test::ImapMailboxTest {
protected:
    MailRulesTest() { useServer(test::ImapServer::Full); }

    // Returns the UID the server gave the message, which the tests pass on as a new message. The
    // body is declared as 8bit UTF-8, so tests can put raw UTF-8 bytes in it, and no flags are
    // set, so each message starts unread.
    uint64_t deliver(const std::string& from, const std::string& to, const std::string& subject,
                     const std::string& body) {
        return other().append("INBOX",
                              "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
                                  "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                  "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                                  body + "\r\n",
                              {});
    }

    // The rule has no action and is not stored: tests add the folder or flags they need, and pass
    // it through stored() when they want to count hits.
    Rule rule(const std::string& field, const std::string& value) {
        Rule made;
        made.accountId = account.id;
        made.field = field;
        made.value = value;
        return made;
    }
    // A stored rule, so its hits are counted.
    Rule stored(Rule made) {
        made.id = store->saveRule(made);
        return made;
    }
    // Reads the count from the store, because the rule passed in is a copy from before the run. A
    // rule the store doesn't have gives -1, which can't be mistaken for a rule with 0 hits.
    int64_t hitsOf(const Rule& made) {
        for (const Rule& each : store->rules(account.id)) {
            if (each.id == made.id) return each.hits;
        }
        return -1;
    }

    // The message's flags as Dovecot holds them, in the folder it is in now (found by subject).
    std::vector<std::string> flagsOf(const std::string& folder, const std::string& subject) {
        other().select(folder, true, true);
        std::vector<ImapArg> criteria = {{"SUBJECT ", false}, imapString(subject)};
        const std::vector<uint64_t> uids = other().uidSearch(criteria, false);
        // No match, or more than one, gives a marker text instead of an empty list. An empty
        // result therefore proves two things: the message is in that folder, and it has no flags.
        if (uids.size() != 1) return {"not there"};
        auto rows = other().fetch(std::to_string(uids[0]), "(UID FLAGS)", true);
        std::vector<std::string> flags;
        for (const ImapValue& flag : fetchItem(rows[uids[0]], "FLAGS").items) {
            // The server sets \Recent by itself and clients can't change it, so it would only
            // disturb the comparisons.
            if (flag.text != "\\Recent") flags.push_back(flag.text);
        }
        return flags;
    }

    // Rows as a synchronisation would have stored them.
    void cacheInbox(const std::vector<uint64_t>& uids) {
        std::vector<MsgHead> heads;
        for (uint64_t uid : uids) heads.push_back(test::StoreTest::head(uid));
        store->saveHeads(account.id, "INBOX", heads);
    }
};

TEST_F(MailRulesTest, ValuesMatchOnEveryFieldIgnoringCaseWithNonAsciiTextAndQuotes) {
    const uint64_t boss = deliver("The Boss <boss@example.org>", "reader@example.test", "Weekly",
                                  "The quarterly figures are in.");
    // The "e" after \x9F is written as \x65 because a plain "e" is a hex digit and would be read
    // as part of the escape before it.
    const uint64_t team = deliver("someone@example.net", "Team <team-list@example.org>", "Hello",
                                  "Gr\xC3\xBC\xC3\x9F\x65 aus K\xC3\xB6ln");
    // The subject is sent as an encoded word, so the plain text searched for below matches only if
    // the server decodes the header first.
    const uint64_t german = deliver("billing@example.net", "reader@example.test",
                                    "=?utf-8?Q?Rechnung_f=C3=BCr_M=C3=A4rz?=", "Attached.");
    const uint64_t quoted = deliver("friend@example.net", "reader@example.test", "Say \"hello\" now", "Hi.");
    const std::vector<uint64_t> all = {boss, team, german, quoted};
    struct Case {
        const char* field;
        std::string value;
        uint64_t match;  // 0: nothing matches
    } cases[] = {
        {"from", "BOSS@Example.ORG", boss},
        {"to", "team-list", team},
        {"subject", "f\xC3\xBCr M\xC3\xA4rz", german},
        {"subject", "\"hello\"", quoted},
        {"body", "gr\xC3\xBC\xC3\x9F\x65 aus k\xC3\xB6ln", team},
        {"body", "Quarterly Figures", boss},
        {"subject", "nowhere", 0},
        {"cc", "reader", 0},
        {"from", "", 0},
    };
    record();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        // These rules have no action, so every message stays in the inbox and no case changes what
        // the next one finds.
        const RulesRun run = session->runRules({rule(c.field, c.value)}, all);
        EXPECT_EQ(run.matched, c.match ? 1 : 0);
        if (c.match) {
            // The first run shows only that one of the four matched. Running again on the expected
            // message alone shows that it was this one.
            EXPECT_EQ(session->runRules({rule(c.field, c.value)}, {c.match}).matched, 1);
        }
        EXPECT_THAT(run.folders, IsEmpty());
    }
    // Non-ASCII values go as literals under CHARSET UTF-8; a quote travels escaped in a quoted string.
    EXPECT_THAT(commandsLike("^UID SEARCH CHARSET UTF-8 UID [0-9:,]+ SUBJECT \\{[0-9]+\\+?\\}$"), SizeIs(2));
    EXPECT_THAT(commandsLike("^UID SEARCH UID [0-9:,]+ SUBJECT \"\\\\\"hello\\\\\"\"$"), SizeIs(2));
    // The rule on "cc" and the rule without a value end with 0 matches and no search command of
    // their own.
    EXPECT_THAT(commandsLike("^UID SEARCH .*(CC|FROM \"\")"), IsEmpty());
}

TEST_F(MailRulesTest, TheFirstMatchingRuleAloneActsAndActionsRunInOrder) {
    other().createFolder("Lists");
    const uint64_t flagged = deliver("boss@example.org", "me@example.test", "alpha plans", "x");
    const uint64_t filed = deliver("boss@example.org", "me@example.test", "beta plans", "x");
    const uint64_t listed = deliver("list@example.net", "me@example.test", "beta digest", "x");
    cacheInbox({flagged, filed, listed});

    Rule onlyFlag = rule("subject", "alpha");
    onlyFlag.flag = true;
    // This rule matches both messages from boss@, but "alpha plans" is already taken by the rule
    // before it, so only "beta plans" is left for it to mark, flag and file.
    Rule everything = rule("from", "boss@");
    everything.markRead = true;
    everything.flag = true;
    everything.folder = "Archive";
    // "beta plans" matches here too but went to the rule before, which leaves "beta digest" as the
    // one message for Lists.
    Rule toList = rule("subject", "beta");
    toList.folder = "Lists";
    // This rule and the next stand first in the run and would both put "beta digest" in Trash. One
    // is switched off and the other belongs to another account, so neither may act or claim the
    // message.
    Rule off = rule("subject", "digest");
    off.enabled = false;
    off.folder = "Trash";
    Rule otherMailbox = rule("subject", "digest");
    otherMailbox.accountId = account.id + 1;
    otherMailbox.folder = "Trash";
    onlyFlag = stored(onlyFlag);
    everything = stored(everything);
    toList = stored(toList);

    // With no UIDs given the run covers the whole inbox. Each of the three active rules gets one
    // message, so 3 match, but only two are counted under a folder because the first rule just
    // flags.
    const RulesRun run = session->runRules({off, otherMailbox, onlyFlag, everything, toList}, {});
    EXPECT_EQ(run.matched, 3);
    EXPECT_EQ(run.folders, (std::map<std::string, int>{{"Archive", 1}, {"Lists", 1}}));
    EXPECT_THAT(flagsOf("INBOX", "alpha plans"), ElementsAre("\\Flagged"))
        << "the first rule only flags it; the moving rule after it leaves it alone";
    EXPECT_THAT(flagsOf("Archive", "beta plans"), UnorderedElementsAre("\\Seen", "\\Flagged"))
        << "marked and flagged before it moved";
    // An empty list means the message arrived in Lists and is still unread, as its rule asks for
    // filing only.
    EXPECT_THAT(flagsOf("Lists", "beta digest"), IsEmpty());
    EXPECT_THAT(storedUids("INBOX"), ElementsAre(flagged)) << "the moved messages' rows are gone";
    EXPECT_EQ(hitsOf(onlyFlag), 1);
    EXPECT_EQ(hitsOf(everything), 1);
    EXPECT_EQ(hitsOf(toList), 1);
    EXPECT_EQ(onServer("Trash"), 0u);
}

TEST_F(MailRulesTest, OnlyTheNewMessagesAndARefusedSearchSkipsOnlyItsRule) {
    const uint64_t first = deliver("a@example.org", "me@example.test", "report 1", "x");
    const uint64_t second = deliver("a@example.org", "me@example.test", "report 2", "x");
    const uint64_t third = deliver("a@example.org", "me@example.test", "report 3", "x");
    // Not UTF-8 under CHARSET UTF-8: Dovecot refuses the search.
    Rule refused = rule("subject", "report \xFF\xFE");
    refused.flag = true;
    other().select("INBOX", true, true);
    // Makes sure the server really refuses this value. If it merely found nothing, the run below
    // would pass without showing that a refused search is skipped.
    EXPECT_THROW(other().uidSearch({{"SUBJECT ", false}, imapString(refused.value)}, true), ImapError);
    Rule reports = rule("subject", "REPORT");
    reports.folder = "Archive";
    record();
    // The UIDs are out of order and one is repeated, yet the first message must count once: 2
    // matched, not 3.
    const RulesRun run = session->runRules({refused, reports}, {third, first, first});
    EXPECT_EQ(run.matched, 2);
    EXPECT_EQ(run.folders, (std::map<std::string, int>{{"Archive", 2}}));
    EXPECT_EQ(onServer("Archive"), 2u);
    EXPECT_EQ(flagsOf("INBOX", "report 2"), std::vector<std::string>{}) << second << " is not new";
    // The set goes out sorted and without the repeat: deliveries numbered 1, 2 and 3 give "1,3".
    // Both searches must carry it, so the refused one takes no message away from the rule after
    // it. Only the refused value needs the charset, hence the optional part of the pattern.
    const std::string set = std::to_string(first) + "," + std::to_string(third);
    EXPECT_THAT(commandsLike("^UID SEARCH (CHARSET UTF-8 )?UID " + set + " SUBJECT "), SizeIs(2));
}

TEST_F(MailRulesTest, AFailingActionEndsTheRunNamingTheRuleAndKeepsWhatWasDone) {
    const uint64_t uid = deliver("a@example.org", "me@example.test", "gamma", "x");
    Rule flagIt = stored([&] {
        Rule made = rule("subject", "gamma");
        made.flag = true;
        return made;
    }());
    // By sender this rule fits both messages, but "gamma" already belongs to the flagging rule, so
    // "delta" is the one whose move fails.
    Rule gone = stored([&] {
        Rule made = rule("from", "a@example.org");
        made.folder = "No such folder";
        return made;
    }());
    Rule after = stored([&] {
        Rule made = rule("from", "a@example.org");
        made.markRead = true;
        return made;
    }());
    const uint64_t later = deliver("a@example.org", "me@example.test", "delta", "x");
    // The exception is caught by hand because the test looks inside it: at the rule it names, its
    // text and the figures reached so far.
    try {
        session->runRules({flagIt, gone, after}, {uid, later});
        FAIL() << "the move into a missing folder must fail";
    } catch (const RuleError& e) {
        EXPECT_EQ(e.rule.id, gone.id);
        EXPECT_THAT(std::string(e.what()), HasSubstr("No such folder"));
        // The 1 is "gamma", flagged before the failure. "delta" is not counted, since its move did
        // not go through.
        EXPECT_EQ(e.done.matched, 1);
        EXPECT_EQ(describeRule(e.rule), "from contains \"a@example.org\"");
    }
    EXPECT_EQ(hitsOf(flagIt), 1);
    EXPECT_EQ(hitsOf(gone), 0);
    // The last rule would have marked "delta" read, so an empty flag list shows that it never got
    // its turn.
    EXPECT_THAT(flagsOf("INBOX", "delta"), IsEmpty()) << "the rules after it did not run";
}

// A rule that files into a folder the server doesn't have: the move fails (TRYCREATE), and the message
// stays as it was, unread and unflagged, with what it had before kept; the rule is named.
TEST_F(MailRulesTest, AFailedMoveLeavesTheMessageAsItWas) {
    const uint64_t fresh = deliver("a@example.org", "me@example.test", "epsilon one", "x");
    const uint64_t flagged = deliver("a@example.org", "me@example.test", "epsilon two", "x");
    other().select("INBOX", false, true);
    // One message carries \Flagged before the run and the rule would flag both. Taking the flag
    // off both after the failed move would lose the one that was there already.
    other().storeFlags({flagged}, "+FLAGS", {"\\Flagged"});
    Rule nowhere = rule("subject", "epsilon");
    nowhere.markRead = true;
    nowhere.flag = true;
    nowhere.folder = "Nowhere";
    nowhere = stored(nowhere);
    try {
        session->runRules({nowhere}, {fresh, flagged});
        FAIL() << "the move into a missing folder must fail";
    } catch (const RuleError& e) {
        EXPECT_EQ(e.rule.id, nowhere.id);
        EXPECT_EQ(e.done.matched, 0);
    }
    EXPECT_THAT(flagsOf("INBOX", "epsilon one"), IsEmpty()) << "not marked read when it was not filed";
    EXPECT_THAT(flagsOf("INBOX", "epsilon two"), ElementsAre("\\Flagged")) << "its own flag stays";
    // Both messages must still be unread, whether the rule never marked them or took the mark
    // back.
    EXPECT_EQ(unseenOnServer("INBOX"), 2u);
    EXPECT_EQ(hitsOf(nowhere), 0);
}

// A server without MOVE and UIDPLUS; the mailbox's inbox holds message 7, and a stored rule files what
// has "sort me" in its subject into Archive, marked read.
class MailRulesScriptedTest : public test::StoreTest {
protected:
    // Up to the rule's search, which finds message 7.
    std::vector<test::PeerStep> untilTheSearch() {
        namespace peer = test::peer;
        // Sign-in uses the tags before A0004, and the tags count on from there through the whole
        // script. One command more or less shifts the tags after it, and the next expected line no
        // longer arrives.
        std::vector<test::PeerStep> script = test::scriptedSignIn();
        script.insert(script.end(), {
                                        peer::readUntil("A0004 SELECT \"INBOX\"\r\n"),
                                        peer::send("* 1 EXISTS\r\n* OK [UIDVALIDITY 3] v\r\nA0004 OK\r\n"),
                                        peer::readUntil("A0005 UID SEARCH UID 7 SUBJECT \"sort me\"\r\n"),
                                        peer::send("* SEARCH 7\r\nA0005 OK\r\n"),
                                    });
        return script;
    }
    // Needs the port of a running peer, so the peer is built first, and it fills in the account
    // and the rule, so it must run before the session is made. The stored row for message 7 lets
    // the tests see whether a run removes it.
    void prepare(int port) {
        account = test::scriptedMailbox(*store, port);
        store->saveHeads(account.id, "INBOX", {head(7)});
        sortMe.accountId = account.id;
        sortMe.field = "subject";
        sortMe.value = "sort me";
        sortMe.folder = "Archive";
        sortMe.markRead = true;
        sortMe.id = store->saveRule(sortMe);
    }
    int64_t hits() { return store->rules(account.id).at(0).hits; }
    std::vector<uint64_t> storedUids() { return store->uidsFrom(account.id, "INBOX", 0); }

    Account account;
    Rule sortMe;
};

// The connection goes while the message is being copied: nothing marked it read before, so it is as it
// was, unread in the inbox (or filed, unread, had the copy gone through).
TEST_F(MailRulesScriptedTest, AConnectionLostDuringTheMoveLeavesTheMessageUnread) {
    // Whatever comes next is answered with a bare OK, then the connection goes at the command after it.
    std::vector<test::PeerStep> script = untilTheSearch();
    // Stops at the tag alone, so any command is accepted here. The check on the received text
    // below pins only the next one, the copy.
    script.push_back(test::peer::readUntil("A0006 "));
    script.push_back(test::peer::send("A0006 OK\r\n"));
    script.push_back(test::peer::readUntil("A0007 "));
    script.push_back(test::peer::close());
    test::ScriptedPeer server(script);
    prepare(server.port());
    {
        Session session(*store, account);
        // The lost connection reaches the caller as a RuleError, the same type as a move the
        // server refuses.
        EXPECT_THROW(session.runRules({sortMe}, {7}), RuleError);
    }
    ASSERT_TRUE(server.waitDone(5000));
    EXPECT_THAT(server.received(), HasSubstr("A0007 UID COPY 7 \"Archive\"\r\n"));
    // It is not enough that the message ends up unread: no command naming \Seen may have been sent
    // before the connection went.
    EXPECT_THAT(server.received(), testing::Not(HasSubstr("\\Seen")));
    EXPECT_THAT(storedUids(), ElementsAre(7u));
    EXPECT_EQ(hits(), 0);
}

// Filed by copy, mark and expunge (no other message is marked \Deleted there), then marked read where it
// landed, found by its Message-ID.
TEST_F(MailRulesScriptedTest, WithoutUidplusTheFiledMessageIsMarkedWhereItLanded) {
    namespace peer = test::peer;
    std::vector<test::PeerStep> script = untilTheSearch();
    // The envelope is fetched first because, without UIDPLUS, the copy's reply doesn't tell the
    // new UID, and after the expunge the Message-ID can't be read from the inbox any more. The
    // search for deleted messages returns 7 alone, so a plain EXPUNGE removes nothing else. In
    // Archive the Message-ID finds 4 and 12; the higher UID is the later arrival, so 12 is marked
    // read and the older copy is left alone. The inbox is then selected again.
    script.insert(script.end(),
                  {
                      peer::readUntil("A0006 UID FETCH 7 (UID ENVELOPE)\r\n"),
                      peer::send("* 1 FETCH (UID 7 ENVELOPE (NIL \"sort me\" NIL NIL NIL NIL NIL NIL NIL "
                                 "\"<m7@example.org>\"))\r\nA0006 OK\r\n"),
                      peer::readUntil("A0007 UID COPY 7 \"Archive\"\r\n"),
                      peer::send("A0007 OK\r\n"),
                      peer::readUntil("A0008 UID STORE 7 +FLAGS.SILENT (\\Deleted)\r\n"),
                      peer::send("A0008 OK\r\n"),
                      peer::readUntil("A0009 UID SEARCH DELETED\r\n"),
                      peer::send("* SEARCH 7\r\nA0009 OK\r\n"),
                      peer::readUntil("A0010 EXPUNGE\r\n"),
                      peer::send("* 1 EXPUNGE\r\nA0010 OK\r\n"),
                      peer::readUntil("A0011 SELECT \"Archive\"\r\n"),
                      peer::send("* 2 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\nA0011 OK\r\n"),
                      peer::readUntil("A0012 UID SEARCH HEADER Message-ID \"<m7@example.org>\"\r\n"),
                      peer::send("* SEARCH 4 12\r\nA0012 OK\r\n"),
                      peer::readUntil("A0013 UID STORE 12 +FLAGS.SILENT (\\Seen)\r\n"),
                      peer::send("A0013 OK\r\n"),
                      peer::readUntil("A0014 SELECT \"INBOX\"\r\n"),
                      peer::send("* 0 EXISTS\r\n* OK [UIDVALIDITY 3] v\r\nA0014 OK\r\n"),
                      peer::readUntil("A0015 LOGOUT\r\n"),
                      peer::send("* BYE\r\nA0015 OK\r\n"),
                  });
    test::ScriptedPeer server(script);
    prepare(server.port());
    {
        Session session(*store, account);
        const RulesRun run = session.runRules({sortMe}, {7});
        EXPECT_EQ(run.matched, 1);
        EXPECT_EQ(run.folders, (std::map<std::string, int>{{"Archive", 1}}));
    }
    // Success means the peer got through every step, including the mark on message 12. On a
    // failure the received text shows where the commands departed from the script.
    EXPECT_TRUE(server.waitDone(5000)) << server.received();
    // The row goes and the hit counts only when the filing is complete; the test with the broken
    // connection expects the opposite of both.
    EXPECT_THAT(storedUids(), IsEmpty());
    EXPECT_EQ(hits(), 1);
}

}  // namespace
}  // namespace kivo
