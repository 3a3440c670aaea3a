#include "sync/message.h"

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/error.h"
#include "tests/support/mime_samples.h"
#include "tests/support/read_file.h"

namespace kivo {

void PrintTo(const Attachment& a, std::ostream* out) {
    *out << "{" << a.path << ", " << a.name << ", " << a.contentType << ", " << a.size << "}";
}

namespace {

using Addresses = std::vector<Address>;

Message parsed(std::string raw) {
    Message message;
    message.account = 3;
    message.folder = "INBOX";
    message.uid = 9;
    message.raw = std::move(raw);
    parseMessage(message);
    return message;
}

Message fixture(const std::string& name) {
    return parsed(test::readFile(std::string(KIVO_FIXTURES) + "/mime/" + name));
}

TEST(Message, Fixtures) {
    struct {
        std::string file;
        std::string subject;
        Addresses from, to, cc;
        std::string text, html;
        std::vector<Attachment> attachments;
        std::map<std::string, std::string> inlineImages;
    } cases[] = {
        {"charsets.eml",
         "Grüße aus Köln und €uro",
         {{"Пётр Иванов", "petr@example.ru"}},
         {{"山田太郎", "taro@example.jp"}, {"日本語の名前", "name@example.jp"}},
         {{"Zażółć gęślą", "pl@example.pl"}},
         "Prix: 5 €, naïve.",
         "",
         {{"2", "报告.pdf", "application/pdf", 14}},
         {}},
        {"rfc2231.eml",
         "continuation",
         {{"", "a@example.test"}},
         {},
         {},
         "see attached",
         "",
         {{"2", "Résumé du été.txt", "application/octet-stream", 5}},
         {}},
        {"raw8bit.eml",
         "Café crème",
         {{"Jürgen Müller", "jm@example.de"}},
         {},
         {},
         "Déjà vu\r\n",
         "",
         {},
         {}},
        {"cr_only.eml",
         "Line ends",
         {{"", "mac@example.test"}},
         {},
         {},
         "first line\nsecond line",
         "",
         {},
         {}},
        // A section number that would wrap onto section 0 does not rename the attachment.
        {"section_numbers.eml",
         "section numbers",
         {{"", "a@example.test"}},
         {},
         {},
         "the report",
         "",
         {{"2", "report.pdf", "application/pdf", 4}},
         {}},
        // The parts of a digest that name no type are messages (RFC 2046), as Python's email reads them.
        {"digest.eml",
         "digest",
         {{"", "a@example.test"}},
         {},
         {},
         "a note",
         "",
         {{"1", "forwarded-message.eml", "message/rfc822", 55},
          {"3", "forwarded-message.eml", "message/rfc822", 57}},
         {}},
        // "Content-Type: text" without a subtype is plain text.
        {"type_without_subtype.eml",
         "no subtype",
         {{"John X. Doe", "bbb@example.test"}},
         {},
         {},
         "This message has a Content-Type: header with no subtype.\r\n",
         "",
         {},
         {}},
        // Header blocks not ended by a blank line end at the first line that is no header: the body.
        {"headers_without_blank_line.eml",
         "no blank lines",
         {{"", "arthur@example.test"}},
         {},
         {},
         "bar\r\n",
         "<html><body><p>baz</p></body></html>\r\n",
         {},
         {}},
        // A sender named by a bare local name is that name (a recipient so named is still no address).
        {"local_sender.eml", "bar", {{"", "foo"}}, {}, {}, "Yadda yadda yadda\r\n", "", {}, {}},
        // A multipart with an empty boundary is one text part.
        {"empty_boundary.eml",
         "empty boundary",
         {{"", "a@example.test"}},
         {},
         {},
         "Just some text\r\non two lines\r\n",
         "",
         {},
         {}},
        {"no_boundary.eml", "no boundary", {{"", "a@example.test"}}, {}, {}, "", "", {}, {}},
        {"boundary_never_found.eml", "wrong boundary", {{"", "a@example.test"}}, {}, {}, "", "", {}, {}},
        // A boundary that begins the inner one ("part", "part-alt") splits only at its own lines.
        {"prefix_boundary.eml",
         "prefix boundaries",
         {{"", "a@example.test"}},
         {},
         {},
         "plain",
         "<p>html</p>",
         {{"2", "a.pdf", "application/pdf", 3}},
         {}},
        // Lines that merely begin with a delimiter ("--abX", "--ab--x") are text of the part they stand in.
        {"delimiter_lines.eml",
         "delimiter lines",
         {{"", "a@example.test"}},
         {},
         {},
         "See the text.\r\n--abX\r\nContent-Type: application/pdf; name=\"hidden.pdf\"\r\n\r\n%PDF-1.4\r\n"
         "--ab--x\r\nContent-Type: application/pdf; name=\"after-close.pdf\"\r\n\r\n%PDF-1.4",
         "",
         {{"2", "notes.txt", "text/plain", 5}},
         {}},
        {"cid_pictures.eml",
         "pictures",
         {{"News", "news@example.test"}},
         {},
         {},
         "",
         "<html><body><img src=\"cid:logo.123@example.test\"> Hello</body></html>",
         {{"3", "spare.gif", "image/gif", 11}},
         {{"logo.123@example.test", "2"}, {"spare@example.test", "3"}}},
        {"unnamed_parts.eml",
         "unnamed",
         {{"", "a@example.test"}},
         {},
         {},
         "body",
         "",
         {{"2", "forwarded-message.eml", "message/rfc822", 54},
          {"3", "attachment-3.jpeg", "image/jpeg", 1012},
          {"4", "attachment-4.x-thing", "application/x-thing", 5}},
         {}},
    };
    for (const auto& c : cases) {
        Message m = fixture(c.file);
        EXPECT_EQ(m.subject, c.subject) << c.file;
        EXPECT_EQ(m.from, c.from) << c.file;
        EXPECT_EQ(m.to, c.to) << c.file;
        EXPECT_EQ(m.cc, c.cc) << c.file;
        EXPECT_EQ(m.text, c.text) << c.file;
        EXPECT_EQ(m.html, c.html) << c.file;
        EXPECT_EQ(m.attachments, c.attachments) << c.file;
        EXPECT_EQ(m.inlineImages, c.inlineImages) << c.file;
        EXPECT_EQ(m.invitation, "") << c.file;
        EXPECT_EQ(m.account, 3);
        EXPECT_EQ(m.folder, "INBOX");
        EXPECT_EQ(m.uid, 9u);
    }
}

TEST(Message, HeaderFields) {
    Message m = fixture("charsets.eml");
    EXPECT_EQ(m.messageId, "<charsets@example.test>");
    EXPECT_EQ(m.date, toUnixTime(2024, 1, 3, 7, 0, 0));

    Message bare = parsed("Subject: x\r\nIn-Reply-To:  <a@b> \r\nReferences: <a@b>\r\n\t<c@d>\r\n\r\nbody");
    EXPECT_EQ(bare.date, 0);
    EXPECT_EQ(bare.messageId, "");
    EXPECT_EQ(bare.inReplyTo, "<a@b>");
    EXPECT_EQ(bare.references, "<a@b> <c@d>");
    EXPECT_EQ(bare.text, "body");
}

TEST(Message, Invitation) {
    Message m = fixture("invitation.eml");
    const std::string ics = test::readFile(std::string(KIVO_FIXTURES) + "/mime/invitation.ics");
    EXPECT_EQ(m.invitation, ics);
    EXPECT_EQ(m.text, "You are invited.");
    EXPECT_EQ(m.html, "<p>You are invited.</p>");
    // The calendar alternative is the invitation's card; the attached file stays an attachment.
    EXPECT_EQ(m.attachments, (std::vector<Attachment>{{"2", "invite.ics", "application/ics", 309}}));
    EXPECT_EQ(attachmentData(m, "2"), ics);
}

// One part's bytes come from where the parse found them, and equal those of a fresh parse.
TEST(Message, AttachmentData) {
    Message m = fixture("cid_pictures.eml");
    std::string type;
    EXPECT_EQ(attachmentData(m, "2", &type), "\x89PNG logo");
    EXPECT_EQ(type, "image/png");
    EXPECT_EQ(attachmentData(m, "3"), "GIF89a spare");
    EXPECT_EQ(attachmentData(m, "1"),
              "<html><body><img src=\"cid:logo.123@example.test\"> Hello</body></html>");

    Message unparsed;
    unparsed.raw = m.raw;
    EXPECT_EQ(attachmentData(unparsed, "2", &type), "\x89PNG logo");
    EXPECT_EQ(attachmentData(unparsed, "", &type).substr(0, 6), "--rel\r");
    EXPECT_EQ(type, "multipart/related");

    for (const char* missing : {"4", "1.1", "x"}) {
        try {
            attachmentData(m, missing);
            ADD_FAILURE() << missing;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Attachment not found");
        }
    }

    Message crOnly = fixture("cr_only.eml");
    EXPECT_EQ(attachmentData(crOnly, ""), "first line\nsecond line");
}

TEST(Message, DeepNesting) {
    Message m = parsed(test::nestedMessage(60, "Content-Type: image/png; name=deep.png\n\npng"));
    ASSERT_EQ(m.attachments.size(), 0u);  // the chain stops splitting 41 levels down
    Message shallow = parsed(test::nestedMessage(40, "Content-Type: image/png; name=deep.png\n\npng"));
    ASSERT_EQ(shallow.attachments.size(), 1u);
    EXPECT_EQ(shallow.attachments[0].name, "deep.png");
    EXPECT_EQ(attachmentData(shallow, shallow.attachments[0].path), "png");
}

// Ten thousand parts, a header line of a MiB and a boundary never closed each open (in bounded time: the
// test's own limit).
TEST(Message, HostileMessagesOpen) {
    std::string many = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (int i = 0; i < 10000; ++i)
        many += "--b\r\nContent-Type: image/png\r\nContent-ID: <p" + std::to_string(i) + ">\r\n\r\nx\r\n";
    Message manyParts = parsed(many);
    EXPECT_EQ(manyParts.attachments.size(), 10000u);
    EXPECT_EQ(attachmentData(manyParts, "9999"), "x");

    Message longHeader = parsed("Subject: " + std::string(1 << 20, 'x') +
                                "\r\nFrom: " + std::string(1 << 20, '<') + " a@b\r\n\r\nbody");
    EXPECT_EQ(longHeader.subject.size(), size_t(1) << 20);
    EXPECT_EQ(longHeader.text, "body");

    Message unclosed =
        parsed("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n" + std::string(8 << 20, 'a'));
    EXPECT_EQ(unclosed.text.size(), size_t(8) << 20);
}

}  // namespace
}  // namespace kivo
