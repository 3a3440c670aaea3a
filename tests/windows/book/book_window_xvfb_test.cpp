// The address book window on the test's X server (run under Xvfb), driven with xdotool: J and K move the
// selection only while nothing has the focus, "/" focuses the search box, Enter writes to the contact, a
// contact with a bad address shows its error, a file is imported through GTK's own file chooser, and Esc
// in the empty search box closes the window; photographed along the way.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/wait_until.h"
#include "tests/ui/desktop.h"
#include "tests/windows/book/book_fixture.h"
#include "ui/wide_text.h"
#include "ui/window_placement.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

constexpr int kLeft = 40, kTop = 30;

std::string at(Rect r) {
    return std::to_string(kLeft + int(r.x + r.width / 2)) + " " +
           std::to_string(kTop + int(r.y + r.height / 2));
}

const HotRect* hotOf(BookWindow& w, int kind) {
    for (const HotRect& h : w.hots)
        if (h.kind == kind) return &h;
    return nullptr;
}

class BookWindowXvfb : public test::BookTest {
protected:
    static void SetUpTestSuite() {
        // GTK's file chooser opens on the files used lately, which GTK keeps under the data folder (read
        // once, when first asked): a folder of the test's own, so that every run meets the same chooser
        // and the user's own list is neither read nor added to.
        dataHome = new test::TempDir("kivo-book-xvfb");
        setenv("XDG_DATA_HOME", dataHome->path().c_str(), 1);
        ASSERT_TRUE(initUi()) << "needs an X server";
        ASSERT_TRUE(Canvas::loadBuiltinFonts());
    }
    static void TearDownTestSuite() {
        delete dataHome;
        dataHome = nullptr;
    }
    static inline test::TempDir* dataHome = nullptr;
};

TEST_F(BookWindowXvfb, KeysDialogsAndPictures) {
    add("Ann Smith", "ann@example.org", "ann@home.example", "+1 555 0100", "Acme", "Met at the fair");
    add("Bob Jones", "bob@example.org", "", "", "Jones & Co");
    add("Cy Young", "cy@example.org");
    WindowPlacement placement;
    placement.normal = {kLeft, kTop, kLeft + 980, kTop + 700};
    store->setSetting(kBookPlacement, encodePlacement(placement));
    windows.push_back(std::make_unique<BookWindow>(*host, *host));
    BookWindow& w = *windows.back();
    ASSERT_TRUE(w.open(0));
    ASSERT_TRUE(test::waitUntil(5000, [&] {
        pumpUi(20);
        return !w.hots.empty();
    }));
    ASSERT_EQ(w.focusedField, &w.searchField);
    EXPECT_EQ(w.nameField.text, u"Ann Smith");
    std::printf("screenshot: %s\n", screenshot("book_list.png").c_str());

    // Typed into the search box, J and K are text (and "j" finds Bob Jones first).
    ASSERT_EQ(xdo("type --delay 30 'jk'"), 0);
    EXPECT_EQ(w.searchField.text, u"jk");
    EXPECT_EQ(w.nameField.text, u"Bob Jones");
    ASSERT_EQ(xdo("key BackSpace BackSpace"), 0);
    EXPECT_EQ(w.filtered.size(), 3u);
    // Into the form and out of it: with nothing focused they move the selection.
    ASSERT_EQ(xdo("key Tab key Escape"), 0);
    ASSERT_EQ(w.focusedField, nullptr);
    ASSERT_EQ(xdo("key j"), 0);
    EXPECT_EQ(w.nameField.text, u"Cy Young");
    ASSERT_EQ(xdo("key j key k key k"), 0);
    EXPECT_EQ(w.nameField.text, u"Ann Smith");
    std::printf("screenshot: %s\n", screenshot("book_contact.png").c_str());

    // Enter writes to the contact.
    ASSERT_EQ(xdo("key Return"), 0);
    ASSERT_EQ(host->composed.size(), 1u);
    EXPECT_EQ(host->composed[0].to, "Ann Smith <ann@example.org>");

    // "/" focuses the search box without typing itself.
    ASSERT_EQ(xdo("key slash"), 0);
    EXPECT_EQ(w.focusedField, &w.searchField);
    EXPECT_EQ(w.searchField.text, u"");

    // An address with a space: Enter in the field shows the error.
    w.focusField(&w.emailField);
    ASSERT_EQ(xdo("key ctrl+a type --delay 20 'ann smith@example.org'"), 0);
    ASSERT_EQ(xdo("key Return"), 0);
    EXPECT_EQ(w.status, u"That email address doesn't look right.");
    EXPECT_TRUE(w.statusIsError);
    std::printf("screenshot: %s\n", screenshot("book_editor_error.png").c_str());
    ASSERT_EQ(xdo("key ctrl+a type --delay 20 'ann@example.org'"), 0);
    ASSERT_EQ(xdo("key Return"), 0);
    EXPECT_EQ(w.status, u"Saved");

    // Import through GTK's file chooser: the path typed into its location box. One command: the chooser's
    // own loop runs until it is answered.
    const std::string file = std::string(KIVO_FIXTURES "/contacts/vcard30.vcf");
    const HotRect* import = hotOf(w, kHotBookImport);
    ASSERT_NE(import, nullptr);
    const std::string chooser = (std::filesystem::current_path() / "book_import_chooser.png").string();
    setOpenFileChooser({});                    // the real chooser, not the fixture's answers
    setenv("GSETTINGS_BACKEND", "memory", 1);  // its settings stay in the test
    // One shell script, each step bounded. The chooser runs its own loop until it is answered, and the
    // window's loop (this thread) waits in it: the path is typed again while the chooser stays open (on a
    // busy machine it may take keys late), and a chooser that never took it is cancelled, so the test
    // fails instead of waiting for ever.
    const std::string find = "xdotool search --onlyvisible --name 'Import contacts'";
    const std::string await = "xdotool search --sync --onlyvisible --name 'Import contacts'";
    const std::string answer =
        "timeout 20 xdotool mousemove " + at(import->rect) + " click 1 && timeout 60 " + await +
        " >/dev/null && for try in 1 2 3 4 5; do d=$(" + find +
        " | head -n 1); [ -n \"$d\" ] || exit 0; timeout 20 xdotool windowfocus --sync $d sleep 1 key ctrl+l "
        "sleep 0.5 key ctrl+a; timeout 20 xdotool type --delay 10 '" +
        file + "'; sleep 0.5; [ $try = 1 ] && import -window root " + chooser +
        "; timeout 20 xdotool key Return; for i in $(seq 40); do " + find +
        " >/dev/null || exit 0; sleep 0.5; done; done; exit 1";
    const std::string cancel = "timeout 60 " + await + " windowfocus --sync %1 key Escape >/dev/null; exit 1";
    const std::string script = dir.write("answer_chooser.sh", answer + "\n");
    ASSERT_EQ(test::runWhilePumping("timeout 90 sh " + script + " || (" + cancel + ")", 300000), 0);
    std::printf("screenshot: %s\n", chooser.c_str());
    ASSERT_TRUE(test::waitUntil(20000, [&] {
        pumpUi(20);
        return !w.busy() && w.toastText.rfind(u"Imported", 0) == 0;
    })) << toUtf8(w.toastText);
    EXPECT_EQ(w.toastText, u"Imported 3 new");
    EXPECT_EQ(w.contacts.size(), 6u);
    pumpUi(200);
    std::printf("screenshot: %s\n", screenshot("book_import_summary.png").c_str());

    // Esc in the empty search box closes the window.
    w.focusField(&w.searchField);
    ASSERT_EQ(xdo("key Escape"), 0);
    ASSERT_TRUE(test::waitUntil(5000, [&] {
        pumpUi(20);
        return w.hwnd == 0;
    }));
    EXPECT_EQ(host->closed.size(), 1u);
}

}  // namespace
}  // namespace kivo
