#include "format/message_content.h"

#include <gtest/gtest.h>

#include "tests/support/mime_samples.h"

#include "tests/support/repeat.h"

namespace kivo {

void PrintTo(const Attachment& a, std::ostream* out) {
    *out << "{" << a.path << ", " << a.name << ", " << a.contentType << ", " << a.size << "}";
}

namespace {

using Attachments = std::vector<Attachment>;
using Inline = std::map<std::string, std::string>;

TEST(MessageContent, Extract) {
    struct {
        std::string raw;
        std::string text, html;
        Attachments attachments;
        Inline inlineImages;
    } cases[] = {
        {"Content-Type: multipart/alternative; boundary=A\n\n--A\n\nplain\n--A\nContent-Type: "
         "text/html\n\n<p>h</p>\n--A--",
         "plain",
         "<p>h</p>",
         {},
         {}},
        {test::mixedMessage(
             {"\none", "\ntwo", "Content-Type: text/html\n\n<a>", "Content-Type: text/html\n\n<b>"}),
         "one\n\ntwo",
         "<a><hr><b>",
         {},
         {}},
        {test::mixedMessage({"\n", "\nsecond"}), "second", "", {}, {}},
        // Named inline text: the first becomes the text, a second is an attachment.
        {test::mixedMessage({"Content-Disposition: inline; filename=a.txt\n\nfirst",
                             "Content-Disposition: inline; filename=b.txt\n\nsecond"}),
         "first",
         "",
         {{"2", "b.txt", "text/plain", 6}},
         {}},
        {test::mixedMessage({"\nbody", "Content-Disposition: attachment\n\nnotes"}),
         "body",
         "",
         {{"2", "attachment-2.txt", "text/plain", 5}},
         {}},
        {test::mixedMessage({"Content-Type: text/html; name=page.html\n\n<p>saved</p>"}),
         "",
         "",
         {{"1", "page.html", "text/html", 12}},
         {}},
        {test::mixedMessage({"Content-Type: message/rfc822\n\nSubject: x\n\ny",
                             "Content-Type: multipart/alternative; boundary=C\n\n--C\nContent-Type: "
                             "text/calendar\n\nBEGIN:VCALENDAR\n--C--",
                             "Content-Type: image/png\n\npng",
                             "Content-Type: application/octet-stream\n\nbin", "Content-Type: weird\n\nw"}),
         "",
         "",
         {{"1", "forwarded-message.eml", "message/rfc822", 13},
          {"3", "attachment-3.png", "image/png", 3},
          {"4", "attachment-4.octet-stream", "application/octet-stream", 3},
          {"5", "attachment-5.bin", "weird", 1}},
         {}},
        {"Content-Type: image/gif\n\nGIF", "", "", {{"", "attachment-.gif", "image/gif", 3}}, {}},
        {"Content-Type: image/x-\xE9t\xE9\n\nx",
         "",
         "",
         {{"", "attachment-.x-\xC3\xA9t\xC3\xA9", "image/x-\xE9t\xE9", 1}},
         {}},
        // The size estimate: 0.74 of a base64 body's stored length, the whole length otherwise.
        {test::mixedMessage(
             {"Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n\n" +
                  test::repeat("QUJD", 250),
              "Content-Type: application/pdf\nContent-Transfer-Encoding: quoted-printable\n\n" +
                  test::repeat("=41", 333) + "x"}),
         "",
         "",
         {{"1", "attachment-1.pdf", "application/pdf", 740},
          {"2", "attachment-2.pdf", "application/pdf", 1000}},
         {}},
        // Pictures with a Content-ID: referenced ones stay inline only ("CID:" in capitals too, and a prefix
        // of a referenced id counts); unreferenced ones follow the attachments, by Content-ID; a picture
        // marked attachment or without a Content-ID is an attachment only; a repeated id keeps the later.
        {test::mixedMessage(
             {"Content-Type: text/html\n\n<img src=\"CID:Logo@x\"><img src=\"cid:photo-large\">",
              "Content-Type: image/png\nContent-ID: <logo@x>\n\nL",
              "Content-Type: image/png\nContent-ID: <zz>\n\nZ",
              "Content-Type: image/jpeg\nContent-ID: <photo>\n\nP",
              "Content-Type: image/png\nContent-ID: <aa>\n\nA1",
              "Content-Type: image/png\nContent-ID: <aa>\n\nA2",
              "Content-Type: image/png\nContent-ID: <att>\nContent-Disposition: attachment\n\nT",
              "Content-Type: image/png\n\nN"}),
         "",
         "<img src=\"CID:Logo@x\"><img src=\"cid:photo-large\">",
         {{"7", "attachment-7.png", "image/png", 1},
          {"8", "attachment-8.png", "image/png", 1},
          {"6", "attachment-6.png", "image/png", 2},
          {"3", "attachment-3.png", "image/png", 1}},
         {{"aa", "6"}, {"logo@x", "2"}, {"photo", "4"}, {"zz", "3"}}},
        // Without HTML every picture is listed.
        {test::mixedMessage({"\ntext", "Content-Type: image/png; name=a.png\nContent-ID: <a>\n\nA"}),
         "text",
         "",
         {{"2", "a.png", "image/png", 1}},
         {{"a", "2"}}},
        // The calendar object an invitation carries as an alternative, or as the whole message, is its card:
        // no attachment. A calendar file the sender attached is one, in or out of the alternatives.
        {test::mixedMessage(
             {"Content-Type: multipart/alternative; boundary=C\n\n--C\n\nplain\n--C\n"
              "Content-Type: text/calendar; method=REQUEST; name=invite.ics\n\nBEGIN:VCALENDAR\n"
              "--C\nContent-Type: text/calendar\nContent-Disposition: attachment\n\nBEGIN:VCALENDAR\n"
              "--C--",
              "Content-Type: text/calendar; name=copy.ics\n\nBEGIN:VCALENDAR"}),
         "plain",
         "",
         {{"1.3", "attachment-1-3.ics", "text/calendar", 15}, {"2", "copy.ics", "text/calendar", 15}},
         {}},
        {"Content-Type: text/calendar; method=REPLY\n\nBEGIN:VCALENDAR", "", "", {}, {}},
        // A calendar alternative the card does not show (it holds no calendar object) stays reachable.
        {test::mixedMessage({"Content-Type: multipart/alternative; boundary=C\n\n--C\n\nplain\n--C\n"
                             "Content-Type: text/calendar; method=REQUEST\n\nnot a calendar\n--C--"}),
         "plain",
         "",
         {{"1.2", "attachment-1-2.ics", "text/calendar", 14}},
         {}},
        // Multipart parts without children contribute nothing.
        {test::mixedMessage({"Content-Type: multipart/related\n\nlost", "\nkept"}), "kept", "", {}, {}},
    };
    for (const auto& c : cases) {
        MessageContent content = extractContent(parseMime(c.raw));
        EXPECT_EQ(content.text, c.text) << c.raw;
        EXPECT_EQ(content.html, c.html) << c.raw;
        EXPECT_EQ(content.attachments, c.attachments) << c.raw;
        EXPECT_EQ(content.inlineImages, c.inlineImages) << c.raw;
    }
}

// Thousands of pictures and references resolve in one pass over the HTML.
TEST(MessageContent, ManyPicturesAndReferences) {
    std::vector<std::string> parts;
    std::string html = "Content-Type: text/html\n\n";
    for (int i = 0; i < 5000; ++i) {
        if (i % 2 == 0) html += "<img src=\"cid:p" + std::to_string(i) + "x\">";
        parts.push_back("Content-Type: image/png\nContent-ID: <p" + std::to_string(i) + "x>\n\nI");
    }
    html += test::repeat("cid:p1", 200000);
    parts.insert(parts.begin(), html);
    const std::string raw = test::mixedMessage(parts);
    MessageContent content = extractContent(parseMime(raw));
    EXPECT_EQ(content.inlineImages.size(), 5000u);
    EXPECT_EQ(content.attachments.size(), 2500u);
}

}  // namespace
}  // namespace kivo
