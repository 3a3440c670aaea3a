/*
 * Checks how plain text becomes HTML, in one form for viewing and another for mail. The first
 * tests compare output byte for byte with expected strings, built in part from the head and tail
 * constants. The last two run one list of awkward texts through the same functions, parse the
 * result with Gumbo and rebuild the text from the tree, so a missed escape shows up as lost text,
 * a foreign element or a parse error. collectText also notes the quote depth of each line, which
 * only the mail test compares.
 */
#include "format/text_to_html.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <regex>
#include <vector>

namespace kivo {
namespace {

// In order: text colour, quote colour, link colour, font family and pixel size. kViewHead and
// ViewDocument repeat these values as literals, so they must change together.
const TextViewStyle kStyle{"#111", "#777", "#06c", "Inter", 15};
const std::string kViewHead =
    "<html><body style=\"margin:0;color:#111;font-family:'Inter';font-size:15px;line-height:1.5\">"
    "<div style=\"white-space:pre-wrap\">";
const std::string kViewTail = "</div></body></html>";
// The line feed that ends this head, like the one after the closing div, is source layout and no
// line of the text. The mail parse-back test therefore compares with line feeds removed.
const std::string kMailHead =
    "<div style=\"font-family:Arial,Helvetica,sans-serif;font-size:14px;line-height:1.45\">\n";
const std::string kQuote =
    "<blockquote style=\"margin:0 0 0 .8ex;border-left:2px solid #ccc;padding-left:1ex\">";

TEST(TextToHtml, NormalizeLineEnds) {
    EXPECT_EQ(normalizeLineEnds("a\r\nb\rc\nd\r\r\n\n"), "a\nb\nc\nd\n\n\n");
    EXPECT_EQ(normalizeLineEnds("\r"), "\n");
    EXPECT_EQ(normalizeLineEnds(""), "");
}

TEST(TextToHtml, EscapeHtml) {
    EXPECT_EQ(escapeHtml("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
}

// Closing punctuation goes back to the text after the link: of an address ending in ?a;!] the link
// stops at ?a, and one made of dots alone shrinks to its scheme. An empty style leaves the style
// attribute out.
TEST(TextToHtml, Linkify) {
    struct {
        std::string_view text;
        std::string_view style;
        bool breakLong;
        std::string expected;
    } cases[] = {
        {"no links here", "", false, "no links here"},
        {"see https://x.org/a.", "", false, "see <a href=\"https://x.org/a\">https://x.org/a</a>."},
        {"(http://x.org/a)", "", false, "(<a href=\"http://x.org/a\">http://x.org/a</a>)"},
        {"'http://x.org/a'", "", false, "'<a href=\"http://x.org/a\">http://x.org/a</a>'"},
        {"<http://x.org/a>", "", false, "&lt;<a href=\"http://x.org/a\">http://x.org/a</a>&gt;"},
        {"go http://x.org/?a;!]", "", false, "go <a href=\"http://x.org/?a\">http://x.org/?a</a>;!]"},
        {"HTTPS://X.org/A", "", false, "<a href=\"HTTPS://X.org/A\">HTTPS://X.org/A</a>"},
        {"xhttp://x.org", "", false, "x<a href=\"http://x.org\">http://x.org</a>"},
        {"http://a.b/\"c", "c:d", false, "<a href=\"http://a.b/\" style=\"c:d\">http://a.b/</a>&quot;c"},
        {"http://...", "", false, "<a href=\"http://\">http://</a>..."},
        {"http://a\thttps://b", "", false,
         "<a href=\"http://a\">http://a</a>\t<a href=\"https://b\">https://b</a>"},
        // 39 bytes: never broken.
        {"http://example.org/aaaaaaaaaa/bbbbbbbbb", "", true,
         "<a href=\"http://example.org/aaaaaaaaaa/bbbbbbbbb\">http://example.org/aaaaaaaaaa/bbbbbbbbb</a>"},
        // 40 bytes and more: a break after each / ? = & #, "&amp;" before its break; the address whole.
        {"http://example.org/a?b=c&d#eeeeeeeeeeeeee", "", true,
         "<a href=\"http://example.org/a?b=c&amp;d#eeeeeeeeeeeeee\">http:/<wbr>/<wbr>example.org/<wbr>a?<wbr>"
         "b=<wbr>c&amp;<wbr>d#<wbr>eeeeeeeeeeeeee</a>"},
        {"http://example.org/aaaaaaaaaa/bbbbbbbbb/", "", true,
         "<a href=\"http://example.org/aaaaaaaaaa/bbbbbbbbb/\">http:/<wbr>/<wbr>example.org/<wbr>aaaaaaaaaa/"
         "<wbr>bbbbbbbbb/<wbr></a>"},
        {"http://example.org/aaaaaaaaaa/bbbbbbbbbb", "", false,
         "<a href=\"http://example.org/aaaaaaaaaa/bbbbbbbbbb\">http://example.org/aaaaaaaaaa/bbbbbbbbbb</a>"},
    };
    for (const auto& c : cases) EXPECT_EQ(linkify(c.text, c.style, c.breakLong), c.expected) << c.text;
}

// White space is trimmed at the end of the whole text but kept at its start. Only a line whose
// very first character is > gets the quote colour, so " > c" stays plain, while ">> b" gets one
// span and not two.
TEST(TextToHtml, ViewDocument) {
    const std::string link = "<a href=\"http://x.org\" style=\"color:#06c;text-decoration:underline\">";
    struct {
        std::string_view text;
        std::string body;
    } cases[] = {
        {"", ""},
        {" \r\n\t\n", ""},
        {"one\n\ntwo\n\n\n", "one<br><br>two"},
        {"  indented  \r\nx", "  indented  <br>x"},
        {"> a\n>> b\n > c",
         "<span style=\"color:#777\">&gt; a</span><br><span style=\"color:#777\">&gt;&gt; b</span>"
         "<br> &gt; c"},
        {"see http://x.org.", "see " + link + "http://x.org</a>."},
        {"> http://x.org", "<span style=\"color:#777\">&gt; " + link + "http://x.org</a></span>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textToHtmlView(c.text, kStyle), kViewHead + c.body + kViewTail) << c.text;

    TextViewStyle negative = kStyle;
    negative.fontSize = -3;
    EXPECT_NE(textToHtmlView("", negative).find("font-size:-3px;"), std::string::npos);
}

// A quote marker is > with at most one space after it. In ">  > b" the first marker takes one
// space, the second space ends the run, and " > b" is left as text at depth one. An empty line
// between two quotes closes the first. Unlike in the view, a final line break counts and adds an
// empty line.
TEST(TextToHtml, MailAlternative) {
    struct {
        std::string_view text;
        std::string body;
    } cases[] = {
        {"", "<br>\n"},
        {"> > deep\n> one\nnone",
         kQuote + kQuote + "deep<br>\n</blockquote>one<br>\n</blockquote>none<br>\n"},
        {">>a\n>  > b", kQuote + kQuote + "a<br>\n</blockquote> &gt; b<br>\n</blockquote>"},
        {"> a\n\n> b", kQuote + "a<br>\n</blockquote><br>\n" + kQuote + "b<br>\n</blockquote>"},
        {"hi\r\n", "hi<br>\n<br>\n"},
        {"> > x", kQuote + kQuote + "x<br>\n</blockquote></blockquote>"},
        {" > not a quote", " &gt; not a quote<br>\n"},
        {"a http://x.org/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/b",
         "a <a href=\"http://x.org/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/b\">"
         "http://x.org/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/b</a><br>\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(textToHtmlMail(c.text), kMailHead + c.body + "</div>\n") << c.text;
}

// --- The HTML read back by a real parser: well formed, and carrying exactly the text it was made from.

// The text of a parsed tree: text nodes as they are, "<br>" as a line break; `quoteDepth` (when given)
// receives for each line the number of blockquotes it stood in.
void collectText(const GumboNode* node, std::string& out, int depth, std::vector<int>* quoteDepth,
                 bool& onlyOurs) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
        out += node->v.text.text;
        return;
    }
    // Other nodes, such as comments, are passed over without touching onlyOurs. Input that wrongly
    // turned into a comment still shows, because its text is then missing from the result.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    if (node->type == GUMBO_NODE_ELEMENT) {
        switch (node->v.element.tag) {
            case GUMBO_TAG_HTML:
            case GUMBO_TAG_HEAD:
            case GUMBO_TAG_BODY:
            case GUMBO_TAG_DIV:
            case GUMBO_TAG_SPAN:
            case GUMBO_TAG_A:
            case GUMBO_TAG_WBR:
            case GUMBO_TAG_BR:
            case GUMBO_TAG_BLOCKQUOTE:
                break;
            default:
                onlyOurs = false;
        }
        // A line's depth is recorded when its break is reached, so text after the last break gets
        // no entry. For the lines "> > deep", "> one" and "none" the list becomes 2, 1, 0.
        if (node->v.element.tag == GUMBO_TAG_BR) {
            out += '\n';
            if (quoteDepth) quoteDepth->push_back(depth);
            return;
        }
        // depth is this call's own copy, so the level ends by itself once the children are done.
        if (node->v.element.tag == GUMBO_TAG_BLOCKQUOTE) ++depth;
    }
    for (unsigned i = 0; i < children.length; ++i)
        collectText(static_cast<const GumboNode*>(children.data[i]), out, depth, quoteDepth, onlyOurs);
}

struct Parsed {
    std::string text;
    std::vector<int> quoteDepth;
    bool wellFormed = true;  // no parse error but the missing doctype, and only the elements made here
};

Parsed parseHtml(const std::string& html) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    Parsed parsed;
    collectText(output->document, parsed.text, 0, &parsed.quoteDepth, parsed.wellFormed);
    // A document without a doctype is the one complaint allowed.
    parsed.wellFormed = parsed.wellFormed && output->errors.length <= 1;
    // This frees the tree and its strings, so the text and the error count must have been taken
    // before it.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return parsed;
}

const std::vector<std::string>& hostileTexts() {
    static const std::vector<std::string> texts = {
        "<script>alert(1)</script><b>bold</b></div></body>",
        "&amp; &lt; &#65; &#x41; &nbsp; &bogus; & ; &#",
        "<!-- comment --> <![CDATA[x]]> <?php ?> <!DOCTYPE html>",
        "a\rb\rc\r\rd",
        "x\r\n\r\ny\r\n",
        std::string(100000, 'w') + " " + std::string(50000, '<'),
        "http://x.org/\"><script>alert(1)</script> https://y.org/'onmouseover='x' http://z.org/<b>",
        "see http://x.org/a?b=1&c=2#d, and (https://e.org/f_(g)).",
        "https://" + std::string(5000, 'a') + "/" + std::string(5000, '&'),
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xAE right-to-left",
        "tabs\tand\fform feeds",
        "\"quotes\" and 'apostrophes' and `backticks`",
        "</blockquote></span></a><br><wbr>",
        "> quoted <b>\n>> deeper &amp;\n\nplain",
    };
    return texts;
}

// Matches the trimming textToHtmlView does at the end of its text, so the view test can compare
// exactly.
std::string withoutTrailingSpace(std::string text) {
    while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string_view::npos)
        text.pop_back();
    return text;
}

TEST(TextToHtml, ViewParsesBackToItsText) {
    for (const std::string& text : hostileTexts()) {
        Parsed parsed = parseHtml(textToHtmlView(text, kStyle));
        EXPECT_TRUE(parsed.wellFormed) << text.substr(0, 80);
        EXPECT_EQ(parsed.text, withoutTrailingSpace(normalizeLineEnds(text))) << text.substr(0, 80);
    }
}

TEST(TextToHtml, MailParsesBackToItsTextAndQuotes) {
    for (const std::string& text : hostileTexts()) {
        Parsed parsed = parseHtml(textToHtmlMail(text));
        EXPECT_TRUE(parsed.wellFormed) << text.substr(0, 80);
        // Each line comes back without its quote markers, standing in as many blockquotes as it had.
        std::string expected;
        std::vector<int> depths;
        std::smatch markers;
        const std::string normalized = normalizeLineEnds(text);
        size_t start = 0;
        for (;;) {
            const size_t end = normalized.find('\n', start);
            // On the last line end is npos, and the huge count that results is cut by substr to
            // what is left.
            const std::string line = normalized.substr(start, end - start);
            // The pattern can match nothing, so the search succeeds on every line and markers is
            // valid even without a quote. For "> > x" it takes four characters with two signs:
            // depth 2, text "x". markers points into line, so it must be used before this pass
            // ends.
            std::regex_search(line, markers, std::regex("^(> ?)*"));
            const std::string marks = markers.str();
            depths.push_back(int(std::count(marks.begin(), marks.end(), '>')));
            expected += line.substr(markers.length()) + "\n";
            if (end == std::string::npos) break;
            start = end + 1;
        }
        // The div's own line feeds stand outside every line.
        std::string got = parsed.text;
        // Without line feeds this compares only the characters and their order; the number of
        // lines is checked through depths, which has one entry per line.
        std::erase(got, '\n');
        std::string want = expected;
        std::erase(want, '\n');
        EXPECT_EQ(got, want) << text.substr(0, 80);
        EXPECT_EQ(parsed.quoteDepth, depths) << text.substr(0, 80);
    }
}

}  // namespace
}  // namespace kivo
