#include "format/mime_part.h"

#include <gtest/gtest.h>

#include "tests/support/mime_samples.h"

#include "tests/support/repeat.h"

namespace kivo {
namespace {

// The tree's shape: "type[path](children)".
std::string shape(const MimePart& part) {
    std::string out = part.contentType + "[" + part.path + "]";
    if (part.parts.empty()) return out;
    out += "(";
    for (size_t i = 0; i < part.parts.size(); ++i) out += (i ? "," : "") + shape(part.parts[i]);
    return out + ")";
}

TEST(MimePart, HeadersUnfoldAndGatherByName) {
    const std::string raw = test::crlf(
        "Received: from a\n"
        "Subject: one\n\t  two\n   three\n"
        "RECEIVED:  from b  \n"
        "X-Cr: left\rright\n"
        ": nameless\n"
        "\n"
        "body");
    MimePart part = parseMime(raw);
    EXPECT_EQ(part.header("subject"), "one two three");
    EXPECT_EQ(part.headers.at("received"), (std::vector<std::string>{"from a", "from b"}));
    EXPECT_EQ(part.header("Received"), "from a");
    EXPECT_EQ(part.header("x-cr"), "left right");
    EXPECT_EQ(part.header("missing"), "");
    EXPECT_EQ(part.headers.size(), 3u);
    EXPECT_EQ(part.body, "body");
    EXPECT_EQ(part.contentType, "text/plain");
}

TEST(MimePart, HeaderBlockEnds) {
    struct {
        std::string_view raw;
        std::string_view subject, body;
    } cases[] = {
        {"Subject: a\r\n\r\nbody\r\n", "a", "body\r\n"},
        {"Subject: a\n\nbody\r\n\r\nmore", "a", "body\r\n\r\nmore"},  // the earlier LF LF wins
        {"Subject: a\r\nX: b\r\n", "a", ""},                          // no blank line: all headers
        {"\r\nSubject: a", "", "Subject: a"},
        {"\nSubject: a", "", "Subject: a"},
        {"", "", ""},
        {"Subject: a\n\r\nbody", "a", "body"},
        // The first line that is no header line (no ':', no fold, no "From ") ends the block and begins the
        // body, as Python's email package reads it.
        {"Subject: a\r\nno colon here\r\nX: b\r\n\r\nbody", "a", "no colon here\r\nX: b\r\n\r\nbody"},
        {"Subject: a\nbody\n", "a", "body\n"},
        {"just text\nSubject: a", "", "just text\nSubject: a"},
        {"From a@b Tue\nSubject: a\n\tfolded\n: nameless\n\nbody", "a folded", "body"},
    };
    for (const auto& c : cases) {
        MimePart part = parseMime(c.raw);
        EXPECT_EQ(part.header("subject"), c.subject) << c.raw;
        EXPECT_EQ(part.body, c.body) << c.raw;
    }
}

TEST(MimePart, Params) {
    struct {
        std::string_view value;
        std::string_view main;
        MimeParams params;
    } cases[] = {
        {"Text/HTML; Charset=\"UTF-8\"", "text/html", {{"charset", "UTF-8"}}},
        {"; charset=koi8-r", "", {{"charset", "koi8-r"}}},
        {"text/plain; name=\"a\\\";b\"; x", "text/plain", {{"name", "a\";b"}}},
        {"a/b; n=\"\"; m=\"x\\\\y\"", "a/b", {{"n", ""}, {"m", "x\\y"}}},
        {"a/b; n=1; N=2", "a/b", {{"n", "2"}}},
        // The example of RFC 2231, in order and reversed.
        {"application/x-stuff; title*0*=us-ascii'en'This%20is%20even%20more%20; "
         "title*1*=%2A%2A%2Afun%2A%2A%2A%20; title*2=\"isn't it!\"",
         "application/x-stuff",
         {{"title", "This is even more ***fun*** isn't it!"}}},
        {"a/b; title*2=\"isn't it!\"; title*1*=%2A%2A%2Afun%2A%2A%2A%20; "
         "title*0*=us-ascii'en'This%20is%20even%20more%20",
         "a/b",
         {{"title", "This is even more ***fun*** isn't it!"}}},
        {"attachment; filename=plain.txt; filename*=UTF-8''%C3%A9t%C3%A9.txt",
         "attachment",
         {{"filename", "\xC3\xA9t\xC3\xA9.txt"}}},
        {"attachment; filename*=UTF-8''%C3%A9t%C3%A9.txt; filename=plain.txt",
         "attachment",
         {{"filename", "\xC3\xA9t\xC3\xA9.txt"}}},
        {"attachment; filename*=iso-8859-1'de'gr%FC%DFe.txt",
         "attachment",
         {{"filename",
           "gr\xC3\xBC\xC3\x9F"
           "e.txt"}}},
        {"attachment; filename*0*=''%E9; filename*1=t", "attachment", {{"filename", "\xE9t"}}},
        {"a/b; name*x=v; name*99999999999999999999=w",
         "a/b",
         {{"name*x", "v"}, {"name*99999999999999999999", "w"}}},
        // A section number beyond 2^31 - 1 names no section, so it never wraps onto a low one.
        {"attachment; filename=\"report.pdf\"; filename*4294967296=\".desktop\"",
         "attachment",
         {{"filename", "report.pdf"}, {"filename*4294967296", ".desktop"}}},
        {"attachment; filename*0=rep; filename*2147483648*=%2Edesktop; filename*1=ort",
         "attachment",
         {{"filename", "report"}, {"filename*2147483648*", "%2Edesktop"}}},
        {"a/b; n*0=a; n*2147483647=z; n*00=b", "a/b", {{"n", "bz"}}},
        {"a/b; *=v", "a/b", {{"*", "v"}}},
    };
    for (const auto& c : cases) {
        std::string main;
        MimeParams params;
        parseParams(c.value, main, params);
        EXPECT_EQ(main, c.main) << c.value;
        EXPECT_EQ(params, c.params) << c.value;
    }
}

TEST(MimePart, MultipartSplitting) {
    struct {
        std::string raw;
        std::string shape;
        std::vector<std::string_view> bodies;  // of the leaves, in order
    } cases[] = {
        // A delimiter on the first line, padding after it, and an epilogue after the closing one.
        {"Content-Type: multipart/mixed; boundary=b\n\n--b  \nX: "
         "1\n\none\n--b\n\ntwo\n--b--\nepilogue\n--b\n\nno",
         "multipart/mixed[](text/plain[1],text/plain[2])",
         {"one", "two"}},
        {test::crlf(
             "Content-Type: multipart/mixed; boundary=\"b\"\n\npreamble\n--b\n\none\n\n--b\n\ntwo\n--b--\n"),
         "multipart/mixed[](text/plain[1],text/plain[2])",
         {"one\r\n", "two"}},
        // No closing delimiter: the last child runs to the end.
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\n\ntwo\nthree\n",
         "multipart/mixed[](text/plain[1],text/plain[2])",
         {"one", "two\nthree\n"}},
        // No boundary or one that never occurs: no children, the body kept whole. An empty boundary makes
        // the body one text part.
        {"Content-Type: multipart/mixed\n\n--b\n\none", "multipart/mixed[]", {"--b\n\none"}},
        {"Content-Type: multipart/mixed; boundary=\"\"\n\n--\n\none", "text/plain[]", {"--\n\none"}},
        {"Content-Type: multipart/mixed; boundary=zz\n\n--b\n\none", "multipart/mixed[]", {"--b\n\none"}},
        // A delimiter line holds nothing but white space after the boundary (and its "--"): lines that
        // merely begin with one are text.
        {"Content-Type: multipart/mixed; boundary=b\n\n--bx\n\nno\n--b "
         "\t\n\none\n--b-\n--b--x\n--b\n\ntwo\n--b-- \t\n",
         "multipart/mixed[](text/plain[1],text/plain[2])",
         {"one\n--b-\n--b--x", "two"}},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b--\t--\n\nstill one\n",
         "multipart/mixed[](text/plain[1])",
         {"one\n--b--\t--\n\nstill one\n"}},
        // In a digest a part without a type is a message; the parts of a multipart inside it are text.
        {"Content-Type: multipart/digest; boundary=d\n\n--d\n\nFrom: a@b\n\nx\n--d\nContent-Type: ; "
         "a=b\n\ny\n"
         "--d\nContent-Type: multipart/mixed; boundary=m\n\n--m\n\nz\n--m--\n--d--",
         "multipart/digest[](message/rfc822[1],message/rfc822[2],multipart/mixed[3](text/plain[3.1]))",
         {"From: a@b\n\nx", "y", "z"}},
        // A delimiter line without a line break after it yields no child.
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b",
         "multipart/mixed[](text/plain[1])",
         {"one"}},
        {"Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: multipart/alternative; "
         "boundary=c\n\n"
         "--c\n\nplain\n--c\nContent-Type: text/html\n\n<b>html</b>\n--c--\n--b\nContent-Type: "
         "image/png\n\npng\n--b--",
         "multipart/mixed[](multipart/alternative[1](text/plain[1.1],text/html[1.2]),image/png[2])",
         {"plain", "<b>html</b>", "png"}},
    };
    for (const auto& c : cases) {
        MimePart root = parseMime(c.raw);
        EXPECT_EQ(shape(root), c.shape) << c.raw;
        std::vector<std::string_view> bodies;
        auto walk = [&](auto& self, const MimePart& part) -> void {
            if (part.parts.empty()) bodies.push_back(part.body);
            for (const MimePart& child : part.parts) self(self, child);
        };
        walk(walk, root);
        EXPECT_EQ(bodies, c.bodies) << c.raw;
    }
}

// Content-Type values that lack what their type needs, as Python's email package reads them.
TEST(MimePart, IncompleteTypes) {
    struct {
        std::string_view raw;
        std::string_view shape, charset;
    } cases[] = {
        {"Content-Type: Text; charset=koi8-r\n\nbody", "text/plain[]", "koi8-r"},
        {"Content-Type: text/\n\nbody", "text/[]", ""},
        {"Content-Type: image\n\nbody", "image[]", ""},
        {"Content-Type: multipart/alternative; boundary=\"\"; charset=utf-8\n\nbody", "text/plain[]",
         "utf-8"},
    };
    for (const auto& c : cases) {
        MimePart part = parseMime(c.raw);
        EXPECT_EQ(shape(part), c.shape) << c.raw;
        EXPECT_EQ(part.params["charset"], c.charset) << c.raw;
    }
}

// Nesting stops at parts whose path holds 40 dots; those keep their bodies. Every part's body is a view
// into the one message.
TEST(MimePart, NestingIsBoundedAndSharesTheMessage) {
    const std::string raw = test::nestedMessage(45, "\nleaf");
    MimePart root = parseMime(raw);
    const MimePart* part = &root;
    int depth = 0;
    while (!part->parts.empty()) {
        EXPECT_GE(part->body.data(), raw.data());
        EXPECT_LE(part->body.data() + part->body.size(), raw.data() + raw.size());
        part = &part->parts.front();
        ++depth;
    }
    EXPECT_EQ(depth, 41);
    EXPECT_EQ(std::count(part->path.begin(), part->path.end(), '.'), 40);
    EXPECT_EQ(part->contentType, "multipart/mixed");
    EXPECT_NE(part->body.find("--b41x"), std::string_view::npos);
    EXPECT_EQ(root.find(part->path), part);
}

TEST(MimePart, Find) {
    MimePart root = parseMime(
        "Content-Type: multipart/mixed; boundary=b\n\n--b\n\none\n--b\nContent-Type: multipart/related; "
        "boundary=c\n\n"
        "--c\n\ntwo-one\n--c--\n--b--");
    ASSERT_NE(root.find("2.1"), nullptr);
    EXPECT_EQ(root.find("2.1")->body, "two-one");
    EXPECT_EQ(root.find(""), &root);
    EXPECT_EQ(root.find("1")->body, "one");
    EXPECT_EQ(root.find("3"), nullptr);
    EXPECT_EQ(root.find("2.2"), nullptr);
    EXPECT_EQ(root.find("1.1"), nullptr);
    EXPECT_EQ(root.find("21"), nullptr);
}

TEST(MimePart, DecodedBodyAndText) {
    struct {
        std::string raw;
        std::string_view body, text;
    } cases[] = {
        {"Content-Transfer-Encoding:  BASE64 \n\nY2Fm\nw6k=", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"Content-Transfer-Encoding: quoted-printable\n\ncaf=E9=\n_x=", "caf\xE9_x=", "caf\xC3\xA9_x="},
        {"Content-Transfer-Encoding: x-uuencode\n\nbegin 644", "begin 644", "begin 644"},
        {"\ncaf\xE9", "caf\xE9", "caf\xC3\xA9"},          // no charset: Windows-1252 when not UTF-8
        {"\ncaf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},  // and UTF-8 when it is
        {"Content-Type: text/plain; charset=koi8-r\n\n\xF0\xD2\xC9\xD7\xC5\xD4", "\xF0\xD2\xC9\xD7\xC5\xD4",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"Content-Type: text/plain; charset=x-nonsense\n\ncaf\xE9", "caf\xE9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        MimePart part = parseMime(c.raw);
        EXPECT_EQ(part.decodedBody(), c.body) << c.raw;
        EXPECT_EQ(part.decodedText(), c.text) << c.raw;
    }
}

TEST(MimePart, FilenameAndContentId) {
    struct {
        std::string_view headers;
        std::string_view filename;
    } cases[] = {
        {"Content-Disposition: attachment; filename=a.txt\nContent-Type: text/plain; name=b.txt\n", "a.txt"},
        {"Content-Disposition: attachment; filename=\"\"\nContent-Type: text/plain; name=b.txt\n", "b.txt"},
        {"Content-Type: text/plain; name=\"=?utf-8?B?w6l0w6kucGRm?=\"\n", "\xC3\xA9t\xC3\xA9.pdf"},
        {"Content-Disposition: attachment\n", ""},
        {"Content-Type: text/plain; name=\"\"\n", ""},
    };
    for (const auto& c : cases) {
        const std::string raw = std::string(c.headers) + "\n";
        EXPECT_EQ(parseMime(raw).filename(), c.filename) << raw;
    }
    EXPECT_EQ(parseMime("Content-ID:  <pic@x> \n\n").contentId(), "pic@x");
}

// Hostile shapes stay linear: a boundary never closed, a huge header line, a long boundary made of one
// byte against a body of the same byte, and ten thousand parts.
TEST(MimePart, HostileShapesParse) {
    const std::string filler = test::repeat("a", 1 << 20);
    const std::string open = "Content-Type: multipart/mixed; boundary=b\n\n--b\n\n" + filler;
    MimePart unclosed = parseMime(open);
    ASSERT_EQ(unclosed.parts.size(), 1u);
    EXPECT_EQ(unclosed.parts[0].body.size(), filler.size());

    const std::string longLine = "Subject: " + filler + "\n\nbody";
    EXPECT_EQ(parseMime(longLine).header("subject").size(), filler.size());

    const std::string sameByte = "Content-Type: multipart/mixed; boundary=" + test::repeat("-", 4000) +
                                 "\n\n" + test::repeat("-", 1 << 21);
    EXPECT_LE(parseMime(sameByte).parts.size(), 1u);

    std::string many = "Content-Type: multipart/mixed; boundary=b\n\n";
    for (int i = 0; i < 10000; ++i) many += "--b\nContent-Type: image/png\n\nx\n";
    EXPECT_EQ(parseMime(many).parts.size(), 10000u);
}

}  // namespace
}  // namespace kivo
