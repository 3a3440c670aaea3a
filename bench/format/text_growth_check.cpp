// Growth checks of the text helpers that read mail and links from outside: plain text to HTML, links,
// mailto: links, and the quoted text of replies and forwards. Each hostile shape at 1 MiB and at 2 MiB.
#include <string>

#include "bench/support/growth_check.h"
#include "format/mailto.h"
#include "format/text_to_html.h"
#include "sync/replies.h"

namespace {

using kivo::bench::GrowthShape;
using kivo::bench::keep;
using kivo::bench::repeatTo;

const kivo::TextViewStyle kStyle{"#000", "#777", "#06c", "Inter", 15};

// This and the next two functions bring helpers with different parameters to one form, a string in
// and nothing out, which is what a GrowthShape takes as its parse step.
void view(const std::string& s) {
    keep(kivo::textToHtmlView(s, kStyle));
}
void mail(const std::string& s) {
    keep(kivo::textToHtmlMail(s));
}
void links(const std::string& s) {
    keep(kivo::linkify(s, "color:#06c", true));
}
// A refused link costs as much as an accepted one.
void mailto(const std::string& s) {
    // Without the catch, the first refused link would end the whole run instead of being measured.
    try {
        keep(kivo::parseMailto(s));
    } catch (const std::exception&) {
    }
}

// A reply and a forward of a message of this text (or, when `html`, of this HTML alone).
void answer(const std::string& s, bool html) {
    // Just one of the two bodies is filled, so with `html` set the quoting finds an empty text and
    // has the HTML alone to work from.
    kivo::Message m;
    (html ? m.html : m.text) = s;
    // Both results are built in each call, so a shape that grows badly in either one shows up in
    // the same measurement.
    keep(kivo::replyQuote(m, "Tue, Mar 3, 2026, 10:15 AM") + kivo::forwardBlock(m, ""));
}

GrowthShape repeated(std::string name, std::string unit, std::function<void(const std::string&)> parse) {
    return {std::move(name), [unit](size_t n) { return repeatTo(unit, n); }, std::move(parse)};
}

}  // namespace

int main(int argc, char** argv) {
    return kivo::bench::runGrowthChecks(
        argc, argv,
        {
            repeated("textToHtmlView many near-schemes", "httphttp:/https:/h", view),
            repeated("textToHtmlView one endless link", "https://a.b/", view),
            {"textToHtmlView one endless link of breakers",
             [](size_t n) { return "http://" + repeatTo("/?=&#", n); }, view},
            repeated("textToHtmlView links of trailing punctuation", "http://a.,;:!?)]' ", view),
            repeated("textToHtmlView empty lines", "\n", view),
            repeated("textToHtmlView CR-only lines of quotes", ">\r", view),
            {"textToHtmlView trailing blanks", [](size_t n) { return 'a' + repeatTo(" \t\r\n", n); }, view},
            repeated("textToHtmlView markup to escape", "<&\">", view),
            repeated("textToHtmlMail quote depth up and down", ">>>>>>>>>>>>>>>>\n\n", mail),
            {"textToHtmlMail one line deeply quoted", [](size_t n) { return repeatTo("> ", n) + "x"; }, mail},
            repeated("textToHtmlMail alternating depths", "> > > > > > >x\n>y\n", mail),
            repeated("linkify many links", "http://a.b/c ", links),
            repeated("linkify schemes without hosts", "https://", links),
            repeated("replyQuote lines already quoted", ">>>> a\n",
                     [](const std::string& s) { answer(s, false); }),
            repeated("replyQuote blank lines and CR-only ends", "\r\r \t\r",
                     [](const std::string& s) { answer(s, false); }),
            {"replyQuote blank lines before the text", [](size_t n) { return repeatTo("\n", n) + "x"; },
             [](const std::string& s) { answer(s, false); }},
            repeated("replyQuote of an HTML-only message", "<p>a</p><br>",
                     [](const std::string& s) { answer(s, true); }),
            {"signatureBlock trailing blanks", [](size_t n) { return "Ann" + repeatTo(" \r\n", n); },
             [](const std::string& s) { keep(kivo::signatureBlock(s)); }},
            repeated("parseMailto many fields", "to=a@x&", mailto),
            repeated("parseMailto many escapes in the address", "%41%4", mailto),
            {"parseMailto long body", [](size_t n) { return "mailto:a@x?body=" + repeatTo("%0D%0A", n); },
             mailto},
            repeated("parseMailto ampersands only", "&", mailto),
        });
}
