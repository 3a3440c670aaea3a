/*
 * Tests build a ReaderFixture, hand it a message through show(), and then act on what the last
 * paint left behind. Painting fills the window's list of clickable rectangles; hot(), count() and
 * clickHot() search that list, and press() feeds mouse messages through the window's normal
 * delivery path and paints again. Whatever the reader asks of its owner ends up as one string in
 * owner.calls, so a test compares text instead of mocking each call. A pointer from hot() belongs
 * to the last paint and must not be used after the next one.
 */
#pragma once
// A headless window that shows one reader, with an owner that records what the reader asks of the program,
// and messages made from raw sources.

#include <memory>
#include <string>
#include <vector>

#include "app/theme_presets.h"
#include "sync/message.h"
#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"

namespace kivo::test {

// Each override that asks the program for something appends one string and does nothing else, so
// the order of calls is kept and calls.back() is the latest request.
class ReaderOwner : public TestOwner {
public:
    std::vector<std::string> calls;  // "what arg1 arg2"
    // Answers remoteImagesAllowed() and is also what show() passes to buildHtml(), so a test must
    // set it before show() for the first build to block pictures.
    bool remote = true;
    bool remoteImagesAllowed() override { return remote; }
    void composeMailto(const std::string& link) override { calls.push_back("mailto " + link); }
    void composeTo(const std::string& to) override { calls.push_back("compose " + to); }
    void openBook(const std::string& name, const std::string& address) override {
        calls.push_back("book " + name + "|" + address);
    }
    void openRules(int64_t account, const std::string& field, const std::string& value) override {
        calls.push_back("rules " + std::to_string(account) + " " + field + " " + value);
    }
    void showFrom(const std::string& address) override { calls.push_back("from " + address); }
    // The account and folder are left out of the record; the uid and subject are enough to tell
    // which message was used.
    void noteFromMail(int64_t, const std::string&, uint64_t uid, const Message& m) override {
        calls.push_back("note " + std::to_string(uid) + " " + m.subject);
    }
    void taskFromMail(int64_t, const std::string&, uint64_t uid, const Message& m, bool reminder) override {
        calls.push_back(std::string(reminder ? "reminder " : "task ") + std::to_string(uid) + " " +
                        m.subject);
    }
    void meetingFromMail(int64_t, const std::string&, uint64_t uid, const Message& m) override {
        calls.push_back("meeting " + std::to_string(uid) + " " + m.subject);
    }
    void contactsChanged() override { calls.push_back("contacts changed"); }
};

class ReaderWindow : public Surface {
public:
    explicit ReaderWindow(SurfaceOwner& owner) : Surface(owner) { reader = &state; }
    // The state is emptied while the Surface base and the other members still exist, since a
    // derived destructor runs before both are destroyed.
    ~ReaderWindow() override { state.clear(); }
    ReaderState state;
    ReaderOptions options;
    std::vector<HotRect> clicks;
    void paint() override {
        if (!canvas.beginDraw()) return;
        // The regions are collected afresh by each paint. Without this, rectangles from the
        // previous frame would still be found and counted.
        hots.clear();
        const Theme& t = theme();
        canvas.clear(t.id == "grey" ? t[Role::sidebar] : t[Role::background]);
        drawReader(clientRect(), state, options);
        drawOverlays();
        canvas.endDraw();
    }
    void click(const HotRect& hot) override {
        // Clicks the reader does not handle are kept here, so a test can tell them from handled
        // ones.
        if (!readerClick(hot, state)) clicks.push_back(hot);
    }
};

inline Theme presetTheme(const std::string& id) {
    for (Theme& t : themePresets())
        if (t.id == id) return t;
    // An unknown id quietly gives the test theme, so a misspelt id does not fail by itself.
    return testTheme();
}

// A message parsed from its source, with a uid.
inline std::unique_ptr<Message> messageFrom(const std::string& raw, uint64_t uid = 7) {
    auto m = std::make_unique<Message>();
    m->folder = "INBOX";
    m->uid = uid;
    m->raw = raw;
    parseMessage(*m);
    return m;
}

// Extra headers must each end in CRLF. The CRLF added after them is the blank line that ends the
// header block, so with empty headers the body still starts in the right place.
inline std::string plainMail(const std::string& headers, const std::string& body) {
    return "From: Ann Example <ann@example.org>\r\nTo: Bo <bo@example.org>\r\nSubject: Hello\r\n"
           "Date: Tue, 3 Mar 2026 10:00:00 +0000\r\nMessage-ID: <m1@example.org>\r\n" +
           headers + "\r\n" + body;
}

// A message whose header holds as much as a header can: a long subject, a sender with a long name and
// address, several recipients and copies, a Reply-To, and three attachments (one with a long name).
inline std::string crowdedMail() {
    std::string cc;
    for (int i = 0; i < 6; ++i)
        cc += (i ? ", " : "") + std::string("Colleague ") + char('A' + i) + " <colleague." + char('a' + i) +
              "@northern-region.example.org>";
    // Stops right after "filename=", so each use appends its own name, quoted where it has spaces
    // or commas.
    std::string part = "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=";
    return "From: Alexandra Konstantinopoulou-Vandenberghe <alexandra.konstantinopoulou@northern-region."
           "example.org>\r\nTo: Reader <reader@example.test>, Bo Example <bo@example.test>\r\nCc: " +
           cc +
           "\r\nBcc: Archive <archive@example.test>\r\nReply-To: desk@northern-region.example.org\r\n"
           "Subject: Quarterly figures for the northern region and the revised plan for the spring "
           "campaign\r\n"
           "Date: Tue, 12 Mar 2024 10:20:30 +0100\r\nMessage-ID: <crowded@example.org>\r\nMIME-Version: "
           "1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
           "The figures are attached.\r\n" +
           part + "\"Quarterly figures of the northern region, first quarter, final.pdf\"\r\n\r\n%PDF\r\n" +
           part + "plan.pdf\r\n\r\n%PDF\r\n" + part + "notes.pdf\r\n\r\n%PDF\r\n--b--\r\n";
}

// The owner is declared before the window because the window takes a reference to it; members are
// destroyed in reverse, so the owner also outlives the window.
struct ReaderFixture {
    ReaderOwner owner;
    ReaderWindow w{owner};
    float width;
    float height;
    explicit ReaderFixture(float widthDip = 900, float heightDip = 700) : width(widthDip), height(heightDip) {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        // At 96 dpi one layout unit is one pixel, which lets tests use the same numbers for
        // layout, mouse positions and pixel reads.
        EXPECT_NE(createHeadlessWindow(&w, int(widthDip), int(heightDip), 96), 0u);
        w.canvas.useImage(int(widthDip), int(heightDip), 96);
        // The accent is copied once here. A test that changes owner.theme afterwards has to set it
        // again if the accent matters.
        w.options.accent = owner.theme[Role::accent];
    }
    // Shows the message as the main window does once it has arrived.
    void show(std::unique_ptr<Message> m) {
        // The uids are read before the message is moved away, and the body is built before the
        // paint that lays it out.
        w.state.clear();
        w.state.uid = m->uid;
        w.state.head.uid = m->uid;
        w.state.message = std::move(m);
        w.buildHtml(w.state, owner.remote);
        w.paint();
    }
    // The nth count drops only on rectangles of the wanted kind, because the kind is tested first.
    // With kinds A, B, A, hot(A, 1) passes the first A and returns the third rectangle.
    const HotRect* hot(int kind, int nth = 0) const {
        for (const HotRect& h : w.hots)
            if (h.kind == kind && nth-- == 0) return &h;
        return nullptr;
    }
    int count(int kind) const {
        int n = 0;
        for (const HotRect& h : w.hots) n += h.kind == kind;
        return n;
    }
    // Sends a press and release at one point, with no movement between, then repaints so that
    // hot() sees the result of the click.
    void press(float x, float y) {
        WindowMessage m;
        m.code = MsgCode::leftDown;
        m.x = int(x);
        m.y = int(y);
        deliverMessage(w.hwnd, m);
        m.code = MsgCode::leftUp;
        deliverMessage(w.hwnd, m);
        w.paint();
    }
    void clickHot(int kind, int nth = 0) {
        const HotRect* h = hot(kind, nth);
        ASSERT_NE(h, nullptr) << "kind " << kind;
        // One unit inside the corner, so cutting the fraction off in press() cannot land outside:
        // a left edge of 10.6 gives 11.6, which becomes 11.
        press(h->rect.x + 1, h->rect.y + 1);
    }
    // The labels of the open menu.
    std::vector<std::u16string> menu() const {
        std::vector<std::u16string> out;
        if (!w.menuOpen) return out;
        for (const MenuItem& m : w.menuItems) out.push_back(m.label);
        return out;
    }
    void choose(const std::u16string& label) {
        for (const MenuItem& m : w.menuItems)
            if (m.label == label && m.action) {
                // The action is copied and the menu closed before it runs, because an action may
                // open another menu and replace the rows being walked.
                auto action = m.action;
                w.menuOpen = false;
                action();
                w.paint();
                return;
            }
        ADD_FAILURE() << "no row";
    }
};

}  // namespace kivo::test
