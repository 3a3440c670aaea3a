// The compose window's text rules as tables: the starting body, the first focus, the title, the signature
// following the sending mailbox, address fields read and completed, the attachment question and the size
// texts of attachment chips.

#include <gtest/gtest.h>

#include "ui/reader/reader_state.h"
#include "windows/compose/compose_text.h"

namespace kivo {
namespace {

// The mode decides where the signature block goes: after the given text in "new", above it in
// "reply" and "forward", nowhere in "draft", whose stored body comes back unchanged. Two line
// feeds separate the parts. A reply or forward starts with them even without a signature, which
// leaves room to write above the quote, so an empty forward is "\n\n" while an empty new message
// is "".
TEST(ComposeText, StartingBodyByModeAndSignature) {
    // The block brings its own "-- " line, so composeBody adds nothing but the line feeds around
    // it.
    const std::string sig = "-- \nAnn Smith";
    struct {
        const char* mode;
        std::string signature;
        std::string body;
        std::string expected;
    } cases[] = {
        {"new", sig, "", "\n\n-- \nAnn Smith"},
        {"new", "", "", ""},
        {"new", sig, "From a link", "From a link\n\n-- \nAnn Smith"},
        {"draft", "", "Kept text\n\n-- \nOld sig", "Kept text\n\n-- \nOld sig"},
        {"reply", sig, "On Mon, Bob wrote:\n> hi", "\n\n-- \nAnn Smith\n\nOn Mon, Bob wrote:\n> hi"},
        {"reply", "", "On Mon, Bob wrote:\n> hi", "\n\nOn Mon, Bob wrote:\n> hi"},
        {"forward", sig, "---------- Forwarded message",
         "\n\n-- \nAnn Smith\n\n---------- Forwarded message"},
        {"forward", "", "", "\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composeBody(c.mode, c.signature, c.body), c.expected) << c.mode << " / " << c.body;
}

// A blank To takes the focus first, then a blank subject, then the body; text of spaces counts as
// blank. A reply skips the subject stop, so it opens in the body even with no subject.
TEST(ComposeText, FirstFocus) {
    using F = ComposeFocus;
    struct {
        // When 1, a blank To no longer holds the focus, but a blank subject beside a filled To
        // still does in "new" and "draft".
        int focusBody;
        const char16_t* to;
        const char16_t* subject;
        const char* mode;
        F expected;
    } cases[] = {
        {1, u"bob@x.test", u"Re: plans", "reply", F::body},
        {1, u"", u"", "new", F::body},  // a link without To: its text is what was given
        {1, u"bob@x.test", u"", "new", F::subject},
        {1, u"bob@x.test", u"", "reply", F::body},
        {1, u"bob@x.test", u"  ", "draft", F::subject},
        {0, u"", u"Fwd: plans", "forward", F::to},
        {0, u" ", u"", "new", F::to},
        {0, u"bob@x.test", u"Hello", "new", F::body},
        {0, u"bob@x.test", u"", "new", F::subject},
        {0, u"bob@x.test", u"", "reply", F::body},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstFocus(c.focusBody, c.to, c.subject, c.mode), c.expected)
            << c.focusBody << " " << c.mode;
}

// Whitespace is cut from the ends of the subject and kept between its words. If nothing is left,
// the mode supplies the title, and a draft shares the one of a new message.
TEST(ComposeText, Heading) {
    EXPECT_EQ(composeHeading(u" \t Plans for May \r\n", "new"), u"Plans for May");
    EXPECT_EQ(composeHeading(u"   ", "new"), u"New message");
    EXPECT_EQ(composeHeading(u"   ", "reply"), u"Reply");
    EXPECT_EQ(composeHeading(u"", "forward"), u"Forward");
    EXPECT_EQ(composeHeading(u"", "draft"), u"New message");
}

// The old block is found by its exact text, so one edited by the user stays and no second
// signature is added. Taking a block out also takes all line feeds above it, but not those below:
// "Hi\n\n\n" plus the block becomes "Hi".
TEST(ComposeText, SignatureFollowsTheSendingMailbox) {
    const std::u16string a = u"-- \nAnn", b = u"-- \nAnn at work\nACME", quote = u"On Mon, Bob wrote:\n> hi";
    struct {
        const char* what;
        // initialBody marks the insertion point when there is no old block: the new one goes above
        // that text if the body still contains it, otherwise at the end.
        std::u16string body, oldBlock, newBlock, initialBody, expected;
    } cases[] = {
        {"replaced where it stands", u"Hi\n\n" + a, a, b, u"", u"Hi\n\n" + b},
        {"replaced in a reply", u"\n\n" + a + u"\n\n" + quote, a, b, quote, u"\n\n" + b + u"\n\n" + quote},
        {"removed with the line feeds above", u"Hi\n\n\n" + a, a, u"", u"", u"Hi"},
        {"removed above a quote", u"\n\n" + a + u"\n\n" + quote, a, u"", quote, u"\n\n" + quote},
        {"edited away: left alone", u"Hi\n\n-- \nA. (edited)", a, b, u"", u"Hi\n\n-- \nA. (edited)"},
        {"placed before the quote", u"\n\n" + quote, u"", a, quote, u"\n\n" + a + u"\n\n" + quote},
        {"quote edited away: appended", u"Hello", u"", a, quote, u"Hello\n\n" + a},
        {"no quote: appended", u"", u"", a, u"", u"\n\n" + a},
        {"neither has one", u"Hi", u"", u"", u"", u"Hi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(switchSignature(c.body, c.oldBlock, c.newBlock, c.initialBody), c.expected) << c.what;
    // There and back again.
    std::u16string reply = u"\n\n" + a + u"\n\n" + quote;
    // Removal leaves "\n\n" and the quote, and insertion puts the block and its own "\n\n" between
    // them. Unless the two steps mirror each other, line feeds would pile up or vanish with each
    // change of sender.
    EXPECT_EQ(switchSignature(switchSignature(reply, a, u"", quote), u"", a, quote), reply);
}

// Spaces, line breaks, commas and semicolons go from the end in any mix, while separators between
// entries stay. A field of separators alone becomes empty.
TEST(ComposeText, AddressFieldEndsAreTrimmed) {
    EXPECT_EQ(trimAddressText("  bob@x.test;  "), "bob@x.test");
    EXPECT_EQ(trimAddressText("bob@x.test, "), "bob@x.test");
    EXPECT_EQ(trimAddressText("bob@x.test ,;, ;"), "bob@x.test");
    EXPECT_EQ(trimAddressText(" , ,, "), "");
    EXPECT_EQ(trimAddressText("\r\n"), "");
    EXPECT_EQ(trimAddressText("a@x, b@y"), "a@x, b@y");
}

// Case is ignored and a match inside a longer word counts. A line starting with ">" is skipped and
// the scan goes on, whereas a "-- " line stops it for good.
TEST(ComposeText, AttachmentReminderLooksOnlyAtTheUsersOwnLines) {
    struct {
        const char* body;
        bool mentions;
    } cases[] = {
        {"The report is attached.", true},
        {"See the ATTACHMENT below", true},
        {"Reattaching it", true},
        {"Nothing to see here", false},
        {"> I attached it\n> attachments", false},
        {"Hi\n-- \nAttach nothing (signature)", false},
        {"Hi\n\nOn Mon, Bob wrote:\nattached", false},
        {"Hi\nOn Monday I'll attach it", false},  // "On " ends the scan
        {"first\n>quoted attach\nthen attach", true},
        {"--\nattach", true},  // not a signature line without its space
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(mentionsAttachment(c.body), c.mentions) << c.body;
}

// Up to and including 1048576 bytes the size is in KB, rounded down but at least 1. Above that it
// is in MB, rounded to the nearest: 1572864 is exactly 1.5 MB and gives 2, one byte less gives 1.
// The last row doesn't fit in 32 bits.
TEST(ComposeText, SizeTexts) {
    struct {
        uint64_t bytes;
        const char16_t* text;
    } cases[] = {
        {0, u"1 KB"},          {2047, u"1 KB"},      {2048, u"2 KB"},
        {1048576, u"1024 KB"}, {1048577, u"1 MB"},   {1572863, u"1 MB"},
        {1572864, u"2 MB"},    {36700160, u"35 MB"}, {10485760000, u"10000 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(attachmentSizeText(c.bytes, true), c.text) << c.bytes;
}

// An entry starts after the previous comma or semicolon, leading spaces aside. The lookup stops at
// the caret, but the replacement covers the whole entry and its comma, then adds ", ". For "a@x,
// ca" the caret lands at 5 + 9 + 2 = 16.
TEST(ComposeText, CompletionLooksUpAndReplacesTheEntryAtTheCaret) {
    struct {
        const char16_t* text;
        size_t caret;
        const char16_t* fragment;
        const char16_t* replaced;
        size_t caretAfter;
    } cases[] = {
        {u"bo", 2, u"bo", u"Bob <b@x>, ", 11},
        {u"a@x, ca", 7, u"ca", u"a@x, Bob <b@x>, ", 16},
        {u"a@x; ca", 7, u"ca", u"a@x; Bob <b@x>, ", 16},
        // The caret at the end of the first of two entries: that entry is replaced, the second follows.
        {u"bo, c@x", 2, u"bo", u"Bob <b@x>,  c@x", 11},
        // Inside the first entry: from the start to the caret is looked up.
        {u"bobby, c@x", 3, u"bob", u"Bob <b@x>,  c@x", 11},
        {u"a@x,   ", 7, u"", u"a@x, Bob <b@x>, ", 16},
    };
    for (const auto& c : cases) {
        // The failure label takes three units of the text, which for "bo" includes its terminator,
        // so a row's text needs at least two characters.
        EXPECT_EQ(suggestionFragment(c.text, c.caret), c.fragment) << std::string(c.text, c.text + 3);
        // replaceAddressEntry moves the caret it is given, so it gets a copy and the row stays as
        // written.
        size_t caret = c.caret;
        EXPECT_EQ(replaceAddressEntry(c.text, caret, u"Bob <b@x>"), c.replaced);
        EXPECT_EQ(caret, c.caretAfter);
    }
}

}  // namespace
}  // namespace kivo
