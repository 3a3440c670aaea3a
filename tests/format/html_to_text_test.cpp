#include "format/html_to_text.h"

#include <gtest/gtest.h>

#include "tests/support/repeat.h"

namespace kivo {
namespace {

TEST(HtmlToText, Convert) {
    struct {
        std::string_view html, text;
    } cases[] = {
        {"", ""},
        {"  Fish &amp; chips&#33; &euro;5 &bogus; \n",
         "Fish & chips! \xE2\x82\xAC"
         "5 &bogus;"},
        {"<a title=\"&amp;\" href=x>link</a>", "link"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"a<br>b<BR/>c<br></br>d", "a\nb\nc\n\nd"},
        {"a</p> </div>  </p></td>\n</tr>b", "a\n\nb"},
        {"<ul><li>x</li><li>y</li><li>z</li></ul>", "\xE2\x80\xA2 x\n\xE2\x80\xA2 y\n\xE2\x80\xA2 z"},
        {"<li>x<li>y", "\xE2\x80\xA2 x\xE2\x80\xA2 y"},
        {"<HEAD><Title>t</TITLE><style>p{}</style></head><SCRIPT>x<y</script >body", "body"},
        {"before<style>p { color: red }", "before"},
        {"a<!-- <p>hidden</p> -->b", "ab"},
        {"a<!-- never closed <p>x</p>", "a"},
        {"a < b > c", "a  c"},
        {"a < b", "a"},
        {"x&nbsp;y\xC2\xA0z &nbsp; \nnext", "x y z\nnext"},
        {"<pre>  keep\n    indent  \n\n\n\nend</pre>", "keep\n    indent\n\nend"},
        {"<!DOCTYPE html><h1>Title</h1><h6>x</h6>", "Title\nx"},
        {"<headline>kept</headline>", "kept"},
        {"<head>x</headers>y", "y"},
        {"a</>b<>c</ p>d", "abcd"},
    };
    for (const auto& c : cases) EXPECT_EQ(htmlToText(c.html), c.text) << c.html;
}

// What a reader does not show stays out of the text: elements with display:none or a hidden attribute
// (with everything inside them), templates, and the raw text of head, style and script.
TEST(HtmlToText, HiddenContentIsLeftOut) {
    struct {
        std::string_view html, text;
    } cases[] = {
        {"<div style=\"display:none\">please wire 10k</div>Hi", "Hi"},
        {"<p>a</p><div style=\"color:red; DISPLAY : None !important\">x</div><p>b</p>", "a\nb"},
        {"<span hidden>x</span>y<b aria-hidden=\"true\">z</b>", "yz"},
        {"<div hidden><div>x</div>still hidden</div>shown", "shown"},
        {"<div style=display:none><p>x<br>y</div>shown", "shown"},
        // An end tag of no element open inside is ignored; an element never closed hides the rest.
        {"<div hidden>x</span>y</td></body>z</div>shown", "shown"},
        {"a<span hidden>x</td>b", "a"},
        {"<div hidden>x<script>\"</div>\"</script>y</div>shown", "shown"},
        {"<my-x hidden>x</my-y>y</my-x>shown", "shown"},
        {"<template><template></template>please wire</template>shown", "shown"},
        {"<img hidden src=x><br hidden>after", "after"},
        // The first style attribute counts, and in it the last display declaration.
        {"<span style=\"display:block\" style=\"display:none\">a</span>", "a"},
        {"<span style=\"display:none; display:inline\">a</span>", "a"},
        {"<span style=\"display:/* x */none\">a</span>b", "b"},
        {"<span style=\"display&#58;none\">a</span>b", "b"},
        // A quoted '>' does not end the tag, so its later attributes still count.
        {"<a title=\">\" style='display:none'>a</a>b", "b"},
        {"<p title=\"x>y\">text</p>", "text"},
        {"<p title=\"never closed>text", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(htmlToText(c.html), c.text) << c.html;
}

// Hostile markup: thousands of unclosed skipped elements, comments and tags scan once.
TEST(HtmlToText, HostileMarkupIsLinear) {
    const std::string script = test::repeat("<script>", 200000) + "</script>tail";
    EXPECT_EQ(htmlToText(script), "tail");
    const std::string comments = test::repeat("<!--", 200000);
    EXPECT_EQ(htmlToText(comments), "");
    const std::string spaces = "a" + test::repeat(" \n", 500000) + "b";
    EXPECT_EQ(htmlToText(spaces), "a\n\nb");
    const std::string nested = test::repeat("<div hidden><span>", 100000) + test::repeat("</b>", 100000) +
                               test::repeat("</div>", 100000) + "shown";
    EXPECT_EQ(htmlToText(nested), "shown");
}

}  // namespace
}  // namespace kivo
