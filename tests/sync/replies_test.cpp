/*
 * Checks the text and address helpers behind replies and forwards: subjects, plain bodies, quotes,
 * signature blocks, References and recipients. Several tests are tables of inputs with exact
 * expected strings, and a failure prints the row's input or name. Messages are built by parsing
 * header strings through messageWith, by setting fields directly, or from a raw fixture run
 * through parseMessage. Recipient lists are compared after joinAddresses has turned them into one
 * string, so those checks depend on its format as well.
 */
#include "sync/replies.h"

#include <gtest/gtest.h>

#include "format/address_list.h"
#include "tests/support/read_file.h"

namespace kivo {
namespace {

struct Heads {
    const char* from = "";
    const char* to = "";
    const char* cc = "";
    const char* replyTo = "";
};

// Parses each header the way real header text would be, so groups and quoted names work in the
// tables. Body and subject stay unset; tests that need them fill them in afterwards.
Message messageWith(const Heads& heads) {
    Message m;
    m.from = parseAddressList(heads.from);
    m.to = parseAddressList(heads.to);
    m.cc = parseAddressList(heads.cc);
    m.replyTo = parseAddressList(heads.replyTo);
    return m;
}

TEST(Replies, Subjects) {
    // A subject that already has the matching prefix is kept in its own spelling. "Re[2]:" and "re
    // :" count as reply prefixes, but "Fwd :" with a space before the colon doesn't count as a
    // forward prefix and gets a second one. The colon is required: "Reply needed" is an ordinary
    // subject.
    struct {
        std::string_view subject, reply, forward;
    } cases[] = {
        {"Lunch", "Re: Lunch", "Fwd: Lunch"},
        {"  Lunch \r\n", "Re: Lunch", "Fwd: Lunch"},
        {"RE: Lunch", "RE: Lunch", "Fwd: RE: Lunch"},
        {"Re[2]: Lunch", "Re[2]: Lunch", "Fwd: Re[2]: Lunch"},
        {"re : Lunch", "re : Lunch", "Fwd: re : Lunch"},
        {"Reply needed", "Re: Reply needed", "Fwd: Reply needed"},
        {"FW: Lunch", "Re: FW: Lunch", "FW: Lunch"},
        {"fwd:Lunch", "Re: fwd:Lunch", "fwd:Lunch"},
        {"Fwd : Lunch", "Re: Fwd : Lunch", "Fwd: Fwd : Lunch"},
        {"", "Re: ", "Fwd: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replySubject(c.subject), c.reply) << c.subject;
        EXPECT_EQ(forwardSubject(c.subject), c.forward) << c.subject;
    }
}

TEST(Replies, PlainBody) {
    Message m;
    // CRLF and a lone CR each become one newline, so "\r\r" gives an empty line. Trailing blanks
    // and line ends go, while the indentation at the start is kept.
    m.text = "  Hello\r\nthere\r\rend \t\r\n\r\n";
    m.html = "<p>not used</p>";
    EXPECT_EQ(plainBody(m), "  Hello\nthere\n\nend");
    // Text of nothing but whitespace counts as no text, so the HTML part is used instead.
    m.text = " \r\n\t";
    m.html = "<p>From the <b>HTML</b></p><p>part</p>\n\n";
    EXPECT_EQ(plainBody(m), "From the HTML\npart");
    m.html.clear();
    EXPECT_EQ(plainBody(m), "");
}

// A reply or forward of an HTML-only message holds only what the reader showed of it: no text hidden by
// display:none or the hidden attribute, no template, title, style or script.
TEST(Replies, QuoteLeavesOutWhatTheReaderHides) {
    Message m;
    m.raw = test::readFile(std::string(KIVO_FIXTURES) + "/mime/hidden_text.eml");
    parseMessage(m);
    EXPECT_EQ(
        replyQuote(m, ""),
        "Accounts <accounts@example.test> wrote:\n> Hello, the invoice is attached.\n>\n> Kind regards\n");
    // Skips the forward header by starting at the first blank line, leaving only the body to
    // compare.
    EXPECT_EQ(forwardBlock(m, "").substr(forwardBlock(m, "").find("\n\n")),
              "\n\nHello, the invoice is attached.\n\nKind regards\n");
}

TEST(Replies, References) {
    // References wins over In-Reply-To, which is used only when References is empty. The message's
    // own id is then added at the end unless it is already there, as in the second row, where
    // <c@x> appears once. A missing id adds nothing.
    struct {
        const char* references;
        const char* inReplyTo;
        const char* messageId;
        const char* expected;
    } cases[] = {
        {" <a@x> <b@x> ", "<b@x>", "<c@x>", "<a@x> <b@x> <c@x>"},
        {"<a@x> <c@x>", "", "<c@x>", "<a@x> <c@x>"},
        {"", " <b@x>\r\n", "<c@x>", "<b@x> <c@x>"},
        {"", "", " <c@x> ", "<c@x>"},
        {"<a@x>", "", "", "<a@x>"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        Message m;
        m.references = c.references;
        m.inReplyTo = c.inReplyTo;
        m.messageId = c.messageId;
        EXPECT_EQ(replyReferences(m), c.expected) << c.references << "|" << c.inReplyTo;
    }
}

// Entries with a blank address are dropped together with their name and leave no stray comma. A
// name containing a comma is quoted, since "Lee, Ann" would otherwise read as two entries.
TEST(Replies, JoinAddresses) {
    EXPECT_EQ(
        joinAddresses({{"Ann Lee", "ann@x.org"}, {"No Mail", " "}, {"", "bo@x.org"}, {"Lee, Ann", "a@y"}}),
        "Ann Lee <ann@x.org>, bo@x.org, \"Lee, Ann\" <a@y>");
    EXPECT_EQ(joinAddresses({{"Nobody", ""}}), "");
    EXPECT_EQ(joinAddresses({}), "");
}

TEST(Replies, ForwardBlock) {
    Message m = messageWith({"Ann <ann@x.org>", "Bo <bo@x.org>, cy@x.org", "Di <di@x.org>", "r@x.org"});
    m.subject = "Plans";
    m.text = "Line one\r\nLine two\r\n\r\n";
    // Set so that the exact comparison below fails if a Bcc line ever gets into a forwarded
    // message. The Reply-To given above is likewise expected to be absent.
    m.bcc = parseAddressList("secret@x.org");
    EXPECT_EQ(forwardBlock(m, "Tue, Mar 3, 2026, 10:15 AM"),
              "---------- Forwarded message ---------\n"
              "From: Ann <ann@x.org>\n"
              "Date: Tue, Mar 3, 2026, 10:15 AM\n"
              "Subject: Plans\n"
              "To: Bo <bo@x.org>, cy@x.org\n"
              "Cc: Di <di@x.org>\n"
              "\n"
              "Line one\nLine two\n");

    // Without a sender or a date their lines are left out, but the Subject line is printed even
    // when empty.
    Message bare = messageWith({"", "Bo <bo@x.org>"});
    bare.text = "Body";
    EXPECT_EQ(forwardBlock(bare, ""),
              "---------- Forwarded message ---------\nSubject: \nTo: Bo <bo@x.org>\n\nBody\n");
    // The Cc line depends on the list having an entry, not on the joined text: a name without an
    // address gives "Cc: " with nothing after it. The empty body still ends in a newline.
    Message nameOnly;
    nameOnly.cc = {{"Just a name", ""}};
    EXPECT_EQ(forwardBlock(nameOnly, ""), "---------- Forwarded message ---------\nSubject: \nCc: \n\n\n");
}

// The delimiter line is "-- " with its trailing space. Indentation of the first line survives and
// trailing whitespace goes; a blank signature gives an empty string, with no delimiter left on its
// own.
TEST(Replies, SignatureBlock) {
    EXPECT_EQ(signatureBlock("  Ann\r\nACME Inc.\r\n\r\n  "), "-- \n  Ann\nACME Inc.");
    EXPECT_EQ(signatureBlock(" \r\n\t"), "");
    EXPECT_EQ(signatureBlock(""), "");
}

TEST(Replies, Quoting) {
    // A line that already starts with ">" gets another ">" with no space between, so "> earlier"
    // becomes ">> earlier". An empty line becomes a bare ">", but an inner line of three spaces
    // keeps them after "> ". Blank lines at either end are dropped without touching the
    // indentation of the first line with text.
    struct {
        std::string_view text;
        std::string quoted;
    } cases[] = {
        {"First paragraph\nstill first\n\nSecond", "> First paragraph\n> still first\n>\n> Second\n"},
        {"\r\n\r\n  indented\r\n> earlier\r\n>> older\r\n   \r\nend\r\n\r\n",
         ">   indented\n>> earlier\n>>> older\n>    \n> end\n"},
        {"\n \t\n\r\n", ""},
        {"", ""},
        {"one line", "> one line\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoteText(c.text), c.quoted) << c.text;
}

// Only the first From address is named, even with two in the header. An empty date drops the "On
// ..." part, a missing sender becomes "someone", and an empty body leaves just the attribution
// line.
TEST(Replies, ReplyQuote) {
    Message m = messageWith({"Ann Lee <ann@x.org>, bo@x.org"});
    m.text = "Hi\n\n> earlier\n";
    EXPECT_EQ(replyQuote(m, "Tue, Mar 3, 2026, 10:15 AM"),
              "On Tue, Mar 3, 2026, 10:15 AM, Ann Lee <ann@x.org> wrote:\n> Hi\n>\n>> earlier\n");
    Message anonymous;
    anonymous.text = "x";
    EXPECT_EQ(replyQuote(anonymous, ""), "someone wrote:\n> x\n");
    Message empty = messageWith({"bo@x.org"});
    EXPECT_EQ(replyQuote(empty, ""), "bo@x.org wrote:\n");
}

TEST(Replies, Recipients) {
    // Padded and in mixed case on purpose: the own address has to be trimmed and compared without
    // regard to case to match the rows below.
    const char* me = " Me@Example.org ";
    struct {
        const char* name;
        Heads heads;
        bool all, own;
        std::string to, cc;  // joined
    } cases[] = {
        {"Reply-To wins over From",
         {"Ann <ann@x.org>", "me@example.org", "", "List <list@x.org>"},
         false,
         false,
         "List <list@x.org>",
         ""},
        {"reply-all: From, To, then Cc, without me",
         {"A <a@x.org>", "me@example.org, B <b@x.org>", "C <c@x.org>, ME@EXAMPLE.ORG"},
         true,
         false,
         "A <a@x.org>, B <b@x.org>",
         "C <c@x.org>"},
        {"reply-all: an address in To and in Cc in another case, once in To",
         {"a@x.org", "B <b@x.org>", "b <B@X.ORG>, c@x.org"},
         true,
         false,
         "a@x.org, B <b@x.org>",
         "c@x.org"},
        {"reply-all with Reply-To: Reply-To, then To",
         {"a@x.org", "b@x.org, a@x.org", "", "r@x.org"},
         true,
         false,
         "r@x.org, b@x.org, a@x.org",
         ""},
        {"reply-all keeps every member of a group",
         {"a@x.org", "Team: b@x.org, c@x.org;, me@example.org"},
         true,
         false,
         "a@x.org, b@x.org, c@x.org",
         ""},
        {"own mail in Sent goes to its recipients",
         {"me@example.org", "b@x.org", "c@x.org"},
         false,
         true,
         "b@x.org",
         ""},
        {"own mail in Sent, reply-all adds Cc without me",
         {"Me <me@example.org>", "b@x.org", "c@x.org, me@example.org"},
         true,
         true,
         "b@x.org",
         "c@x.org"},
        {"own mail found outside Sent counts as own",
         {"Me <ME@example.org>", "b@x.org", "c@x.org"},
         false,
         false,
         "b@x.org",
         ""},
        {"own mail in Sent from another address of mine",
         {"other@mine.org", "b@x.org"},
         false,
         true,
         "b@x.org",
         ""},
        {"own mail to myself and others in Cc, reply-all: Cc becomes To",
         {"me@example.org", "me@example.org", "c@x.org, d@x.org"},
         true,
         false,
         "c@x.org, d@x.org",
         ""},
        {"a note to self goes back to self",
         {"me@example.org", "Me <me@example.org>"},
         false,
         false,
         "Me <me@example.org>",
         ""},
        {"a note to self, reply-all, goes back to self",
         {"me@example.org", "Me <me@example.org>"},
         true,
         false,
         "me@example.org",
         ""},
        {"nothing at all", {}, true, false, "", ""},
        {"reply to my own message that went to no one",
         {"me@example.org"},
         false,
         false,
         "me@example.org",
         ""},
    };
    // When removing the own address empties To, Cc moves up: To "me", Cc "c, d" gives To "c, d"
    // and no Cc. If nobody else is left, the reply goes back to the user. The two note-to-self
    // rows show where that entry comes from: a plain reply keeps the named one from To, reply-all
    // the bare one from From.
    for (const auto& c : cases) {
        auto [to, cc] = replyRecipients(messageWith(c.heads), me, c.all, c.own);
        EXPECT_EQ(joinAddresses(to), c.to) << c.name;
        EXPECT_EQ(joinAddresses(cc), c.cc) << c.name;
    }
    // Without an own address nothing is left out.
    auto [to, cc] = replyRecipients(messageWith({"a@x.org", "me@example.org"}), " ", true, false);
    EXPECT_EQ(joinAddresses(to), "a@x.org, me@example.org");
}

}  // namespace
}  // namespace kivo
