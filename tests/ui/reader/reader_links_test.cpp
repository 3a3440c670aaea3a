// Links in a shown message through a recorded opener, and the right-click menu over the body.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/url_launcher.h"
#include "tests/ui/reader/reader_fixture.h"
#include "ui/reader/link_target.h"

namespace kivo {
namespace {

using test::messageFrom;
using test::plainMail;
using test::ReaderFixture;

// The launcher is one setting for the whole program and its callback holds this object's address,
// so the destructor must take it out again before the list goes away.
struct RecordedOpener {
    std::vector<std::string> opened;
    RecordedOpener() {
        setUrlLauncher([this](const std::string& url) {
            opened.push_back(url);
            // Reports success, so the reader carries on as if a browser had opened.
            return true;
        });
    }
    ~RecordedOpener() { setUrlLauncher({}); }
};

TEST(ReaderLinks, OnlyWebAndMailLinksLeave) {
    RecordedOpener opener;
    ReaderFixture f;
    struct Case {
        std::string link;
        std::string opened;    // what the browser gets, "" for nothing
        std::u16string toast;  // the warning, "" for none
        std::string composed;  // the new message's link, "" for none
    } cases[] = {
        {" \thttps://example.org/a?b=c#d \r\n", "https://example.org/a?b=c#d", u"", ""},
        {"HTTP://EXAMPLE.ORG/", "HTTP://EXAMPLE.ORG/", u"", ""},
        {"file:///etc/passwd", "", u"Link not opened (not a web address): file:///etc/passwd", ""},
        {"javascript:alert(1)", "", u"Link not opened (not a web address): javascript:alert(1)", ""},
        {"data:text/html,<b>x</b>", "", u"Link not opened (not a web address): data:text/html,<b>x</b>", ""},
        {"#section", "", u"", ""},
        {"", "", u"", ""},
        {" mailto:ann@example.org?subject=Hi ", "", u"", "mailto:ann@example.org?subject=Hi"},
        {"ftp://" + std::string(194, 'x'), "",
         u"Link not opened (not a web address): ftp://" + std::u16string(74, u'x'), ""},
    };
    for (const Case& c : cases) {
        // All three records are emptied for each case, so a link that does nothing cannot pass or
        // fail on what the one before it left.
        opener.opened.clear();
        f.owner.calls.clear();
        f.w.toastText.clear();
        f.w.openLink(c.link);
        EXPECT_EQ(opener.opened,
                  c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened})
            << c.link;
        EXPECT_EQ(f.w.toastText, c.toast) << c.link;
        // The warning flag is looked at only when a toast is expected; clearing the text above
        // does not reset the flag.
        if (!c.toast.empty()) {
            EXPECT_TRUE(f.w.toastWarning);
        }
        EXPECT_EQ(f.owner.calls, c.composed.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"mailto " + c.composed})
            << c.link;
    }
}

// A body that is one big link, so a right-click anywhere on it lands on the link.
std::unique_ptr<Message> linkMail(const std::string& href) {
    // The link goes into a double-quoted attribute as it is, so it must not hold a double quote
    // itself.
    std::string html = "<a href=\"" + href +
                       "\" style=\"display:block;font-size:48px;line-height:80px\">Follow this link</a>";
    return messageFrom(plainMail("Content-Type: text/html\r\n", html));
}

// Returns the labels of the menu that opens. The body region is checked with EXPECT and an early
// return, because ASSERT can only be used in functions that return void.
std::vector<std::u16string> rightClick(ReaderFixture& f) {
    const HotRect* body = f.hot(kHotHtmlBody);
    EXPECT_NE(body, nullptr);
    if (!body) return {};
    WindowMessage m;
    m.code = MsgCode::rightUp;
    // 20 across and 30 down from the body's origin falls within the 80-pixel line that linkMail()
    // makes.
    m.x = int(f.w.state.bodyOrigin[0] + 20);
    m.y = int(f.w.state.bodyOrigin[1] + 30);
    deliverMessage(f.w.hwnd, m);
    return f.menu();
}

TEST(ReaderLinks, TheRightClickMenuNamesWhatCanBeDone) {
    RecordedOpener opener;
    ReaderFixture f;
    // The address is written with %40 in place of the @. The address book has to receive it
    // decoded, without the subject, and with an empty name before the bar.
    f.show(linkMail("mailto:ann%40example.org?subject=Lunch"));
    EXPECT_EQ(rightClick(f), (std::vector<std::u16string>{u"Write to this address", u"Copy email address",
                                                          u"Add to address book", u"Select all"}));
    f.choose(u"Add to address book");
    EXPECT_EQ(f.owner.calls.back(), "book |ann@example.org");

    // An upper-case scheme still counts as a web link, and it is opened in the same spelling.
    f.show(linkMail("HTTPS://example.org/page"));
    EXPECT_EQ(rightClick(f),
              (std::vector<std::u16string>{u"Open link", u"Copy link address", u"Select all"}));
    f.choose(u"Open link");
    EXPECT_EQ(opener.opened, std::vector<std::string>{"HTTPS://example.org/page"});

    // A link that is neither web nor mail can be copied but gets no row to open it.
    f.show(linkMail("javascript:void(0)"));
    EXPECT_EQ(rightClick(f), (std::vector<std::u16string>{u"Copy link address", u"Select all"}));
    f.choose(u"Select all");
    EXPECT_TRUE(f.w.state.view->selecting);
    // With text selected the same right-click gains Copy as its first row, and the selection
    // survives the click.
    EXPECT_EQ(rightClick(f), (std::vector<std::u16string>{u"Copy", u"Copy link address", u"Select all"}));
    EXPECT_EQ(f.w.state.view->selectedText(), "Follow this link");

    // Outside the body, or without a view, no menu.
    f.w.menuOpen = false;
    WindowMessage m;
    m.code = MsgCode::rightUp;
    // This point is in the header, above where the body begins.
    m.x = 30;
    m.y = 20;
    deliverMessage(f.w.hwnd, m);
    EXPECT_FALSE(f.w.menuOpen);
}

TEST(ReaderLinks, TheTargetShownIsWhatOpens) {
    struct {
        std::string link;
        std::string shown;
    } cases[] = {
        {" \thttps://bank.example/login \r\n", "https://bank.example/login"},
        {"https://x.example/\u202Efdp.exe", "https://x.example/%E2%80%AEfdp.exe"},
        {"https://a.example/\u200Bb\u2066c\uFEFF", "https://a.example/%E2%80%8Bb%E2%81%A6c%EF%BB%BF"},
        {std::string("https://a.example/\0x\x01\n\x7f", 23), "https://a.example/%00x%01%0A%7F"},
        {"https://a.example/\xC2\x85\xE2\x80\xA8", "https://a.example/%C2%85%E2%80%A8"},
        {"https://a.example/\xff", "https://a.example/\uFFFD"},
        {"https://m\u00FCnchen.example/caf\u00E9", "https://m\u00FCnchen.example/caf\u00E9"},
        {"mailto:ann@example.org", "mailto:ann@example.org"},
        {"https://a.example/" + std::string(1000, 'x'),
         "https://a.example/" + std::string(kShownLinkLength - 18, 'x') + "\u2026"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownLinkTarget(c.link), c.shown) << c.link;
}

// A link's real target shows at the foot of the view while the pointer is over it, whatever its text
// says, and goes when the pointer leaves the link.
TEST(ReaderLinks, HoveringALinkShowsWhereItGoes) {
    ReaderFixture f;
    // The paragraph takes the first 40 pixels of the body and the link the next 80, so 80 down is
    // on the link and 10 down is on the paragraph. The link's text names another site than its
    // target.
    f.show(messageFrom(
        plainMail("Content-Type: text/html\r\n",
                  "<p style=\"margin:0;font-size:30px;line-height:40px\">Hello</p><a "
                  "href=\"https://evil.example/\u202Efdp.exe\" "
                  "style=\"display:block;font-size:48px;line-height:80px\">https://bank.example/</a>")));
    const std::u16string target = u"https://evil.example/%E2%80%AEfdp.exe";
    auto moveTo = [&](float x, float y) {
        WindowMessage m;
        m.code = MsgCode::mouseMove;
        m.x = int(x);
        m.y = int(y);
        deliverMessage(f.w.hwnd, m);
    };
    // Paints a frame and returns the box of the mark whose text is the target, or an empty Rect
    // when it was not drawn. Recording is switched off before returning because the canvas holds a
    // pointer to the local list.
    auto shown = [&] {
        std::vector<DrawnMark> marks;
        f.w.canvas.recordMarks(&marks);
        f.w.paint();
        f.w.canvas.recordMarks(nullptr);
        for (const DrawnMark& m : marks)
            if (m.text == target) return m.box;
        return Rect{};
    };
    const float x = f.w.state.bodyOrigin[0] + 20, y = f.w.state.bodyOrigin[1] + 80;
    moveTo(x, y);
    // The state keeps the link as the message wrote it; the escaping happens only for display.
    ASSERT_EQ(f.w.state.hoverLink, "https://evil.example/\u202Efdp.exe");
    const Rect box = shown();
    EXPECT_GT(box.width, 0);
    // With KIVO_TEST_PICTURES set to a folder, the frame is kept there to be looked at.
    if (const char* dir = std::getenv("KIVO_TEST_PICTURES"))
        f.w.canvas.savePng(std::string(dir) + "/reader_link_target.png");
    // At the view's foot, inside it.
    const Rect vp = f.w.state.viewport;
    EXPECT_GE(box.y, vp.y + vp.height - 40);
    EXPECT_LE(box.y + box.height, vp.y + vp.height);
    // Over the paragraph above the link, and off the body: nothing.
    moveTo(x, f.w.state.bodyOrigin[1] + 10);
    // An empty Rect has width 0, which here means the target was not drawn.
    EXPECT_EQ(shown().width, 0);
    moveTo(x, y);
    EXPECT_GT(shown().width, 0);
    moveTo(5, 5);
    EXPECT_EQ(shown().width, 0);
    moveTo(x, y);
    // A pointer that leaves the window sends no further move, so this message alone has to take
    // the target away.
    WindowMessage leave;
    leave.code = MsgCode::mouseLeave;
    deliverMessage(f.w.hwnd, leave);
    EXPECT_EQ(shown().width, 0);
}

TEST(ReaderLinks, AClickOpensALinkAndADragSelectsInstead) {
    RecordedOpener opener;
    ReaderFixture f;
    f.show(linkMail("https://example.org/clicked"));
    float x = f.w.state.bodyOrigin[0] + 20, y = f.w.state.bodyOrigin[1] + 30;
    // Press and release at one point counts as a click and opens the link.
    f.press(x, y);
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.org/clicked"});
    opener.opened.clear();
    WindowMessage m;
    m.code = MsgCode::leftDown;
    m.x = int(x);
    m.y = int(y);
    deliverMessage(f.w.hwnd, m);
    m.code = MsgCode::mouseMove;
    // Moving 120 pixels with the button down turns the press into a selection. The release is
    // still within the link's block, yet it must not open anything.
    m.x = int(x + 120);
    deliverMessage(f.w.hwnd, m);
    m.code = MsgCode::leftUp;
    deliverMessage(f.w.hwnd, m);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(f.w.state.view->selecting);
    EXPECT_FALSE(f.w.state.view->selectedText().empty());
}

TEST(ReaderLinks, WheelAndThumbScrollTheBody) {
    // 200 lines are far taller than this 400-pixel window, so there is something to scroll and a
    // thumb to drag.
    ReaderFixture f(900, 400);
    std::string body;
    for (int i = 0; i < 200; ++i) body += "Line " + std::to_string(i) + "\r\n";
    f.show(messageFrom(plainMail("", body)));
    WindowMessage m;
    m.code = MsgCode::wheel;
    m.x = 400;
    m.y = 300;
    // A negative delta scrolls down. One step of 120 moves the body by 105.
    m.delta = -120;
    deliverMessage(f.w.hwnd, m);
    EXPECT_FLOAT_EQ(f.w.state.scroll, 105);
    // Four steps up would be 420, taking the position from 105 to -315; it stops at 0.
    m.delta = 480;
    deliverMessage(f.w.hwnd, m);
    EXPECT_FLOAT_EQ(f.w.state.scroll, 0);
    // The regions date from the last paint, so the thumb is looked up only after a new one.
    f.w.paint();
    const HotRect* thumb = f.hot(kHotScrollThumb);
    ASSERT_NE(thumb, nullptr);
    float vh = f.w.state.viewport.height, ch = f.w.state.contentHeight;
    // Starts from a blank message, so the wheel's delta does not travel along with the press.
    m = {};
    m.code = MsgCode::leftDown;
    m.x = int(thumb->rect.x + 4);
    m.y = int(thumb->rect.y + 4);
    deliverMessage(f.w.hwnd, m);
    // Drag mode 4 is the thumb being held; it returns to 0 on release.
    EXPECT_EQ(f.w.dragMode, 4);
    m.code = MsgCode::mouseMove;
    m.y += 20;
    deliverMessage(f.w.hwnd, m);
    // The thumb's travel is scaled by content height over view height: if the content were ten
    // times the view, 20 pixels of thumb would scroll 200. The tolerance leaves room for rounding.
    EXPECT_NEAR(f.w.state.scroll, 20 * ch / vh, 0.5);
    m.code = MsgCode::leftUp;
    deliverMessage(f.w.hwnd, m);
    EXPECT_EQ(f.w.dragMode, 0);
}

}  // namespace
}  // namespace kivo
