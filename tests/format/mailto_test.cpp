/*
 * Checks how parseMailto splits a link into recipients, subject and body, with or without the
 * "mailto:" prefix. The first test compares the fields of links that parse; the second expects an
 * error when a line break or NUL would end up in an address or the subject.
 */
#include "format/mailto.h"

#include <gtest/gtest.h>

#include "tests/support/error_text.h"

namespace kivo {
namespace {

// Repeated to and cc values are joined with ", ", even when one is empty ("a@x, "), while the last
// subject replaces earlier ones. A plus sign stays a plus, and a cut-off escape such as "%4" stays
// literal. Field names ignore case but are not percent-decoded, so "sub%6Aect" is no subject.
TEST(Mailto, Fields) {
    struct {
        std::string_view link;
        MailtoLink expected;
    } cases[] = {
        {"mailto:ann@x.org", {"ann@x.org", "", "", "", ""}},
        {"  MAILTO:ann@x.org \r\n", {"ann@x.org", "", "", "", ""}},
        {"ann@x.org?subject=hi", {"ann@x.org", "", "", "hi", ""}},
        {"mailto:%41nn+1@x.org?subject=a+b%20c%4&body=50%", {"Ann+1@x.org", "", "", "a+b c%4", "50%"}},
        {"mailto:a@x?to=b@x&TO=c@x&cc=d@x&Cc=e@x&bcc=f@x", {"a@x, b@x, c@x", "d@x, e@x", "f@x", "", ""}},
        {"mailto:?to=b@x", {"b@x", "", "", "", ""}},
        {"mailto:a@x?to=&cc", {"a@x, ", "", "", "", ""}},
        {"mailto:a@x?subject=one&Subject=two&SUBJECT=three", {"a@x", "", "", "three", ""}},
        {"mailto:a@x?body=line%0D%0Anext%0Dlast%0A", {"a@x", "", "", "", "line\nnext\nlast\n"}},
        {"mailto:a@x?", {"a@x", "", "", "", ""}},
        {"mailto:a@x?x-header=1&=2&&in-reply-to=%3Cid%3E", {"a@x", "", "", "", ""}},
        {"mailto:a@x?subject=a=b=c", {"a@x", "", "", "a=b=c", ""}},
        {"mailto:a@x?sub%6Aect=no", {"a@x", "", "", "", ""}},
        {"mailto:caf%C3%A9@x.org?subject=%E9t%E9", {"caf\xC3\xA9@x.org", "", "", "\xC3\xA9t\xC3\xA9", ""}},
        {"", {"", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        MailtoLink got = parseMailto(c.link);
        EXPECT_EQ(got.to, c.expected.to) << c.link;
        EXPECT_EQ(got.cc, c.expected.cc) << c.link;
        EXPECT_EQ(got.bcc, c.expected.bcc) << c.link;
        EXPECT_EQ(got.subject, c.expected.subject) << c.link;
        EXPECT_EQ(got.body, c.expected.body) << c.link;
    }
}

// A link from a message must not write headers of its own into the new message.
TEST(Mailto, HeaderInjectionIsRefused) {
    // The error quotes only the offending value, with one space for each control character: %0D%0A
    // becomes two spaces, a bare %0A one. With a@x?to=b@x%0D%0A... it therefore starts at b@x.
    struct {
        std::string_view link;
        std::string error;
    } cases[] = {
        {"mailto:a@x%0D%0ABcc:%20eve@evil.example", "Invalid address: a@x  Bcc: eve@evil.example"},
        {"mailto:a@x%0ABcc:eve@evil.example", "Invalid address: a@x Bcc:eve@evil.example"},
        {"mailto:a@x?to=b@x%0D%0ABcc:eve@evil.example", "Invalid address: b@x  Bcc:eve@evil.example"},
        {"mailto:a@x?cc=%0D%0A%0D%0Abody", "Invalid address:     body"},
        {"mailto:a@x?bcc=b@x%00c@y", "Invalid address: b@x c@y"},
        {"mailto:a@x?subject=hi%0D%0ABcc:%20eve@evil.example", "Invalid subject: hi  Bcc: eve@evil.example"},
        {"mailto:a@x?subject=hi%0Dthere", "Invalid subject: hi there"},
        {"mailto:a@x\nBcc:eve@evil.example", "Invalid address: a@x Bcc:eve@evil.example"},
    };
    // Raw line breaks inside the link are refused like escaped ones, though the first test accepts
    // them at its end, where they are trimmed.
    for (const auto& c : cases) EXPECT_EQ(test::errorText([&] { parseMailto(c.link); }), c.error) << c.link;
    // Line breaks in the body are the body's own.
    EXPECT_EQ(parseMailto("mailto:a@x?body=Bcc:%20eve%0D%0A").body, "Bcc: eve\n");
}

}  // namespace
}  // namespace kivo
