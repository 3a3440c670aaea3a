// The notes view on the X server (run under Xvfb), used with xdotool like a person would and photographed:
// the list and the editor, a new note typed and saved by itself, its copy read back from the clipboard
// with xclip, a note with its mail card and the way back to that mail, the Trash, and the empty states.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/app.h"
#include "calendar/cal_env.h"
#include "platform/message_box.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/offline_mailbox.h"
#include "tests/ui/desktop.h"
#include "views/notes/mail_ref.h"

namespace kivo {
namespace {

using test::runWhilePumping;
using test::screenshot;
using test::xdo;

class NotesWindow : public test::MainWindowTest {
protected:
    ~NotesWindow() override { setMessageBoxHandler({}); }

    // The main window on the desktop, unlocked, with no sheet open, in front.
    App& restart() {
        EXPECT_TRUE(openOnDesktop([&] { return app->sheet == kSheetNone; }));
        bringWindowToFront(app->hwnd);
        pumpUi(300);
        return *app;
    }
    // Clicks the middle of the last region of that kind (and id, when given) as last painted.
    void clickHot(int kind, int64_t id = -1, int index = -1) {
        app->paint();
        HotRect found;
        for (const HotRect& h : app->hots)
            if (h.kind == kind && (id < 0 || h.id == id) && (index < 0 || h.index == index)) found = h;
        ASSERT_EQ(found.kind, kind);
        ASSERT_EQ(xdo("mousemove " + std::to_string(int(found.rect.x + found.rect.width / 2)) + " " +
                      std::to_string(int(found.rect.y + found.rect.height / 2)) + " click 1"),
                  0);
    }
    std::string clipboard() {
        const std::string out = dir.file("clip.txt");
        EXPECT_EQ(runWhilePumping("xclip -o -selection clipboard > " + out), 0);
        std::ifstream in(out, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    Note note(const std::string& title, const std::string& body, const std::string& mail = {}) {
        Note n;
        n.title = title;
        n.body = body;
        n.mail = mail;
        n.id = store->saveNote(n);
        return n;
    }
};

TEST_F(NotesWindow, WriteFindTrashRestoreAndGoBackToTheMail) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    const int64_t account = test::cachedMessage(*store);
    MailRef ref;
    ref.acct = account;
    ref.pc = calendarPcId(*store);
    ref.folder = "INBOX";
    ref.uid = 9;
    ref.uv = 7;
    ref.subject = "Tickets for Saturday";
    ref.from = "Ann Lee <ann@example.org>";
    ref.date = 1710235230;
    const Note linked =
        note("Saturday plans", "Meet at the box office.\nBring the tickets.", mailRefJson(ref));
    note("", "Call the plumber about the kitchen sink before Friday noon please\nand the garden tap");
    MailRef elsewhere = ref;
    elsewhere.pc = ref.pc + 1;
    note("From the other PC", "", mailRefJson(elsewhere));
    const Note binned = note("Old shopping list", "eggs\nflour");
    store->trashNote(binned.id, true);
    App& w = restart();

    // Shift+N opens the notes with the newest note.
    ASSERT_EQ(xdo("key shift+n"), 0);
    ASSERT_TRUE(settle([&] { return w.notesOpen; }));
    screenshot("notes_list_and_editor.png");
    clickHot(kHotNoteRow, linked.id);
    ASSERT_TRUE(settle([&] { return w.selectedNote == linked.id; }));
    screenshot("notes_mail_card.png");

    // A new note, typed: it saves by itself once the typing stops.
    clickHot(kHotNewNote);
    ASSERT_TRUE(settle([&] { return w.focusedField == &w.noteTitle; }));
    ASSERT_EQ(xdo("type --delay 20 'Trip plan'"), 0);
    ASSERT_EQ(xdo("key Return"), 0);
    ASSERT_EQ(xdo("type --delay 20 'Pack bags'"), 0);
    ASSERT_TRUE(settle([&] {
        for (const Note& n : store->notes())
            if (n.title == "Trip plan" && n.body == "Pack bags") return true;
        return false;
    }));
    EXPECT_TRUE(settle([&] { return w.noteStatus == u"Saved"; }));
    screenshot("notes_editor_saved.png");

    // Its copy on the clipboard, as another program reads it.
    clickHot(kHotNoteCopy);
    ASSERT_TRUE(settle([&] { return w.toastText == u"Copied"; }));
    EXPECT_EQ(clipboard(), "Trip plan\n\nPack bags");

    // The search finds the linked mails' sender.
    w.paint();
    Rect search;
    for (const HotRect& h : w.hots)
        if (h.kind == kHotField && h.field == &w.noteSearch) search = h.rect;
    ASSERT_EQ(xdo("mousemove " + std::to_string(int(search.x + search.width / 2)) + " " +
                  std::to_string(int(search.y + search.height / 2)) + " click 1"),
              0);
    ASSERT_TRUE(settle([&] { return w.focusedField == &w.noteSearch; }));
    ASSERT_EQ(xdo("type --delay 20 'ann@'"), 0);
    ASSERT_TRUE(settle([&] { return w.visibleNotes().size() == 2; }));
    for (const Note* n : w.visibleNotes()) EXPECT_FALSE(n->mail.empty());
    ASSERT_EQ(xdo("type --delay 20 'zzz'"), 0);
    ASSERT_TRUE(settle([&] { return w.visibleNotes().empty(); }));
    screenshot("notes_no_match.png");
    ASSERT_EQ(xdo("key Escape"), 0);
    ASSERT_TRUE(settle([&] { return w.noteSearch.text.empty(); }));

    // To the Trash and back.
    clickHot(kHotNoteRow, linked.id);
    ASSERT_TRUE(settle([&] { return w.selectedNote == linked.id; }));
    clickHot(kHotNoteToTrash);
    ASSERT_TRUE(settle([&] { return store->note(linked.id)->trashed != 0; }));
    clickHot(kHotNotesOrTrash, -1, 1);
    ASSERT_TRUE(settle([&] { return w.notesTrashView && w.selectedNote == linked.id; }));
    screenshot("notes_trash.png");
    clickHot(kHotNoteRestore);
    ASSERT_TRUE(settle([&] { return store->note(linked.id)->trashed == 0; }));

    // Emptying the Trash, confirmed: the Trash's empty state.
    setMessageBoxHandler([](const MessageBoxRequest&) { return BoxAnswer::ok; });
    clickHot(kHotNotesEmptyTrash);
    ASSERT_TRUE(settle([&] { return w.noteList.size() == 4u; }));
    EXPECT_FALSE(store->note(binned.id));
    screenshot("notes_trash_empty.png");

    // Back to the mail of a note: the mail view opens that message.
    clickHot(kHotNotesOrTrash, -1, 0);
    ASSERT_TRUE(settle([&] { return !w.notesTrashView; }));
    clickHot(kHotNoteRow, linked.id);
    ASSERT_TRUE(settle([&] { return w.selectedNote == linked.id; }));
    clickHot(kHotNoteOpenMail);
    ASSERT_TRUE(settle([&] { return !w.notesOpen && w.curUid == 9 && w.paneReader.message; }));
    EXPECT_EQ(w.curAccount, account);
    screenshot("notes_opened_mail.png");
}

TEST_F(NotesWindow, TheEmptyStates) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    test::cachedMessage(*store);
    App& w = restart();
    ASSERT_EQ(xdo("key shift+n"), 0);
    ASSERT_TRUE(settle([&] { return w.notesOpen; }));
    EXPECT_EQ(w.selectedNote, -1);
    screenshot("notes_empty.png");
    ASSERT_EQ(xdo("key shift+n"), 0);
    ASSERT_TRUE(settle([&] { return !w.notesOpen; }));
}

}  // namespace
}  // namespace kivo
