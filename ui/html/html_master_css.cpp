/*
 * Supplies the view's built-in style sheet as text, in two layers: browser-like defaults, then the
 * program's own look. One function hands out the second layer alone, the other both joined in that
 * order. Order carries meaning throughout, because among rules of equal specificity the later one
 * wins. A table with border="0" matches both `table[border] td` and `table[border="0"] td`, and
 * its cells lose their border only because the second stands below the first. Likewise `select` is
 * hidden together with its options and then shown again by the next rule, which leaves just the
 * options hidden.
 */
#include "ui/html/html_master_css.h"

namespace kivo {

namespace {

// The user-agent defaults: what a browser gives every element before the page's own styles. Tables that
// mail lays out with attributes (cellpadding, border, align) get rules here, because the layout engine
// reads only a few presentational attributes itself. Its attribute selectors ignore letter case, so a list's
// type "A" cannot be told from "a": both give the lower-case style.
constexpr const char* kUserAgentCss = R"css(
html { display: block; position: relative; }
head, meta, title, link, style, script, base, template, noscript, datalist, param { display: none; }
body { display: block; margin: 8px; }
p { display: block; margin-top: 1em; margin-bottom: 1em; }
b, strong { display: inline; font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
address { display: block; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
big { font-size: larger; }
small { font-size: smaller; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
center { text-align: center; display: block; }
a:link { text-decoration: underline; color: #00f; cursor: pointer; }
h1, h2, h3, h4, h5, h6, div { display: block; }
h1 { font-weight: bold; margin-top: 0.67em; margin-bottom: 0.67em; font-size: 2em; }
h2 { font-weight: bold; margin-top: 0.83em; margin-bottom: 0.83em; font-size: 1.5em; }
h3 { font-weight: bold; margin-top: 1em; margin-bottom: 1em; font-size: 1.17em; }
h4 { font-weight: bold; margin-top: 1.33em; margin-bottom: 1.33em; }
h5 { font-weight: bold; margin-top: 1.67em; margin-bottom: 1.67em; font-size: .83em; }
h6 { font-weight: bold; margin-top: 2.33em; margin-bottom: 2.33em; font-size: .67em; }
br { display: block; }
br[clear="all"], br[clear="both"] { clear: both; }
br[clear="left"] { clear: left; }
br[clear="right"] { clear: right; }
span { display: inline; }
img { display: inline-block; }
img[align="right"] { float: right; }
img[align="left"] { float: left; }
hr { display: block; margin-top: 0.5em; margin-bottom: 0.5em; margin-left: auto; margin-right: auto;
     border-style: inset; border-width: 1px; }
article, aside, details, figcaption, figure, footer, header, hgroup, main, menu, nav, section, summary,
fieldset, form, legend, dl, dir, blockquote { display: block; }
dd { display: block; margin-left: 40px; }
dl, blockquote, figure { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
pre, xmp, plaintext, listing { display: block; white-space: pre; margin-top: 1em; margin-bottom: 1em; }
pre, xmp, plaintext, listing, code, kbd, samp, tt { font-family: monospace; }
font { display: inline; }
ul, menu, dir { display: block; list-style-type: disc; margin-top: 1em; margin-bottom: 1em;
                padding-left: 40px; }
ol { display: block; list-style-type: decimal; margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
li { display: list-item; }
ol[type="a"], li[type="a"] { list-style-type: lower-alpha; }
ol[type="i"], li[type="i"] { list-style-type: lower-roman; }
ol[type="1"], li[type="1"] { list-style-type: decimal; }
ul[type="disc"] { list-style-type: disc; }
ul[type="circle"] { list-style-type: circle; }
ul[type="square"] { list-style-type: square; }
ul ul, ol ul { list-style-type: circle; }
ol ol ul, ol ul ul, ul ol ul, ul ul ul { list-style-type: square; }
ul ul, ul ol, ol ol, ol ul { margin-top: 0; margin-bottom: 0; }
table { display: table; border-collapse: separate; border-spacing: 2px; border-color: gray; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
table[border] { border-style: outset; }
table[border] td, table[border] th { border-style: inset; border-width: 1px; }
table[border="0"], table[border="0"] td, table[border="0"] th { border-style: none; }
table[align="center"], center > table { margin-left: auto; margin-right: auto; }
table[align="right"] { float: right; }
table[align="left"] { float: left; }
table[cellpadding="0"] td, table[cellpadding="0"] th { padding: 0; }
table[cellpadding="1"] td, table[cellpadding="1"] th { padding: 1px; }
table[cellpadding="2"] td, table[cellpadding="2"] th { padding: 2px; }
table[cellpadding="3"] td, table[cellpadding="3"] th { padding: 3px; }
table[cellpadding="4"] td, table[cellpadding="4"] th { padding: 4px; }
table[cellpadding="5"] td, table[cellpadding="5"] th { padding: 5px; }
table[cellpadding="6"] td, table[cellpadding="6"] th { padding: 6px; }
table[cellpadding="8"] td, table[cellpadding="8"] th { padding: 8px; }
table[cellpadding="10"] td, table[cellpadding="10"] th { padding: 10px; }
table[cellpadding="12"] td, table[cellpadding="12"] th { padding: 12px; }
table[cellpadding="15"] td, table[cellpadding="15"] th { padding: 15px; }
table[cellpadding="20"] td, table[cellpadding="20"] th { padding: 20px; }
table[cellspacing="0"] { border-spacing: 0; }
td[align="center"], th[align="center"], tr[align="center"], div[align="center"], p[align="center"]
  { text-align: center; }
td[align="right"], th[align="right"], tr[align="right"], div[align="right"], p[align="right"]
  { text-align: right; }
td[align="left"], th[align="left"], tr[align="left"], div[align="left"], p[align="left"] { text-align: left; }
td[valign="top"], tr[valign="top"] td { vertical-align: top; }
td[valign="bottom"], tr[valign="bottom"] td { vertical-align: bottom; }
td[valign="middle"], tr[valign="middle"] td { vertical-align: middle; }
td[nowrap], th[nowrap] { white-space: nowrap; }
input, textarea, select, button { display: inline-block; }
button { text-align: center; }
textarea { white-space: pre-wrap; }
select, option, optgroup { display: none; }
select { display: inline-block; }
[dir="rtl"] { text-align: right; }
)css";

// The program's own rules after the defaults.
constexpr const char* kProgramCss =
    " html { background: transparent; } body { margin: 0; color: #1f1f1f; } img { max-width: 100%; height: "
    "auto; } a, a:link, a:visited { color: #1a5fd0; } pre { white-space: pre-wrap; } blockquote { margin: 0 "
    "0 0 .6em; padding-left: .8em; border-left: 3px solid #d0d0d0; }";

}  // namespace

// Returns a fresh string on each call, without the defaults, so properties these rules leave out
// must come from elsewhere. The literal is joined from adjacent pieces, and the space ending a
// piece matters: the blockquote margin is split after its first 0 and would otherwise read "00 0
// .6em", three values instead of four. Laid over the defaults, that rule removes the 1em above and
// below and the 40px at the right. At a 16px font the quoted text then starts 9.6 + 3 + 12.8 =
// 25.4px from the left instead of 40px.
std::string htmlProgramCss() {
    return kProgramCss;
}

// Joined once, on the first call; the language makes that initialisation happen once even with
// several threads. The string is never deleted, so the reference stays valid until the process
// ends, even for destructors of other static objects. The program's rules must come second: `body`
// then gets margin 0 instead of 8px, while its `display: block` survives because the later rule
// does not mention it. `a:link` is repeated there because a plain `a` is less specific and could
// not replace the default #00f; the underline and the pointer cursor remain from the defaults.
const std::string& htmlMasterCss() {
    static const std::string* css = new std::string(std::string(kUserAgentCss) + kProgramCss);
    return *css;
}

}  // namespace kivo
