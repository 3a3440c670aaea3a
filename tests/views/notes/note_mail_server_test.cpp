// The way back from a note to its message in a mailbox on the Kivo server double: the server is asked where
// the message is now; a move rewrites the note's reference and opens the message in its new place; a
// server that cannot be reached leaves it where the reference says; any other failure is told and the
// notes stay.

#include "calendar/cal_env.h"
#include "store/store.h"
#include "sync/message.h"
#include "tests/views/notes/server_mailbox_fixture.h"
#include "views/notes/mail_ref.h"

namespace kivo::test {
namespace {

class NoteMailServer : public ServerMailboxTest {
protected:
    void SetUp() override {
        uid = addBudget("<b1@example.test>");
        Note n;
        n.title = "Budget notes";
        n.mail = mailRefJson(budgetRef(uid, "<b1@example.test>"));
        noteId = store().saveNote(n);
        App& a = unlocked();
        a.stopWatchers();
        a.openNotes(-1);
        ASSERT_EQ(a.selectedNote, noteId);
    }
    MailRef reference() { return *parseMailRef(store().note(noteId)->mail); }
    std::vector<KivoRecord> asked() { return server->log("note_find_mail"); }

    uint64_t uid = 0;
    int64_t noteId = 0;
};

TEST_F(NoteMailServer, AMovedMessageIsOpenedWhereItIsNowAndTheNoteFollows) {
    const uint64_t moved = archive(uid);
    app->openNoteMail();
    EXPECT_EQ(app->toastText, u"Finding the email\u2026");
    ASSERT_TRUE(until([&] { return !app->notesOpen; }, 20000));
    ASSERT_EQ(asked().size(), 1u);
    const Json args = asked()[0].args;
    EXPECT_EQ(args.get("account").asInt(), KivoServer::kMailbox);
    EXPECT_EQ(args.get("folder").asString(), "INBOX");
    EXPECT_EQ(args.get("uid").asInt(), int64_t(uid));
    EXPECT_EQ(args.get("uv").asInt(), 1);
    EXPECT_EQ(args.get("msgid").asString(), "<b1@example.test>");
    EXPECT_EQ(app->curAccount, accountId);
    EXPECT_EQ(app->curFolder, "Archive");
    EXPECT_EQ(app->curUid, moved);
    EXPECT_EQ(reference().folder, "Archive");
    EXPECT_EQ(reference().uid, moved);
    EXPECT_EQ(reference().subject, "Budget");  // the rest of the reference stays

    // The next opening asks with the new place.
    app->openNotes(noteId);
    app->openNoteMail();
    ASSERT_TRUE(until([&] { return !app->notesOpen; }, 20000));
    ASSERT_EQ(asked().size(), 2u);
    EXPECT_EQ(asked()[1].args.get("folder").asString(), "Archive");
}

TEST_F(NoteMailServer, AServerOutOfReachOpensWhereTheReferenceSays) {
    for (KivoFault fault : {KivoFault::Unavailable, KivoFault::HangUp}) {
        server->fault("note_find_mail", fault);
        app->openNotes(noteId);
        app->openNoteMail();
        ASSERT_TRUE(until([&] { return !app->notesOpen; }, 40000)) << faultName(fault);
        EXPECT_EQ(app->curFolder, "INBOX");
        EXPECT_EQ(app->curUid, uid);
        EXPECT_EQ(reference().folder, "INBOX");
    }
}

TEST_F(NoteMailServer, AnyOtherFailureIsToldAndTheNoteStays) {
    server->fault("note_find_mail", KivoFault::Broken);
    app->openNoteMail();
    ASSERT_TRUE(until([&] { return app->toastText != u"Finding the email\u2026"; }, 20000));
    EXPECT_TRUE(app->toastWarning);
    EXPECT_EQ(app->toastText, u"Internal server error");
    EXPECT_TRUE(app->notesOpen);
    EXPECT_EQ(app->selectedNote, noteId);
    // A refusal of the server's own.
    server->fault("note_find_mail", KivoFault::NotFound);
    app->openNoteMail();
    ASSERT_TRUE(until([&] { return app->toastText == u"Not found"; }, 20000));
    EXPECT_TRUE(app->notesOpen);
}

TEST_F(NoteMailServer, AReferenceToAMailboxThisPcLacksIsTold) {
    MailRef ref = reference();
    ref.acct = 99;
    Note* n = app->currentNote();
    n->mail = mailRefJson(ref);
    app->openNoteMail();
    EXPECT_EQ(app->toastText, u"That email is in a mailbox this PC doesn't have");
    ref.pc = calendarPcId(store()) + 1;
    ref.acct = accountId;
    n->mail = mailRefJson(ref);
    app->openNoteMail();
    EXPECT_EQ(app->toastText, u"That email is in a mailbox that isn't on this PC any more");
    EXPECT_TRUE(app->notesOpen);
    EXPECT_TRUE(asked().empty());
}

TEST_F(NoteMailServer, ANoteFromTheShownMessageOfAServerMailbox) {
    Message m;
    m.subject = std::string(400, 's');
    m.from = {{"", "bare@example.test"}};
    m.date = 1700000000;
    m.uidvalidity = 5;
    m.messageId = " <shown@example.test>\r\n";
    static_cast<SurfaceOwner&>(*app).noteFromMail(accountId, "INBOX", uid, m);  // as the reader's menu does
    const MailRef ref = *parseMailRef(app->currentNote()->mail);
    EXPECT_EQ(ref.acct, KivoServer::kMailbox);
    EXPECT_EQ(ref.pc, 0);
    EXPECT_EQ(app->currentNote()->mail.find("\"pc\""), std::string::npos);
    EXPECT_EQ(ref.subject.size(), 400u);
    EXPECT_EQ(app->currentNote()->title, std::string(300, 's'));
    EXPECT_EQ(ref.from, "bare@example.test");
    EXPECT_EQ(ref.msgid, "<shown@example.test>");
    EXPECT_EQ(ref.uv, 5);
    EXPECT_GT(app->selectedNote, 0);
    EXPECT_EQ(store().note(app->selectedNote)->title, std::string(300, 's'));
}

}  // namespace
}  // namespace kivo::test
