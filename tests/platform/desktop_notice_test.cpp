// The body a notification service gets: cut between characters, then escaped for a service that reads
// markup, so that a subject shows as its own text.

#include "platform/desktop_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo {
namespace {

TEST(DesktopNotice, TheBodyIsCutThenEscapedForAServiceThatReadsMarkup) {
    const std::string x254(254, 'x');
    struct {
        std::string text, markup, plain;
    } cases[] = {
        {"Quarterly figures", "Quarterly figures", "Quarterly figures"},
        {"R&D budget <3", "R&amp;D budget &lt;3", "R&D budget <3"},
        {"Invoice <b>PAID</b> &amp; closed", "Invoice &lt;b&gt;PAID&lt;/b&gt; &amp;amp; closed",
         "Invoice <b>PAID</b> &amp; closed"},
        {"<a href=\"https://pay.example/\">Pay</a> <img src=\"file:///etc/passwd\">",
         "&lt;a href=\"https://pay.example/\"&gt;Pay&lt;/a&gt; &lt;img src=\"file:///etc/passwd\"&gt;",
         "<a href=\"https://pay.example/\">Pay</a> <img src=\"file:///etc/passwd\">"},
        // 255 characters are kept: the cut falls after the "&", never inside its escape.
        {x254 + "&<b>", x254 + "&amp;", x254 + "&"},
        {x254 + "\xC3\xA9\xC3\xA9", x254 + "\xC3\xA9", x254 + "\xC3\xA9"},
        {"two\nlines", "two\nlines", "two\nlines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(noticeBody(c.text, true), c.markup);
        EXPECT_EQ(noticeBody(c.text, false), c.plain);
    }
}

}  // namespace
}  // namespace kivo
