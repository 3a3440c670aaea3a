// Pictures of a full reader in the dark and light themes, written beside the test for a person to look at:
// a flagged, answered message with Cc, a Reply-To, a shortened address line, remote pictures blocked and
// attachments; and the loading and failed states.

#include <gtest/gtest.h>

#include "tests/ui/reader/reader_fixture.h"

namespace kivo {
namespace {

using test::messageFrom;
using test::ReaderFixture;

// Nine Cc addresses are more than the line can hold, and the one remote picture brings up the
// blocked-pictures bar. The two attachments have different types.
std::string richMail() {
    std::string cc;
    for (int i = 0; i < 9; ++i)
        cc += (i ? ", " : "") + std::string("Colleague ") + char('A' + i) + " <c" + std::to_string(i) +
              "@example.org>";
    return "From: Ann Example <ann@example.org>\r\nTo: Bo <bo@example.org>\r\nCc: " + cc +
           "\r\nReply-To: desk@example.org\r\nSubject: Quarterly figures and the plan for spring\r\n"
           "Date: Tue, 3 Mar 2026 10:00:00 +0000\r\nMessage-ID: <q@example.org>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/html; "
           "charset=utf-8\r\n\r\n"
           "<h2 style='color:#114488'>Quarterly figures</h2><p>Hello Bo,</p><p>Here are the figures; the "
           "<a href='https://example.org/plan'>plan</a> follows.</p><img "
           "src='https://pictures.example.org/c.png'>"
           "<blockquote style='border-left:3px solid #ccc;padding-left:8px;color:#666'>Earlier "
           "words</blockquote>\r\n"
           "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"figures "
           "Q1.pdf\"\r\n\r\n"
           "%PDF-1.4\r\n--b\r\nContent-Type: image/png\r\nContent-Disposition: attachment; "
           "filename=chart.png\r\n\r\n"
           "png\r\n--b--\r\n";
}

TEST(ReaderShots, TwoThemes) {
    for (const char* id : {"dark", "light"}) {
        // A new fixture for each theme, so neither picture carries anything over from the other.
        ReaderFixture f(1000, 720);
        f.owner.theme = test::presetTheme(id);
        // Must come before show(), which builds the body with this setting.
        f.owner.remote = false;
        // The fixture copied the accent from its starting theme, so it is taken again from the new
        // one.
        f.w.options.accent = f.owner.theme[Role::accent];
        f.w.options.inset = 134;
        f.w.options.showPopout = true;
        auto m = messageFrom(richMail());
        f.show(std::move(m));
        // show() has already painted without these marks, so they appear only because of the
        // second paint below.
        f.w.state.head.flagged = true;
        f.w.state.head.answered = true;
        f.w.paint();
        // The name has no folder, so the picture lands in the directory the test runs from.
        EXPECT_TRUE(f.w.canvas.savePng(std::string("reader_") + id + ".png"));

        // No message is shown here: loading and the error text are set straight on the state, and
        // the narrow window makes the long sentence fit a small space.
        ReaderFixture p(600, 300);
        p.owner.theme = test::presetTheme(id);
        p.w.options.inset = 134;
        p.w.state.loading = true;
        p.w.state.error = "This message isn't on this PC yet, and the server can't be reached right now.";
        p.w.paint();
        EXPECT_TRUE(p.w.canvas.savePng(std::string("reader_failed_") + id + ".png"));
    }
}

}  // namespace
}  // namespace kivo
