// The reader on messages made for each case: its body document, the geometry of its header and body, its
// regions, menus and the person card. Painted into pictures in headless windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/safe_file_name.h"
#include "store/store.h"
#include "tests/ui/reader/header_marks.h"
#include "tests/ui/reader/reader_fixture.h"
#include "ui/html/html_depth.h"
#include "ui/reader/contact_match.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::messageFrom;
using test::plainMail;
using test::ReaderFixture;

// The depth counts only the div elements; the test below relies on the html and body tags around
// them not adding to it.
std::string nested(int depth) {
    std::string html = "<html><body>";
    for (int i = 0; i < depth; ++i) html += "<div>";
    html += "deep words";
    for (int i = 0; i < depth; ++i) html += "</div>";
    return html + "</body></html>";
}

std::string htmlMail(const std::string& html, const std::string& headers = {}) {
    return plainMail(headers + "Content-Type: text/html; charset=utf-8\r\n", html);
}

// 1500 levels are still laid out as HTML, and one more switches to the message's plain text. The
// first check makes sure the helper really reaches the limit, since otherwise both halves could
// pass for the wrong reason.
TEST(ReaderHtml, DeepHtmlIsShownAsItsText) {
    ASSERT_EQ(htmlDepth(nested(1500)), 1500);
    ReaderFixture f;
    f.show(messageFrom(htmlMail(nested(1500))));
    EXPECT_FALSE(f.w.state.viewFromText);
    EXPECT_EQ(f.w.state.viewUid, 7u);
    f.show(messageFrom(htmlMail(nested(1501))));
    EXPECT_TRUE(f.w.state.viewFromText);
    // The mail has no text part of its own, so these words were taken out of the HTML.
    EXPECT_NE(f.w.state.message->text.find("deep words"), std::string::npos);
    ASSERT_TRUE(f.w.state.view);
    EXPECT_TRUE(f.w.state.view->doc != nullptr);
}

TEST(ReaderHtml, NoMessageNoView) {
    ReaderFixture f;
    // Building with no message must leave no view and a view uid of 0 instead of failing on the
    // null message.
    f.w.buildHtml(f.w.state, true);
    EXPECT_FALSE(f.w.state.view);
    EXPECT_EQ(f.w.state.viewUid, 0u);
    f.w.paint();  // the empty state draws the frame only
}

TEST(ReaderHtml, TextColoursFollowTheTheme) {
    Theme light = test::presetTheme("light");
    EXPECT_EQ(readerTextStyle(light).fontSize, 17);
    Theme classic = test::presetTheme("classic");
    EXPECT_EQ(readerTextStyle(classic).linkColor, "#5cc8f0");
    EXPECT_EQ(readerTextStyle(classic).fontSize, 15);
    Theme dark = testTheme();  // panel #1a1d24, accent #22d3ee
    // On a dark panel the link is three quarters accent and one quarter white. For red, 0x22 is
    // 34, and 34 * 0.75 + 63.75 is 89.25, or 0x59; the whole colour comes to #59def2.
    EXPECT_EQ(
        readerTextStyle(dark).linkColor,
        hexColor(0x22 / 255.f * 0.75f + 0.25f, 0xd3 / 255.f * 0.75f + 0.25f, 0xee / 255.f * 0.75f + 0.25f));
    EXPECT_EQ(readerTextStyle(dark).textColor, "#e8eaf0");
    EXPECT_EQ(readerTextStyle(dark).quoteColor, "#6b7280");
    Theme even = dark;
    even[Role::panel] = {0.5f, 0.5f, 0.5f, 1};  // sums to exactly 1.5: a light panel
    EXPECT_EQ(readerTextStyle(even).linkColor, "#0891b2");
    // Half of 255 is 127.5, which is rounded up to 128, or 80 in hex.
    EXPECT_EQ(hexColor(1, 0.5f, 0), "#ff8000");
}

TEST(ReaderHtml, AMissingInlinePartLeavesTheOthers) {
    std::string raw = plainMail(
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=b\r\n",
        "--b\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:one\"><img src=\"cid:two\">\r\n"
        "--b\r\nContent-Type: image/png\r\nContent-ID: <one>\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "iVBORw0KGgo=\r\n--b--\r\n");
    auto m = messageFrom(raw);
    // The source has one inline picture, which the parser must find before a second entry is added
    // by hand.
    ASSERT_EQ(m->inlineImages.size(), 1u);
    m->inlineImages["two"] = "9.9";  // a part the source does not have
    ReaderFixture f;
    f.show(std::move(m));
    ASSERT_TRUE(f.w.state.view);
    // The entry that points to no part is dropped, and the good picture is still there for the
    // view.
    EXPECT_EQ(f.w.state.view->cidImages.size(), 1u);
    EXPECT_EQ(f.w.state.view->cidImages.count("one"), 1u);
}

TEST(ReaderHtml, TextIsRebuiltForANewThemeAndHtmlIsNot) {
    ReaderFixture f;
    f.show(messageFrom(plainMail("", "Plain words\r\n")));
    ASSERT_TRUE(f.w.state.viewFromText);
    // A view made from plain text has the theme's colours built into its document, so it remembers
    // which theme it was made for.
    EXPECT_EQ(f.w.state.viewTheme, "dark");
    f.owner.theme = test::presetTheme("light");
    // Nothing calls buildHtml() here: the paint itself notices that the theme has changed and
    // rebuilds the text.
    f.w.paint();
    EXPECT_EQ(f.w.state.viewTheme, "light");

    f.owner.theme = testTheme();
    f.show(messageFrom(htmlMail("<p>Html words</p>")));
    // Kept only to compare addresses: the same object after the theme change means the HTML view
    // was not built again.
    HtmlView* before = f.w.state.view.get();
    f.owner.theme = test::presetTheme("light");
    f.w.paint();
    EXPECT_EQ(f.w.state.view.get(), before);
}

TEST(ReaderHtml, LoadImagesRebuildsWithRemotePictures) {
    ReaderFixture f;
    // Set before show(), so the first build blocks the picture and the bar with its button
    // appears.
    f.owner.remote = false;
    f.show(messageFrom(htmlMail("<p>Hi</p><img src=\"https://pictures.example.org/a.png\">")));
    ASSERT_TRUE(f.w.state.view);
    EXPECT_EQ(f.w.state.view->remoteCount, 1);
    ASSERT_NE(f.hot(ReaderHot::loadImages), nullptr);
    // The content height includes the bar while it is shown; once it has gone, the height is less
    // by the bar's 48.
    float withBar = f.w.state.contentHeight;
    f.clickHot(ReaderHot::loadImages);
    EXPECT_TRUE(f.w.state.view->allowRemote);
    EXPECT_EQ(f.hot(ReaderHot::loadImages), nullptr);
    EXPECT_FLOAT_EQ(withBar - f.w.state.contentHeight, 48);
    // Opening it again later goes by the option again.
    f.show(messageFrom(htmlMail("<img src=\"https://pictures.example.org/a.png\">")));
    // The permission belonged to the view that was clicked. show() passes the owner's setting
    // again, which is still off.
    EXPECT_FALSE(f.w.state.view->allowRemote);
}

// Header heights and the loading bar, by the lines a message has and the inset asked for.
TEST(ReaderGeometry, HeaderHeightsAndLoadingBar) {
    // To alone and To with Cc both end at 129, and the third line adds 19 to make 148. With an
    // inset of 134, more than the 129 the lines need, the body starts at 134.
    struct Case {
        std::string headers;
        float inset;
        float top;
    } cases[] = {
        {"", 0, 129},  // To only
        {"Cc: Cy <cy@example.org>\r\n", 0, 129},
        {"Cc: Cy <cy@example.org>\r\nReply-To: desk@example.org\r\n", 0, 148},
        {"", 134, 134},
    };
    for (const Case& c : cases) {
        ReaderFixture f;
        f.w.options.inset = c.inset;
        f.show(messageFrom(plainMail(c.headers, "Body\r\n")));
        EXPECT_FLOAT_EQ(f.w.state.viewport.y, c.top) << c.headers << " inset " << c.inset;
    }
    // No message is set, so this paint shows the loading state alone, once with an inset and once
    // without.
    for (float inset : {134.0f, 0.0f}) {
        ReaderFixture f;
        f.w.options.inset = inset;
        f.w.state.loading = true;
        f.w.paint();
        // The bar is expected at 132 with the inset of 134, and at 58 without one.
        int y = inset >= 60 ? 132 : 58;
        uint32_t bar = f.w.canvas.pixel(10, y);
        uint32_t above = f.w.canvas.pixel(10, y - 1);
        EXPECT_NE(bar, above) << inset;
        // 35% of 900 is 315, so the pixel at 320 is just past the bar's end and must have the
        // background's colour.
        EXPECT_EQ(f.w.canvas.pixel(int(f.width * 0.35f) + 5, y), above);  // 35 % of the width
    }
}

// At every width from the narrowest reading pane up, in the main window's pane (under its list's header,
// with the pop-out button) and in a message window, in the inbox and among drafts, and in themes of other
// fonts: no label or button of the header lies over another or leaves the reader.
TEST(ReaderGeometry, NothingInTheHeaderOverlapsAtAnyWidth) {
    for (const char* themeId : {"dark", "light"})
        for (bool pane : {true, false})
            for (const char* role : {"", "drafts"})
                for (int width = 200; width <= 1400; width += 40) {
                    // A failure inside four nested loops says nothing by itself; the trace adds
                    // the theme, the kind of window, the role and the width.
                    SCOPED_TRACE(std::string(themeId) + (pane ? " pane " : " window ") + role + " " +
                                 std::to_string(width));
                    // Everything is built again for each of the 248 combinations (2 themes, 2
                    // kinds of window, 2 roles, 31 widths), so no layout depends on the width
                    // before it.
                    ReaderFixture f(float(width), 900);
                    f.owner.theme = test::presetTheme(themeId);
                    f.w.options.inset = pane ? 134 : 0;
                    f.w.options.showPopout = pane;
                    f.w.options.role = role;
                    f.show(messageFrom(test::crowdedMail()));
                    // Set before the recorded paint, so that the space these marks take is part of
                    // what is checked.
                    f.w.state.head.flagged = f.w.state.head.answered = true;
                    std::vector<DrawnMark> marks;
                    f.w.canvas.recordMarks(&marks);
                    f.w.paint();
                    // The list is local to this pass of the loop, so the canvas must let go of its
                    // pointer before it is destroyed.
                    f.w.canvas.recordMarks(nullptr);
                    const Rect area{0, 0, float(width), 900};
                    // The top of the body's viewport is the bottom of the header, which changes
                    // with the lines drawn.
                    const float bottom = f.w.state.viewport.y;
                    const std::vector<DrawnMark> header = test::headerMarks(marks, area, bottom);
                    // A header that drew nothing would have no overlaps either, so a minimum
                    // number of marks is required first.
                    ASSERT_GT(header.size(), 10u);
                    // Compared with an empty list instead of testing for emptiness, so that a
                    // failure prints the faults found.
                    ASSERT_EQ(test::headerFaults(header, area, bottom), std::vector<std::string>{});
                }
}

// Sizes are divided by 1024 and cut, not rounded: 5000 / 1024 is 4.88 and shows as 4 KB. Anything
// under 1 KB, even an empty file, shows as 1 KB. Exactly 1048576 bytes is still given in KB.
TEST(ReaderGeometry, AttachmentSizeLabels) {
    EXPECT_EQ(attachmentSizeText(1000), u"1 KB");
    EXPECT_EQ(attachmentSizeText(5000), u"4 KB");
    EXPECT_EQ(attachmentSizeText(1048576), u"1024 KB");
    EXPECT_EQ(attachmentSizeText(3 * 1048576), u"3 MB");
    EXPECT_EQ(attachmentSizeText(0), u"1 KB");
}

// Makes a mail with a short text and n small PDF parts, named with the stem and a number from 0,
// so the last chip has index n - 1.
std::string withAttachments(int n, const std::string& stem) {
    std::string body = "--b\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n";
    for (int i = 0; i < n; ++i)
        body += "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" +
                stem + std::to_string(i) + ".pdf\"\r\n\r\n%PDF-1.4 file " + std::to_string(i) + "\r\n";
    return plainMail("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n",
                     body + "--b--\r\n");
}

TEST(ReaderGeometry, EveryAttachmentChipCanBeScrolledTo) {
    // Long names make chips wide: the area holds the rows they really take.
    ReaderFixture f(620, 500);
    f.show(messageFrom(withAttachments(14, std::string(70, 'q') + " quarterly report ")));
    ASSERT_EQ(f.w.state.message->attachments.size(), 14u);
    // Far beyond any real end: the paint must pull it back to the last position where the content
    // still fills the view.
    f.w.state.scroll = 1e9f;
    f.w.paint();
    // Looks up the last chip that has a region; its index then tells whether that is the last
    // attachment or one further up.
    const HotRect* last = f.hot(ReaderHot::attachment, f.count(ReaderHot::attachment) - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->index, 13);
    EXPECT_FLOAT_EQ(last->rect.height, 30);  // whole, not cut by the viewport
    EXPECT_LE(last->rect.y + 30, f.w.state.viewport.y + f.w.state.viewport.height);
    // rfind with position 0 can match only at the start, so this tests that the tooltip begins
    // with these words.
    EXPECT_EQ(last->tooltip.rfind(u"Open or save ", 0), 0u);
    ASSERT_NE(f.hot(kHotScrollThumb), nullptr);
    // A short body has no thumb.
    ReaderFixture g;
    g.show(messageFrom(plainMail("", "Short\r\n")));
    EXPECT_EQ(g.hot(kHotScrollThumb), nullptr);
}

// A hostile sender's names (a right-to-left override that turns "exe.jpg" around, a NUL, a path) show on
// the chips, their tooltips and their menu as they are opened and saved.
TEST(ReaderGeometry, AttachmentChipsShowTheNamesFilesAreSavedUnder) {
    // The extended form of filename carries percent-encoded UTF-8, which is how the override
    // (%E2%80%AE), the NUL (%00) and the slashes (%2F) get into the names.
    const std::string part =
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename*=utf-8''";
    ReaderFixture f;
    f.show(messageFrom(plainMail(
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n",
        "--b\r\nContent-Type: text/plain\r\n\r\nFiles.\r\n" + part + "%E2%80%AEgpj.exe\r\n\r\nMZ\r\n" + part +
            "report%00.pdf\r\n\r\n%PDF\r\n" + part + "..%2F..%2Fprofile\r\n\r\nx\r\n--b--\r\n")));
    const std::vector<Attachment>& files = f.w.state.message->attachments;
    ASSERT_EQ(files.size(), 3u);
    // The labels drawn are read from the recorded marks, since the regions hold only the tooltips.
    std::vector<DrawnMark> marks;
    f.w.canvas.recordMarks(&marks);
    f.w.paint();
    f.w.canvas.recordMarks(nullptr);
    if (const char* dir = std::getenv("KIVO_TEST_PICTURES"))
        f.w.canvas.savePng(std::string(dir) + "/reader_attachment_names.png");
    for (int i = 0; i < 3; ++i) {
        const std::u16string cleaned = toWide(safeFileName(files[size_t(i)].name));
        // Each name must really be changed by the cleaning; if it were not, the checks below would
        // pass for the raw name too.
        ASSERT_NE(cleaned, toWide(files[size_t(i)].name)) << i;
        const HotRect* chip = f.hot(ReaderHot::attachment, i);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->tooltip, u"Open or save " + cleaned);
        EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](const DrawnMark& m) {
            return m.text == cleaned;
        })) << toUtf8(cleaned);
        f.w.attachmentMenu(f.w.state, i, 100, 100);
        // The menu's first row carries the file's name.
        EXPECT_EQ(f.menu().front(), cleaned);
        f.w.menuOpen = false;
    }
    // Only the override is removed, so the name reads in its true order and the real extension
    // comes last.
    EXPECT_EQ(toWide(safeFileName(files[0].name)), u"gpj.exe");
}

TEST(ReaderGeometry, FoldersDecideButtonsAndLines) {
    std::string raw =
        plainMail("Bcc: Hidden <hid@example.org>\r\nReply-To: ANN@example.org\r\n", "Draft\r\n");
    ReaderFixture f;
    f.show(messageFrom(raw));
    EXPECT_NE(f.hot(ReaderHot::reply), nullptr);
    EXPECT_EQ(f.hot(ReaderHot::editDraft), nullptr);
    // Sender (name and avatar), To, and the Reply-To that differs only in case.
    EXPECT_EQ(f.count(ReaderHot::person), 4);
    f.w.options.role = "drafts";
    // The role is read while painting, so a repaint is enough and the body is not built again.
    f.w.paint();
    EXPECT_EQ(f.hot(ReaderHot::reply), nullptr);
    ASSERT_NE(f.hot(ReaderHot::editDraft), nullptr);
    EXPECT_EQ(f.hot(ReaderHot::editDraft)->tooltip, u"Continue writing (Enter)");
    EXPECT_EQ(f.count(ReaderHot::person), 5);  // and the Bcc
    // A Reply-To equal to the From is not shown.
    f.show(messageFrom(plainMail("Reply-To: ann@example.org\r\n", "x\r\n")));
    // Only the name, the avatar and the To address remain. The comparison is exact: ANN@ above
    // counted as a different address, ann@ here does not.
    EXPECT_EQ(f.count(ReaderHot::person), 3);
}

TEST(ReaderGeometry, ToolbarFollowsFlagsAndRole) {
    ReaderFixture f;
    f.w.options.role = "trash";
    f.show(messageFrom(plainMail("", "x\r\n")));
    // In the trash, removing has no further folder to go to, so the label says the message is gone
    // for good.
    EXPECT_EQ(f.hot(ReaderHot::remove)->tooltip, u"Delete forever (Del)");
    EXPECT_EQ(f.hot(ReaderHot::markRead)->tooltip, u"Mark read (U)");
    // The flags come from the head kept in the state, not from the message, so changing them there
    // and repainting changes the tooltips.
    f.w.state.head.seen = true;
    f.w.state.head.flagged = true;
    f.w.options.role = "spam";
    f.w.options.showPopout = true;
    f.w.paint();
    EXPECT_EQ(f.hot(ReaderHot::markRead)->tooltip, u"Mark unread (U)");
    EXPECT_EQ(f.hot(ReaderHot::flag)->tooltip, u"Unflag (S)");
    EXPECT_EQ(f.hot(ReaderHot::spam)->tooltip, u"Not spam");
    // Seven buttons of 36 make 252, and 22 is left at the right edge: 900 - 22 - 252 puts the
    // first at 626. More is the seventh, six steps on at 842, and ends at 878.
    EXPECT_FLOAT_EQ(f.hot(ReaderHot::popout)->rect.x, f.width - 22 - 252);
    EXPECT_EQ(f.hot(ReaderHot::more)->rect.x, f.hot(ReaderHot::popout)->rect.x + 6 * 36);
}

TEST(ReaderGeometry, FailedAndEmptyStates) {
    ReaderFixture f;
    // An error with no message: the text is drawn, but there is nothing that can be clicked.
    f.w.state.error = "Message not found (it may have been moved or deleted)";
    f.w.paint();
    EXPECT_EQ(f.hot(ReaderHot::more), nullptr);  // no action on a message that did not open
    EXPECT_TRUE(f.w.hots.empty());
}

TEST(ReaderAddresses, ALineTooNarrowEndsInACount) {
    ReaderFixture f(700, 600);
    // Three addresses of 52 characters each cannot fit side by side in 700 pixels, so the line has
    // to give way to a count.
    std::string cc = "Cc: " + std::string(40, 'a') + "@example.org, " + std::string(40, 'b') +
                     "@example.org, " + std::string(40, 'c') + "@example.org\r\n";
    f.show(messageFrom(plainMail(cc, "x\r\n")));
    const HotRect* more = f.hot(ReaderHot::addressCount);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->index, 1);
    EXPECT_EQ(more->extra, "Cc");
    EXPECT_EQ(more->tooltip, u"Show everyone");
    f.clickHot(ReaderHot::addressCount);
    auto rows = f.menu();
    // One heading and all three addresses, including those the line already showed.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], u"Cc");
    EXPECT_TRUE(f.w.menuItems[0].section);
    EXPECT_EQ(rows[1], toWide(std::string(40, 'a') + "@example.org"));
    // A single address too long for the line is cut, with no count.
    ReaderFixture g(500, 600);
    g.show(messageFrom(plainMail("Cc: " + std::string(120, 'z') + "@example.org\r\n", "x\r\n")));
    // A count would have no other address to stand for, so none is drawn.
    EXPECT_EQ(g.hot(ReaderHot::addressCount), nullptr);
}

TEST(ReaderMenus, MoreMenuRowsFollowTheState) {
    ReaderFixture f;
    // A uid without a message is the state while the mail is still being fetched. The region is
    // made by hand and given straight to readerClick().
    f.w.state.uid = 7;
    f.w.state.loading = true;
    f.w.paint();
    HotRect more;
    more.rect = {700, 13, 36, 36};
    more.kind = ReaderHot::more;
    f.w.readerClick(more, f.w.state);
    EXPECT_EQ(f.menu(), std::vector<std::u16string>{u"Save as .eml\u2026"});
    f.w.menuOpen = false;

    f.show(messageFrom(plainMail("", "x\r\n")));
    f.clickHot(ReaderHot::more);
    // With the message there and its uid matching the reader's, the full menu has seven rows; the
    // cases below take rows away from it.
    EXPECT_EQ(f.menu().size(), 7u);
    // Chosen after the reader moved on, the task is made from the message More was opened on.
    f.show(messageFrom(plainMail("", "other\r\n"), 8));
    // The rows of the earlier menu are still in menuItems, so reopening it stands for a menu left
    // open while another message came in.
    f.w.menuOpen = true;
    f.choose(u"New task from email");
    EXPECT_EQ(f.owner.calls.back(), "task 7 Hello");

    // A message of another uid than the reader's: no note, task, reminder or meeting.
    f.w.state.uid = 99;
    f.clickHot(ReaderHot::more);
    EXPECT_EQ(f.menu(), (std::vector<std::u16string>{u"Save as .eml\u2026", u"Add sender to address book",
                                                     u"Make a rule for this sender\u2026"}));
    f.choose(u"Make a rule for this sender\u2026");
    EXPECT_EQ(f.owner.calls.back(), "rules 0 from ann@example.org");

    // No From: neither sender row.
    f.show(messageFrom("To: bo@example.org\r\nSubject: Anonymous\r\n\r\nx\r\n"));
    f.clickHot(ReaderHot::more);
    // Seven rows less the address book and rule rows, which both need a sender.
    EXPECT_EQ(f.menu().size(), 5u);
}

TEST(ReaderMenus, ToastClickEmptiesIt) {
    ReaderFixture f;
    f.show(messageFrom(plainMail("", "x\r\n")));
    f.w.toast(u"Saved", false);
    f.w.paint();
    f.clickHot(kHotToast);
    EXPECT_TRUE(f.w.toastText.empty());
    // The click went to the toast and did not reach the reader beneath, which still has its
    // message.
    EXPECT_TRUE(f.w.state.message);
}

Contact contact(const std::string& name, const std::string& email, const std::string& other = {}) {
    Contact c;
    c.name = name;
    c.email = email;
    c.otherEmails = other;
    return c;
}

TEST(PersonCard, UnmatchedAndMatchedRows) {
    ReaderFixture f;
    // The book is empty at this point, so the card offers both ways of adding the address.
    f.w.personCard("Zed", "zed@example.org", 10, 10, 3);
    EXPECT_EQ(f.menu(),
              (std::vector<std::u16string>{u"Zed", u"Write email", u"Copy address", u"Add as new contact",
                                           u"Add to existing contact\u2026", u"Show their messages",
                                           u"Make a rule for this address\u2026"}));
    EXPECT_TRUE(f.w.menuItems[0].header);
    EXPECT_EQ(f.w.menuItems[0].detail, u"zed@example.org");
    f.choose(u"Write email");
    // Name and address are joined into one recipient, so the new message shows the name as well.
    EXPECT_EQ(f.owner.calls.back(), "compose Zed <zed@example.org>");

    Store& db = *f.owner.store();
    // Matches through its other addresses and in different case, so both contacts fit the card and
    // one has to be chosen.
    Contact first = contact("Early", "other@example.org", "ZED@example.org");
    db.saveContact(first);
    Contact later = contact("Zed Zulu", "zed@example.org");
    later.company = "Acme";
    later.phone = "+1 555";
    later.notes = std::string(100, 'n') + "\nsecond line";
    db.saveContact(later);
    f.w.personCard("Z", "Zed@Example.org", 10, 10, 3);
    auto rows = f.menu();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], u"Zed Zulu");  // the later of the two in the book's order
    // The address is the one given to the card, in its own spelling, followed by the company and
    // phone of the contact found.
    EXPECT_EQ(f.w.menuItems[0].detail, u"Zed@Example.org  \u00b7  Acme  \u00b7  +1 555");
    // The note row shows the first 60 of the 100 letters on the note's first line; the second line
    // does not appear.
    EXPECT_EQ(rows[1], toWide(std::string(60, 'n')));
    EXPECT_TRUE(f.w.menuItems[1].section);
    EXPECT_EQ(rows[4], u"Open in address book");
    f.choose(u"Open in address book");
    EXPECT_EQ(f.owner.calls.back(), "book Z|Zed@Example.org");  // the card's own name
}

TEST(PersonCard, AddingToAnExistingContact) {
    ReaderFixture f;
    f.w.addToExistingContact("New Person", "np@example.org", 5, 5);
    // With nobody to add to, no menu opens: the toast explains it and the address book is opened
    // for a new contact.
    EXPECT_EQ(f.w.toastText, u"Your address book is empty \u2014 adding a new contact instead");
    EXPECT_EQ(f.owner.calls.back(), "book New Person|np@example.org");

    Store& db = *f.owner.store();
    // These twelve share neither domain nor name with the new person. With the two saved below
    // there are 14 contacts, more than the menu lists.
    for (int i = 0; i < 12; ++i)
        db.saveContact(contact("C" + std::to_string(i), "c" + std::to_string(i) + "@far.org"));
    db.saveContact(contact("", "empty-name@elsewhere.org"));
    db.saveContact(contact("Jo Person", "jo@example.org"));
    f.w.addToExistingContact("New Person", "np@example.org", 5, 5);
    auto rows = f.menu();
    ASSERT_EQ(rows.size(), 14u);  // title, 12 contacts, "More…"
    EXPECT_EQ(rows[0], u"Add np@example.org to\u2026");
    // The shared domain gives 2 and the shared word "person" gives 3, which puts this contact
    // above the twelve that were saved before it.
    EXPECT_EQ(rows[1], u"Jo Person");  // same domain and one name word: 5
    EXPECT_EQ(rows[13], u"More\u2026 (open the address book)");
    f.choose(u"Jo Person");
    EXPECT_EQ(f.w.toastText, u"Added np@example.org to Jo Person");
    EXPECT_EQ(f.owner.calls.back(), "contacts changed");
    // Read again from the store, to show that the change was saved and not only made in the menu's
    // copy. The contact already had a main address, so the new one went to the others.
    for (const Contact& c : db.contacts())
        if (c.name == "Jo Person") {
            EXPECT_EQ(c.otherEmails, "np@example.org");
        }
}

TEST(PersonCard, RankingScores) {
    std::vector<Contact> book = {contact("A B", "a@x.org"), contact("Ann Lee", "ann@else.org"),
                                 contact("Ann Bee", "ann@x.org", "b@x.org"), contact("", "z@x.org")};
    // The domain is written X.org here and x.org in the book: it is compared without regard to
    // case.
    auto ranked = rankContacts(book, "Ann B", "new@X.org");
    // Ann Bee: two addresses at x.org (4) and "ann" (3) = 7; Ann Lee 3; "A B" (one-letter words) 2; z 2.
    ASSERT_EQ(ranked.size(), 4u);
    EXPECT_EQ(ranked[0]->name, "Ann Bee");
    EXPECT_EQ(ranked[1]->name, "Ann Lee");
    // "A B" and the nameless contact both score 2, and they stay in the order they have in the
    // book.
    EXPECT_EQ(ranked[2]->name, "A B");
    EXPECT_EQ(ranked[3]->email, "z@x.org");
    // A contact without a main address takes the new one as its main address, and its other
    // addresses stay empty.
    Contact empty = contact("", "");
    addAddressTo(empty, "q@x.org");
    EXPECT_EQ(empty.email, "q@x.org");
    EXPECT_EQ(empty.otherEmails, "");
}

}  // namespace
}  // namespace kivo
