// The texts the notes view reads out of a note, and the mail reference it writes.

#include <gtest/gtest.h>

#include "ui/wide_text.h"
#include "views/notes/mail_ref.h"
#include "views/notes/note_text.h"

namespace kivo {
namespace {

Note note(std::string title, std::string body, std::string mail = {}) {
    Note n;
    n.title = std::move(title);
    n.body = std::move(body);
    n.mail = std::move(mail);
    return n;
}

TEST(NoteText, DisplayTitle) {
    struct Case {
        std::string title, body;
        std::u16string shown;
    } cases[] = {
        {"  Groceries \r\n", "milk", u"Groceries"},
        {std::string(300, 'T'), "", std::u16string(300, u'T')},  // a title is never cut
        {"", "  one\ttwo\n\nthree four five six seven eight nine", u"one two three four five six seven"},
        {" \t", "\n\nhello   world\n", u"hello world"},
        {"", "", u"New note"},
        {"\r\n", " \t\n", u"New note"},
        {"", std::string(70, 'a'), std::u16string(60, u'a') + u"\u2026"},
        // The cut at 60 units would split a surrogate pair: the pair goes whole.
        {"", std::string(59, 'a') + "\xF0\x9F\x98\x80" + "b", std::u16string(59, u'a') + u"\u2026"},
        {"", std::string(58, 'a') + "\xF0\x9F\x98\x80" + "b", std::u16string(58, u'a') + u"\U0001F600\u2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteDisplayTitle(note(c.title, c.body)), c.shown) << c.title << "|" << c.body;
}

TEST(NoteText, PreviewSearchAndClipboard) {
    // With a blank title the preview starts with the body's second line.
    EXPECT_EQ(notePreview(note("", "first line\nsecond\t\tline\r\n  third")), "second line third");
    EXPECT_EQ(notePreview(note("", "only one line")), "");
    EXPECT_EQ(notePreview(note("T", "  a\n b ")), "a b");
    // About 160 bytes, never cutting a character.
    std::string long_;
    for (int i = 0; i < 100; ++i) long_ += "\xC3\xA9";
    const std::string preview = notePreview(note("T", long_));
    EXPECT_EQ(preview.size(), 162u);
    EXPECT_EQ(notePreview(note("T", std::string(500, 'x'))).size(), 161u);

    EXPECT_TRUE(isEmptyDraft(note(" ", "\r\n\t")));
    EXPECT_FALSE(isEmptyDraft(note("", "", "{}")));
    Note stored = note("", "");
    stored.id = 4;
    EXPECT_FALSE(isEmptyDraft(stored));

    const Note linked =
        note("Plans", "Body text", R"({"from":"Dana <dana@example.test>","subject":"Q3 Budget"})");
    struct Case {
        std::u16string search;
        bool found;
    } cases[] = {{u"", true},
                 {u"  plans ", true},
                 {u"BUDGET", true},
                 {u"dana@EXAMPLE", true},
                 {u"body TEXT", true},
                 {u"missing", false},
                 {u"t", true},
                 {u"xt", true},
                 {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}};
    for (const Case& c : cases) EXPECT_EQ(NoteSearch(c.search).matches(linked), c.found) << toUtf8(c.search);
    // Only ASCII letters fold.
    EXPECT_FALSE(NoteSearch(u"\u00e9T\u00e9").matches(note("\xC3\x89t\xC3\xA9", "")));
    EXPECT_TRUE(NoteSearch(u"\u00c9T\u00e9").matches(note("\xC3\x89t\xC3\xA9", "")));
    // The three parts are searched as one text joined by line breaks.
    EXPECT_TRUE(NoteSearch(u"a\nb").matches(note("a", "b")));
    // Skipping never steps over a match: every piece of a word in a long text is found.
    const std::string text = std::string(50, 'x') + "abcab" + std::string(50, 'y');
    for (size_t from = 0; from < 5; ++from)
        for (size_t len = 1; from + len <= 5; ++len)
            EXPECT_TRUE(NoteSearch(toWide(std::string("abcab").substr(from, len))).matches(note("", text)));
    // A word at every place of texts around the sixteen-byte steps, in either case, is found; one whose
    // first and last letters fit everywhere but whose middle never does is not.
    for (size_t length = 5; length <= 70; ++length) {
        for (size_t at = 0; at + 5 <= length; ++at) {
            std::string t(length, 'k');
            t.replace(at, 5, at % 2 ? "MaRsH" : "marsh");
            EXPECT_TRUE(NoteSearch(u"Marsh").matches(note("", t))) << length << " " << at;
            EXPECT_TRUE(NoteSearch(u"ars").matches(note("", t))) << length << " " << at;
            EXPECT_FALSE(NoteSearch(u"mkkkh").matches(note("", t))) << length << " " << at;
        }
        EXPECT_FALSE(NoteSearch(u"mk").matches(note("", std::string(length, 'k') + "m")));
    }

    EXPECT_EQ(noteClipboardText(note("Title", "line")), "Title\n\nline");
    EXPECT_EQ(noteClipboardText(note(" \n", "only body")), "only body");
}

TEST(NoteText, TitleFromEditor) {
    EXPECT_EQ(noteTitleFromEditor(u"two\nlines"), "two lines");
    EXPECT_EQ(noteTitleFromEditor(std::u16string(1000, u'x')), std::string(900, 'x'));
    // 899 bytes and a two-byte character: the character does not fit and goes whole.
    EXPECT_EQ(noteTitleFromEditor(std::u16string(899, u'x') + u"\u00e9"), std::string(899, 'x'));
}

TEST(MailRef, WritesInKeyOrderAndReadsLeniently) {
    MailRef ref;
    ref.acct = 7;
    ref.pc = 123456;
    ref.folder = "INBOX";
    ref.uid = 42;
    ref.uv = 99;
    ref.msgid = "<a@b>";
    ref.subject = "Hi";
    ref.from = "Dana <dana@example.test>";
    ref.date = 1700000000;
    const std::string json = mailRefJson(ref);
    EXPECT_EQ(
        json,
        R"({"acct":7,"date":1700000000,"folder":"INBOX","from":"Dana <dana@example.test>","msgid":"<a@b>",)"
        R"("pc":123456,"subject":"Hi","uid":42,"uv":99})");
    ref.pc = 0;
    EXPECT_EQ(mailRefJson(ref).find("\"pc\""), std::string::npos);
    const auto back = parseMailRef(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pc, 123456);
    EXPECT_EQ(back->uid, 42u);
    EXPECT_EQ(back->from, "Dana <dana@example.test>");
    EXPECT_FALSE(parseMailRef(""));
    EXPECT_FALSE(parseMailRef("{not json"));
    EXPECT_FALSE(parseMailRef("[1]"));
    const auto sparse = parseMailRef(R"({"folder":"X"})");
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->acct, 0);
    EXPECT_EQ(sparse->uid, 0u);
    EXPECT_EQ(sparse->subject, "");

    EXPECT_EQ(mailRefSender({}), "");
    EXPECT_EQ(mailRefSender({{"", "bare@example.test"}}), "bare@example.test");
    EXPECT_EQ(mailRefSender({{"Dana Scully", "dana@example.test"}, {"X", "x@y"}}),
              "Dana Scully <dana@example.test>");
}

}  // namespace
}  // namespace kivo
