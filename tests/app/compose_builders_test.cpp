// What compose windows open with when they start from a message or a link, as a table of messages and
// the records built from them.

#include "app/compose_builders.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

// The uid is set by hand because the source text carries none; a test that checks it passes its
// own. The raw text is stored first, since parseMessage gets nothing but the message, and it stays
// there for messageAttachments.
Message parsed(const std::string& raw, uint64_t uid = 7) {
    Message m;
    m.uid = uid;
    m.raw = raw;
    parseMessage(m);
    return m;
}

// The user's own address stands among the To recipients, so a reply to all has to drop it: Ann and
// Bob end up in To, Cy stays in Cc.
const char* kReceived =
    "From: Ann Lee <ann@example.org>\r\nTo: Me <me@example.test>, Bob <bob@example.org>\r\n"
    "Cc: Cy <cy@example.org>\r\nSubject: Plans\r\nMessage-ID: <p1@example.org>\r\n"
    "References: <p0@example.org>\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\n\r\nSee you.\r\n";

// The subject already begins with "Re:", and the reply is expected to keep "Re: Lunch" without a
// second prefix.
const char* kSent =
    "From: Me <me@example.test>\r\nTo: Dee <dee@example.org>\r\nSubject: Re: Lunch\r\n"
    "Message-ID: <s1@example.test>\r\n\r\nNoon.\r\n";

// One attachment is in base64 and one is sent as it stands, so both ways of reading the bytes are
// covered. The text part is the body and must not count as a file.
const char* kWithFiles =
    "From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: Files\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nTwo files.\r\n"
    "--b\r\nContent-Type: application/pdf; name=a.pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n"
    "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
    "filename=notes.txt\r\n\r\n"
    "plain notes\r\n--b--\r\n";

// In-Reply-To has stray spaces around the id, which draftInit has to trim. The body already ends
// with a signature, so opening the draft must not ask for another.
const char* kDraft =
    "From: Me <me@example.test>\r\nTo: Ann <ann@example.org>\r\nBcc: boss@example.org\r\nSubject: Draft\r\n"
    "Message-ID: <d1@example.test>\r\nIn-Reply-To:  <p1@example.org> \r\n\r\nHalf written\r\n\r\n-- "
    "\r\nMe\r\n";

TEST(ComposeBuilders, RepliesForwardsDraftsAndLinks) {
    struct Case {
        const char* what;
        ComposeInit init;
        // Filled by position from each row, so two strings swapped there still compile and only
        // show up as a failed comparison.
        std::string to, cc, bcc, subject, mode, flag, inReplyTo;
        // 1 in the rows where To is filled in, 0 where it is empty, as in the forward and the link
        // with only a subject.
        int focusBody;
        bool signature;
    } cases[] = {
        {"reply", replyInit(parsed(kReceived), 3, "INBOX", "reply", "me@example.test", false, "today"),
         "Ann Lee <ann@example.org>", "", "", "Re: Plans", "reply", "\\Answered", "<p1@example.org>", 1,
         true},
        {"reply to all", replyInit(parsed(kReceived), 3, "INBOX", "all", "me@example.test", false, "today"),
         "Ann Lee <ann@example.org>, Bob <bob@example.org>", "Cy <cy@example.org>", "", "Re: Plans", "reply",
         "\\Answered", "<p1@example.org>", 1, true},
        // One of the user's own, in Sent: back to its recipients.
        {"reply in Sent", replyInit(parsed(kSent), 3, "Sent", "reply", "me@example.test", true, "today"),
         "Dee <dee@example.org>", "", "", "Re: Lunch", "reply", "\\Answered", "<s1@example.test>", 1, true},
        {"forward", replyInit(parsed(kWithFiles), 3, "INBOX", "forward", "me@example.test", false, "today"),
         "", "", "", "Fwd: Files", "forward", "$Forwarded", "", 0, true},
        {"draft", draftInit(parsed(kDraft), 3, "Drafts"), "Ann <ann@example.org>", "", "boss@example.org",
         "Draft", "draft", "", "<p1@example.org>", 1, false},
        {"mailto with a subject only", mailtoInit(parseMailto("mailto:?subject=Hello"), 3), "", "", "",
         "Hello", "new", "", "", 0, true},
        {"mailto", mailtoInit(parseMailto("mailto:ann@example.org?cc=bo@example.org"), 3), "ann@example.org",
         "bo@example.org", "", "", "new", "", "", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.init.accountId, 3);
        EXPECT_EQ(c.init.to, c.to);
        EXPECT_EQ(c.init.cc, c.cc);
        EXPECT_EQ(c.init.bcc, c.bcc);
        EXPECT_EQ(c.init.subject, c.subject);
        EXPECT_EQ(c.init.mode, c.mode);
        EXPECT_EQ(c.init.replyFlag, c.flag);
        EXPECT_EQ(c.init.inReplyTo, c.inReplyTo);
        EXPECT_EQ(c.init.focusBody, c.focusBody);
        EXPECT_EQ(c.init.signature, c.signature);
    }
}

TEST(ComposeBuilders, RepliesQuoteAndRememberWhatTheyAnswer) {
    const ComposeInit r =
        replyInit(parsed(kReceived, 42), 3, "INBOX", "reply", "me@example.test", false, "today");
    EXPECT_EQ(r.replyAccount, 3);
    EXPECT_EQ(r.replyFolder, "INBOX");
    EXPECT_EQ(r.replyUid, 42u);
    // The answered message's own id goes after the one it already referred to, so the thread stays
    // in order.
    EXPECT_EQ(r.references, "<p0@example.org> <p1@example.org>");
    EXPECT_NE(r.body.find("> See you."), std::string::npos) << r.body;
    const ComposeInit d = draftInit(parsed(kDraft, 9), 3, "Drafts");
    EXPECT_EQ(d.draftUid, 9u);
    EXPECT_EQ(d.draftFolder, "Drafts");
    EXPECT_EQ(d.draftMessageId, "<d1@example.test>");
    EXPECT_NE(d.body.find("Half written"), std::string::npos);
}

TEST(ComposeBuilders, AForwardCarriesTheFilesWithTheirTypes) {
    const std::vector<OutgoingAttachment> files = messageAttachments(parsed(kWithFiles));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "a.pdf");
    EXPECT_EQ(files[0].mimeType, "application/pdf");
    EXPECT_EQ(files[0].data, "%PDF-");
    EXPECT_EQ(files[1].name, "notes.txt");
    // The line break before a MIME boundary belongs to the boundary, so the text ends without one.
    EXPECT_EQ(files[1].data, "plain notes");
    // Without the message's source there is nothing to send again.
    Message bare = parsed(kWithFiles);
    // Cleared only after parsing, so the other parsed fields remain and the empty result comes
    // from the lack of raw alone.
    bare.raw.clear();
    EXPECT_TRUE(messageAttachments(bare).empty());
}

}  // namespace
}  // namespace kivo
