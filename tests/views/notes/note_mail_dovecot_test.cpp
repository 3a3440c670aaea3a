// Notes and tasks made from messages of a mailbox on Dovecot: the message is read without marking it seen
// (another client sees no \Seen), the note or task names it by this PC's number and the mailbox's id and
// opens it again; with Dovecot stopped the note or task is still made, from the row of the list.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calendar/cal_env.h"
#include "store/store.h"
#include "tests/app/dovecot_main_window.h"
#include "tests/peers/mail_filler.h"
#include "ui/reader/reader_state.h"
#include "ui/wide_text.h"
#include "views/notes/mail_ref.h"

namespace kivo {
namespace {

constexpr int kMessages = 20;  // the oldest are not fetched ahead: making a note reads them from IMAP

std::string letter(int n) {
    return "From: " + std::string(n == 2 ? "" : "Sender " + std::to_string(n) + " ") + "<s" +
           std::to_string(n) + "@example.org>\r\nTo: Reader <reader@example.test>\r\nSubject: Letter " +
           std::to_string(n) + "\r\nDate: Tue, 12 Mar 2024 10:20:30 +0100\r\nMessage-ID:  <letter" +
           std::to_string(n) +
           "@example.org> \r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe text of letter " +
           std::to_string(n) + ".\r\n";
}

class NoteMailDovecot : public test::DovecotMainWindow {
protected:
    NoteMailDovecot() : DovecotMainWindow(test::MailPeers::dovecotOnly()) {}

    void SetUp() override {
        DovecotMainWindow::SetUp();
        for (int n = 1; n <= kMessages; ++n) ASSERT_EQ(other().append("INBOX", letter(n), {}), uint64_t(n));
        id = store->saveAccount(mailbox());
        ASSERT_TRUE(openListed([&] { return app->rows.size() == kMessages; }));
        app->stopWatchers();
        drain();  // the bodies fetched ahead are in
    }
    bool cached(uint64_t uid) {
        return store->hasBody(id, "INBOX", store->folderState(id, "INBOX").uidvalidity, uid);
    }
    MailRef made() {
        const Note* n = app->currentNote();
        return n ? parseMailRef(n->mail).value_or(MailRef{}) : MailRef{};
    }
};

TEST_F(NoteMailDovecot, ANoteFromARowLeavesTheMessageUnseenAndLeadsBackToIt) {
    ASSERT_FALSE(cached(1));
    app->noteFromMail(id, "INBOX", 1, nullptr);
    ASSERT_TRUE(settle([&] { return app->notesOpen && app->selectedNote > 0; }));
    const MailRef ref = made();
    EXPECT_EQ(ref.acct, id);
    EXPECT_EQ(ref.pc, calendarPcId(*store));
    EXPECT_EQ(ref.folder, "INBOX");
    EXPECT_EQ(ref.uid, 1u);
    EXPECT_EQ(ref.uv, int64_t(store->folderState(id, "INBOX").uidvalidity));
    EXPECT_EQ(ref.msgid, "<letter1@example.org>");
    EXPECT_EQ(ref.subject, "Letter 1");
    EXPECT_EQ(ref.from, "Sender 1 <s1@example.org>");
    EXPECT_EQ(ref.date, 1710235230);
    EXPECT_EQ(app->currentNote()->title, "Letter 1");
    EXPECT_EQ(app->focusedArea, &app->noteBody);
    EXPECT_EQ(store->note(app->selectedNote)->mail, app->currentNote()->mail);
    EXPECT_FALSE(test::seenOnServer(other(), "INBOX", 1));

    // A sender without a name is named by the address alone.
    app->noteFromMail(id, "INBOX", 2, nullptr);
    ASSERT_TRUE(settle([&] { return made().uid == 2u; }));
    EXPECT_EQ(made().from, "s2@example.org");
    EXPECT_FALSE(test::seenOnServer(other(), "INBOX", 2));

    // Back to the first message: the mail view opens it.
    const Note* first = nullptr;
    for (const Note& n : app->noteList)
        if (n.title == "Letter 1") first = &n;
    ASSERT_TRUE(first);
    app->selectNote(first->id);
    app->openNoteMail();
    EXPECT_FALSE(app->notesOpen);
    ASSERT_TRUE(settle([&] { return app->paneReader.message && app->paneReader.uid == 1; }, 60000));
    EXPECT_EQ(app->curFolder, "INBOX");
    EXPECT_EQ(app->paneReader.message->subject, "Letter 1");
}

TEST_F(NoteMailDovecot, WithDovecotStoppedTheNoteIsMadeFromTheRow) {
    ASSERT_FALSE(cached(3));
    servers.stopDovecot();
    app->noteFromMail(id, "INBOX", 3, nullptr);
    const bool made_ = settle([&] { return app->notesOpen && app->selectedNote > 0; }, 60000);
    servers.startDovecot();
    ASSERT_TRUE(made_);
    const MailRef ref = made();
    EXPECT_EQ(ref.subject, "Letter 3");
    EXPECT_EQ(ref.from, "Sender 3 <s3@example.org>");
    EXPECT_EQ(ref.msgid, "");
    EXPECT_EQ(ref.uid, 3u);
    EXPECT_NE(ref.uv, 0);
    EXPECT_EQ(app->currentNote()->title, "Letter 3");

    // No row either: an empty title, and "date" 0.
    servers.stopDovecot();
    app->noteFromMail(id, "INBOX", 777, nullptr);
    const bool bare = settle([&] { return made().uid == 777u; }, 60000);
    servers.startDovecot();
    ASSERT_TRUE(bare);
    EXPECT_EQ(made().date, 0);
    EXPECT_EQ(app->currentNote()->title, "");
    EXPECT_EQ(app->currentNote()->id, app->selectedNote);  // stored at once all the same

    // A mailbox the window does not have makes nothing.
    const size_t notes = app->noteList.size();
    app->noteFromMail(id + 100, "INBOX", 1, nullptr);
    EXPECT_EQ(app->noteList.size(), notes);
}

TEST_F(NoteMailDovecot, ATaskFromARowIsNamedByTheSubjectAndLeavesTheMessageUnseen) {
    ASSERT_FALSE(cached(5));
    app->taskFromMail(id, "INBOX", 5, nullptr, false);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetTaskEditor; }));
    EXPECT_EQ(app->taskEd.title.text, u"Letter 5");
    EXPECT_FALSE(app->taskEd.reminderMode);
    const MailRef ref = parseMailRef(app->taskEd.task.mail).value_or(MailRef{});
    EXPECT_EQ(ref.msgid, "<letter5@example.org>");
    EXPECT_EQ(ref.uid, 5u);
    EXPECT_EQ(ref.acct, id);
    EXPECT_FALSE(test::seenOnServer(other(), "INBOX", 5));
    app->saveTask();
    ASSERT_EQ(app->sheet, kSheetNone) << toUtf8(app->taskEd.error);
    bool stored = false;
    for (const CalEvent& e : store->events(false))
        stored = stored || (e.kind == "task" && e.title == "Letter 5" && e.mail == app->taskEd.task.mail);
    EXPECT_TRUE(stored);

    // With Dovecot stopped a reminder is made from the row, without a Message-ID.
    ASSERT_FALSE(cached(4));
    servers.stopDovecot();
    app->taskFromMail(id, "INBOX", 4, nullptr, true);
    const bool opened = settle([&] { return app->sheet == kSheetTaskEditor; }, 60000);
    servers.startDovecot();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(app->taskEd.reminderMode);
    EXPECT_EQ(app->taskEd.title.text, u"Letter 4");
    const MailRef row = parseMailRef(app->taskEd.task.mail).value_or(MailRef{});
    EXPECT_EQ(row.msgid, "");
    EXPECT_EQ(row.from, "Sender 4 <s4@example.org>");
    EXPECT_NE(row.uv, 0);
}

}  // namespace
}  // namespace kivo
