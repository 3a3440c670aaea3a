// The notes view painted into pictures: the regions each state registers (the Trash button's width, the
// "Empty" button only with something to empty, a trashed note's toolbar and its card without the unlink
// button, "Open email" only for a mailbox this PC has), the rows drawn only inside the list, the wheel, and
// the body left out of a window too low for it. In every theme the list, the editor with a mail card and the
// Trash are kept in $KIVO_TEST_PICTURES to be looked at.

#include <stdlib.h>

#include "app/theme_presets.h"
#include "calendar/cal_env.h"
#include "store/store.h"
#include "tests/app/offline_mailbox.h"
#include "tests/views/notes/notes_fixture.h"
#include "views/notes/mail_ref.h"

namespace kivo::test {
namespace {

class NotesPaint : public NotesTest {
protected:
    void keep(const std::string& name) {
        if (const char* dir = std::getenv("KIVO_TEST_PICTURES")) {
            EXPECT_TRUE(app->canvas.savePng(std::string(dir) + "/" + name + ".png"));
        }
    }
    std::string reference(int64_t acct, int64_t pc) {
        MailRef ref;
        ref.acct = acct;
        ref.pc = pc;
        ref.folder = "INBOX";
        ref.uid = 9;
        ref.subject = "Tickets for Saturday";
        ref.from = "Ann Lee <ann@example.org>";
        ref.date = 1710235230;
        return mailRefJson(ref);
    }
};

TEST_F(NotesPaint, EmptyStatesAndTheTrashButton) {
    App& a = unlocked();
    a.openNotes(-1);
    paint();
    ASSERT_EQ(hotsOf(kHotNotesOrTrash).size(), 1u);
    EXPECT_FLOAT_EQ(hotsOf(kHotNotesOrTrash)[0].rect.width, 36);
    EXPECT_EQ(hotsOf(kHotNotesOrTrash)[0].tooltip, u"Deleted notes (kept 30 days)");
    EXPECT_EQ(hotsOf(kHotNewNote).size(), 2u);  // the list's button and the empty editor's
    EXPECT_TRUE(hotsOf(kHotNotesEmptyTrash).empty());
    EXPECT_EQ(hotsOf(kHotNotesBack).at(0).tooltip, u"Back to mail (Shift+N)");
    keep("notes_empty");

    a.showNotesOrTrash(true);
    paint();
    EXPECT_TRUE(hotsOf(kHotNewNote).empty());
    EXPECT_TRUE(hotsOf(kHotNotesEmptyTrash).empty());
    EXPECT_EQ(hotsOf(kHotNotesOrTrash).at(0).index, 0);  // "Back to notes"

    stored("Binned", "", 1);
    a.reloadNotes();
    a.showNotesOrTrash(false);
    paint();
    // With a number the button is as wide as it plus 42.
    EXPECT_GT(hotsOf(kHotNotesOrTrash).at(0).rect.width, 42);
    a.showNotesOrTrash(true);
    paint();
    EXPECT_EQ(hotsOf(kHotNotesEmptyTrash).size(), 1u);
    EXPECT_EQ(hotsOf(kHotNoteRestore).size(), 1u);
    EXPECT_EQ(hotsOf(kHotNotePurge).size(), 1u);
    EXPECT_TRUE(hotsOf(kHotNoteToTrash).empty());
    EXPECT_TRUE(hotsOf(kHotNoteCopy).empty());
}

TEST_F(NotesPaint, TheMailCardOpensOnlyWhatThisPcHas) {
    const int64_t home = store().saveAccount(offlineMailbox("Home", "me@example.test"));
    const int64_t pc = calendarPcId(store());
    App& a = unlocked();
    a.stopWatchers();
    Note here, away, gone;
    here.title = "Here";
    here.mail = reference(home, pc);
    away.title = "Away";
    away.mail = reference(home, pc + 1);
    gone.title = "Gone";
    gone.mail = reference(5, 0);
    const int64_t hereId = store().saveNote(here), awayId = store().saveNote(away),
                  goneId = store().saveNote(gone);
    a.openNotes(-1);
    struct Case {
        int64_t id;
        bool opens;
    } cases[] = {{hereId, true}, {awayId, false}, {goneId, false}};
    for (const Case& c : cases) {
        a.selectNote(c.id);
        paint();
        EXPECT_EQ(hotsOf(kHotNoteOpenMail).size(), c.opens ? 1u : 0u) << c.id;
        EXPECT_EQ(hotsOf(kHotNoteUnlinkMail).size(), 1u);
    }
    a.selectNote(hereId);
    paint();
    EXPECT_EQ(hotsOf(kHotNoteOpenMail).at(0).tooltip, u"Tickets for Saturday");
    // In the Trash the card stays, without its unlink button.
    a.trashNote(true);
    a.showNotesOrTrash(true);
    a.selectNote(hereId);
    paint();
    EXPECT_EQ(hotsOf(kHotNoteOpenMail).size(), 1u);
    EXPECT_TRUE(hotsOf(kHotNoteUnlinkMail).empty());
    // Unlinking empties the reference and stores it.
    a.showNotesOrTrash(false);
    a.selectNote(awayId);
    a.unlinkNoteMail();
    EXPECT_EQ(store().note(awayId)->mail, "");
}

TEST_F(NotesPaint, OnlyRowsInTheListAreDrawnAndTheWheelScrollsThem) {
    App& a = unlocked();
    for (int i = 0; i < 40; ++i) stored("Note " + std::to_string(i), "body of note " + std::to_string(i));
    a.openNotes(-1);
    paint();
    const size_t shown = hotsOf(kHotNoteRow).size();
    EXPECT_GT(shown, 3u);
    EXPECT_LT(shown, 40u);
    for (const HotRect& h : hotsOf(kHotNoteRow)) {
        EXPECT_GE(h.rect.y, a.notesListRect.y);
        EXPECT_LE(h.rect.y + h.rect.height, a.notesListRect.y + a.notesListRect.height + 0.01f);
    }
    EXPECT_FLOAT_EQ(a.notesContentHeight, 40 * 58 + 10);
    const int64_t top = hotsOf(kHotNoteRow).at(0).id;
    const Rect list = a.notesListRect;
    a.onWheel(list.x + 20, list.y + 20, -120);
    EXPECT_FLOAT_EQ(a.notesScroll, 105);
    paint();
    EXPECT_NE(hotsOf(kHotNoteRow).at(0).id, top);
    for (int i = 0; i < 100; ++i) a.onWheel(list.x + 20, list.y + 20, -120);
    EXPECT_FLOAT_EQ(a.notesScroll, a.notesContentHeight - list.height);
    // Keys walk the list; the ends stay.
    a.selectNote(a.visibleNotes().front()->id);
    key(kKeyUp);
    EXPECT_EQ(a.selectedNote, a.visibleNotes().front()->id);
    key(kKeyDown);
    EXPECT_EQ(a.selectedNote, a.visibleNotes()[1]->id);
    key('K');
    EXPECT_EQ(a.selectedNote, a.visibleNotes().front()->id);
    a.selectNote(a.visibleNotes().back()->id);
    key('J');
    EXPECT_EQ(a.selectedNote, a.visibleNotes().back()->id);
    const int64_t last = a.selectedNote;
    key(kKeyDelete);
    EXPECT_NE(store().note(last)->trashed, 0);
    key('N', true);
    EXPECT_EQ(a.selectedNote, 0);
    EXPECT_EQ(a.focusedField, &a.noteTitle);
    key(kKeyEscape);
    key('F', true);
    EXPECT_EQ(a.focusedField, &a.noteSearch);
}

TEST_F(NotesPaint, AWindowTooLowForTheBodyLeavesItOut) {
    const int64_t home = store().saveAccount(offlineMailbox("Home", "me@example.test"));
    App& a = unlocked(1200, 230);
    a.stopWatchers();
    Note n;
    n.title = "Short";
    n.mail = reference(home, calendarPcId(store()));
    store().saveNote(n);
    a.openNotes(-1);
    paint();
    for (const HotRect& h : hotsOf(kHotArea)) EXPECT_NE(h.area, &a.noteBody);
    start(1200, 760).afterUnlock();
    app->closeSheet();
    app->openNotes(-1);
    paint();
    bool body = false;
    for (const HotRect& h : hotsOf(kHotArea)) body = body || h.area == &app->noteBody;
    EXPECT_TRUE(body);
}

TEST_F(NotesPaint, PicturesInEveryTheme) {
    const int64_t home = store().saveAccount(offlineMailbox("Home", "me@example.test"));
    App& a = unlocked();
    a.stopWatchers();
    stored("Groceries", "milk\neggs\nflour");
    stored("", "Call the plumber about the kitchen sink before Friday noon please\nand the garden tap");
    Note linked;
    linked.title = "Saturday plans";
    linked.body = "Meet at the box office.\nBring the tickets.";
    linked.mail = reference(home, calendarPcId(store()));
    const int64_t linkedId = store().saveNote(linked);
    stored("Old list", "eggs", 1);
    a.openNotes(linkedId);
    for (size_t i = 0; i < themePresets().size(); ++i) {
        a.setTheme(static_cast<int>(i));
        a.showNotesOrTrash(false);
        a.selectNote(linkedId);
        paint();
        keep("notes_mail_card_" + a.theme().id);
        a.showNotesOrTrash(true);
        paint();
        keep("notes_trash_" + a.theme().id);
    }
}

}  // namespace
}  // namespace kivo::test
