// Growth checks of the message reader on hostile mail: whole messages through parseMessage (part tree,
// headers, addresses, content, inline pictures, invitation), HTML to text, and the header readers
// decodeHeader and parseAddressList on their own. Each shape at 1 MiB and at 2 MiB.
#include <string>

#include "bench/support/growth_check.h"
#include "format/address_list.h"
#include "format/encoded_words.h"
#include "format/html_to_text.h"
#include "format/mail_date.h"
#include "sync/message.h"

namespace {

using kivo::bench::GrowthShape;
using kivo::bench::keep;
using kivo::bench::repeatTo;

// parseMessage works on the Message in place, so the text is first copied into raw. That copy
// grows in step with the input and cannot by itself make the growth look worse than linear.
void readMessage(const std::string& raw) {
    kivo::Message message;
    message.raw = raw;
    kivo::parseMessage(message);
    keep(std::move(message));
}

// A message of the given head whose body repeats `unit` up to about n bytes.
GrowthShape message(std::string name, std::string head, std::string unit) {
    // Nothing follows the last repetition, so a boundary or quote opened by the head stays open
    // unless the unit closes it.
    return {"parseMessage " + name, [=](size_t n) { return head + repeatTo(unit, n); }, readMessage};
}

// The text is a bare header value without a name before it, so the growth of decodeHeader shows
// apart from the splitting of headers and parts.
GrowthShape header(std::string name, std::string unit) {
    return {"decodeHeader " + std::move(name), [unit](size_t n) { return repeatTo(unit, n); },
            [](const std::string& s) { keep(kivo::decodeHeader(s)); }};
}

// Takes a bare address list in the same way; the "To:" shape below sends addresses through the
// whole message reader instead.
GrowthShape addresses(std::string name, std::string unit) {
    return {"parseAddressList " + std::move(name), [unit](size_t n) { return repeatTo(unit, n); },
            [](const std::string& s) { keep(kivo::parseAddressList(s)); }};
}

}  // namespace

int main(int argc, char** argv) {
    auto text = [](const std::string& s) { keep(kivo::htmlToText(s)); };
    // The blank line ends the headers, so whatever is added next is body, and "--b" at the start
    // of a line is a delimiter.
    const std::string mixed = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    // Some units carry a trap for a simple reader. The nested multiparts all use the boundary b,
    // so one delimiter line fits every open level. The joined words split the two bytes of one
    // letter, C3 and A9, between two encoded words: the bytes must be put together before the
    // charset is decoded.
    return kivo::bench::runGrowthChecks(
        argc, argv,
        {
            message("a boundary never closed", mixed + "--b\r\n\r\n", "a"),
            message("many small parts", mixed, "--b\r\nContent-Type: image/png\r\n\r\nx\r\n"),
            message("many pictures, each referred to", mixed + "--b\r\nContent-Type: text/html\r\n\r\n",
                    "<img src=\"cid:p\">--b\r\nContent-Type: image/gif\r\nContent-ID: <p>\r\n\r\nx\r\n"),
            message("delimiter lines that never end",
                    "Content-Type: multipart/mixed; boundary=" + std::string(70, '-') + "\r\n\r\n", "-"),
            message("lines that begin with a delimiter", mixed + "--b\r\n\r\n",
                    "--bX\r\n--b \t--\r\n--b--x\r\n"),
            message("nested multiparts at the limit", "",
                    "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"),
            message("one header line", "Subject: ", "=?utf-8?Q?a?= x"),
            message("a folded header of many lines", "References: ", "<a@b>\r\n "),
            message("many headers", "", "X-A: b\r\n"),
            message("many addresses", "To: ", "\"a, b\" <a@b>, "),
            message("many parameter sections", "Content-Type: text/plain; ", "name*9*=%41; "),
            message("quotes never closed in parameters", "Content-Type: text/plain; a=\"", "\\;"),
            message("a date of many words", "Date: ", "12 Mar 2024 10:00 +0100 "),
            {"parseMessage pictures with ids that begin one another",
             [mixed](size_t n) {
                 // References and pictures are collected apart, because the HTML part has to be
                 // one piece while each picture is a part of its own.
                 std::string html = "--b\r\nContent-Type: text/html\r\n\r\n", pictures;
                 // Both strings count towards n, so twice the size means about twice the
                 // references and twice the pictures. Searching the whole HTML once for each
                 // picture would then take four times as long.
                 for (size_t i = 0; html.size() + pictures.size() < n; ++i) {
                     // The repeated "cid:" gives a search several false starts. The id of picture
                     // 1 is "cid:p1x", while the HTML has "cid:p1" followed by the next "cid:", so
                     // a comparison runs through six characters before it fails on the seventh.
                     html += "cid:cid:cid:p" + std::to_string(i);
                     pictures += "--b\r\nContent-Type: image/gif\r\nContent-ID: <cid:p" + std::to_string(i) +
                                 "x>\r\n\r\nx\r\n";
                 }
                 // The HTML ends without a line break, so the CR LF is needed to put the delimiter
                 // of the first picture at the start of a line.
                 return mixed + html + "\r\n" + pictures;
             },
             readMessage},
            {"parseMailDate many tokens", [](size_t n) { return repeatTo("12-Mar-2024 +0100 1:2:3 ", n); },
             [](const std::string& s) { keep(kivo::parseMailDate(s)); }},
            {"htmlToText script elements never closed", [](size_t n) { return repeatTo("<script>", n); },
             text},
            {"htmlToText comments and tags",
             [](size_t n) { return repeatTo("<!-- a --><p>b</p><li>&amp;", n); }, text},
            {"htmlToText hidden elements nested deeply",
             [](size_t n) { return repeatTo("<div style=\"display:none\"><span hidden>", n) + "</div>"; },
             text},
            {"htmlToText end tags of elements never opened inside a hidden one",
             [](size_t n) { return "<div hidden>" + repeatTo("<p></span></td>", n); }, text},
            {"htmlToText attributes with quoted '>' and styles",
             [](size_t n) {
                 // The ">" inside the quoted title does not end the tag. In the style, "&#58;" is
                 // a colon, so the character reference must be decoded, and the CSS comment passed
                 // over, before "display:block" can be seen.
                 return repeatTo("<a title=\">\" style='a:b;/* c */display&#58;block'>x</a>", n);
             },
             text},
            {"htmlToText white space between line breaks",
             [](size_t n) { return repeatTo(" \t<br>\r\n", n); }, text},
            header("words that never close", "=?a"),
            header("words without an encoding", "=?utf-8?"),
            header("words without an end", "=?utf-8?Q?x "),
            header("adjacent words, one charset (joined)", "=?utf-8?Q?caf=C3?= =?utf-8?Q?=A9?= "),
            header("adjacent words, charsets in turn", "=?koi8-r?B?8A==?= =?shift_jis?Q?=82=A0?= "),
            header("adjacent words, unknown charsets", "=?x-no-such?Q?a?= "),
            header("folded lines", "a\r\n \t"),
            header("raw 8-bit and broken UTF-8", "caf\xE9\xED\xA0\x80 "),
            addresses("many addresses", "Ann Lee <ann@example.org>, "),
            addresses("quotes never closed", "\"a, "),
            addresses("escapes inside quotes", "\"a\\\\\\\"\" <a@b.c>, "),
            addresses("brackets never closed", "<a@b.c, "),
            addresses("one piece of brackets", "<<>>"),
            addresses("group names", "Team: a@b.c, "),
            addresses("comments", "a@b.c (Ann (x) ,"),
            addresses("encoded names", "=?utf-8?Q?Z=C3=B6e?= <z@x.org>; "),
        });
}
