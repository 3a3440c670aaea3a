#include "ui/html/html_depth.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/repeat.h"
#include "ui/html/html_nesting.h"
#include "ui/html/html_parse.h"

namespace kivo {
namespace {

using test::repeat;

TEST(HtmlDepth, MeasuresTheParsedTree) {
    struct Case {
        std::string html;
        int depth;
    };
    const Case cases[] = {
        {"<div><div><p>text</p></div></div>", 2},
        {"<br><br><br><img src=x>", 0},
        {"</div></div><div>x</div>", 1},   // stray end tags change nothing
        {"<!-- <div><div><div> -->x", 0},  // a comment holds no elements
        {"<style>div{}</div></div></style><div><div>x", 2},
        {repeat("<div/>", 30), 30},  // a self-closed div opens all the same
        {repeat("<div>", 40) + repeat("</span>", 40), 40},
        {repeat("<span><div></span>", 20), 40},  // an end tag never closes across a div
        {repeat("<b><i>", 25) + "x", 50},
        {repeat("<table><tr><td>", 10), 20},  // table and its implied body on every level
        {"<ul><li>a<li>b<li>c</ul>", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(htmlDepth(c.html), c.depth) << c.html.substr(0, 80);
        EXPECT_GE(estimateHtmlDepth(c.html) + 2, c.depth) << c.html.substr(0, 80);
    }
}

TEST(HtmlDepth, EstimateFollowsTheParsersTricks) {
    // Each of these nests its elements 2000 deep (or more) in the parsed tree; the estimate must see it
    // without parsing, since parsing them costs the square of the depth.
    const std::string tricks[] = {
        repeat("<div>", 2000),
        repeat("<div/>", 2000),
        repeat("<div></p></li></td></tr>", 2000),
        repeat("<span><div></span>", 1000),
        repeat("<b><div></b>", 1000),
        repeat("<div><b a=1></div>x", 2000),  // formatting elements opened again after their block closed
        repeat("<font><p>", 2000),
        repeat("<table><tr><td><div>", 500),
        repeat("<div><!---->", 2000),
        repeat("<div><!-->", 2000),  // "<!-->" is a whole comment
        repeat("<ul><li>", 1000),
        // Not deep, but each stray end tag makes the parser search a thousand open elements.
        repeat("<span>", 1000) + repeat("</div>", 200000),
    };
    for (const std::string& html : tricks)
        EXPECT_GT(estimateHtmlDepth(html), kHtmlDepthLimit) << html.substr(0, 40);
}

TEST(HtmlDepth, EstimateStaysNearForOrdinaryMail) {
    // Unclosed paragraphs, list items, cells and fonts close with their parents in the parser: the
    // estimate must not pile them up.
    std::string mail = repeat("<table><tr><td><font face=x><p>text<td><font>more</table>", 500) +
                       repeat("<div><p>para<p>para</div>", 500) + repeat("<ul><li>a<li>b</ul>", 500);
    EXPECT_LT(estimateHtmlDepth(mail), 20);
    EXPECT_LT(htmlDepth(mail), 10);
}

// The deepest nesting of the tag in the parsed tree; of every element for GUMBO_TAG_UNKNOWN.
int treeDepth(const std::string& html, GumboTag tag) {
    HtmlParse parse(html);
    return deepestCount(parse.root(), [&](GumboTag t) { return tag == GUMBO_TAG_UNKNOWN || t == tag; });
}

TEST(HtmlNesting, FlattensDeepTablesAndUnwrapsDeepElements) {
    std::string shallow = "<table><tr><td>a</td></tr></table>";
    EXPECT_EQ(boundHtmlNesting(shallow), shallow);  // untouched when within the limits

    std::string tables = repeat("<table><tr><td>", 60) + "deep" + repeat("</td></tr></table>", 60);
    std::string bounded = boundHtmlNesting(tables);
    EXPECT_EQ(treeDepth(bounded, GUMBO_TAG_TABLE), kTableDepthLimit);
    EXPECT_NE(bounded.find("deep"), std::string::npos);

    std::string divs = repeat("<div class=\"c\">", 300) + "x &lt; y" + repeat("</div>", 300);
    bounded = boundHtmlNesting(divs);
    EXPECT_LE(treeDepth(bounded, GUMBO_TAG_UNKNOWN), kLayoutDepthLimit);
    EXPECT_NE(bounded.find("x &lt; y"), std::string::npos);  // text stays escaped
    EXPECT_NE(bounded.find("class=\"c\""), std::string::npos);

    // Styles stay raw; broken attribute names are dropped.
    std::string styled = "<style>p > b { color: red }</style><p a\"b=1 c=\"&quot;\">x" + repeat("<div>", 120);
    bounded = boundHtmlNesting(styled);
    EXPECT_NE(bounded.find("p > b { color: red }"), std::string::npos);
    EXPECT_EQ(bounded.find("a\"b"), std::string::npos);
    EXPECT_NE(bounded.find("c=\"&quot;\""), std::string::npos);

    // A style unwrapped below the depth bound leaves its content as text, never as elements.
    bounded = boundHtmlNesting(repeat("<div>", 120) + "<style>" + repeat("<table><tr><td>", 20) + "</style>");
    EXPECT_EQ(treeDepth(bounded, GUMBO_TAG_TABLE), 0);
}

}  // namespace
}  // namespace kivo
