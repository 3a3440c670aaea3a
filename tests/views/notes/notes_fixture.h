#pragma once
// A main window past its PIN gate with the notes view at hand, over a store whose note writes are counted
// by the database itself, and message boxes answered by the test.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "tests/app/app_fixture.h"

namespace kivo::test {

class NotesTest : public AppTest {
protected:
    ~NotesTest() override {
        setMessageBoxHandler({});
        if (counter) sqlite3_close(counter);
    }

    App& unlocked(int width = 1200, int height = 760) {
        App& a = start(width, height);
        a.afterUnlock();
        a.closeSheet();  // Without mailboxes the mailbox form opens.
        return a;
    }

    // Runs the window's loop until `done` holds, at most `ms`; whether it holds.
    bool until(const std::function<bool()>& done, int ms = 20000) {
        pumpUi(ms, done);
        return done();
    }

    Note stored(const std::string& title, const std::string& body, int64_t trashedAt = 0) {
        Note n;
        n.title = title;
        n.body = body;
        n.id = store().saveNote(n);
        if (trashedAt) store().trashNote(n.id, true);
        return *store().note(n.id);
    }

    // From here on every insert or update of a note row is counted.
    void countWrites() {
        store();
        ASSERT_EQ(sqlite3_open(dir.file("kivo.sqlite").c_str(), &counter), SQLITE_OK);
        sqlite3_busy_timeout(counter, 5000);
        exec(
            "CREATE TABLE IF NOT EXISTS note_writes(n INTEGER);"
            "CREATE TRIGGER IF NOT EXISTS nw_i AFTER INSERT ON notes BEGIN INSERT INTO note_writes "
            "VALUES(1); END;"
            "CREATE TRIGGER IF NOT EXISTS nw_u AFTER UPDATE ON notes BEGIN INSERT INTO note_writes "
            "VALUES(1); END;");
    }
    int writes() {
        int n = -1;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(counter, "SELECT count(*) FROM note_writes", -1, &s, nullptr);
        if (sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    }
    // Every write of a note fails until allowed again.
    void failWrites(bool fail) {
        if (!counter) countWrites();
        exec(fail ? "CREATE TRIGGER nw_fail_i BEFORE INSERT ON notes BEGIN SELECT RAISE(ABORT, 'disk is "
                    "full'); END;"
                    "CREATE TRIGGER nw_fail_u BEFORE UPDATE ON notes BEGIN SELECT RAISE(ABORT, 'disk is "
                    "full'); END;"
                  : "DROP TRIGGER nw_fail_i; DROP TRIGGER nw_fail_u;");
    }
    // The save that failed while writes failed was reported, kept nothing and left the edit to be saved.
    void expectNotSaved(App& a, int64_t id) {
        EXPECT_TRUE(a.noteDirty);
        EXPECT_EQ(a.noteStatus, u"Not saved");
        EXPECT_TRUE(a.toastWarning);
        EXPECT_NE(a.toastText.find(u"disk is full"), std::u16string::npos);
        EXPECT_EQ(store().note(id)->body, "");
    }
    void exec(const char* sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(counter, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }

    // Message boxes are answered with `answer`; the questions asked are kept.
    void answerBoxes(BoxAnswer answer) {
        setMessageBoxHandler([this, answer](const MessageBoxRequest& r) {
            asked.push_back(r);
            return answer;
        });
    }

    std::vector<std::string> titles(const std::vector<Note*>& notes) {
        std::vector<std::string> out;
        for (const Note* n : notes) out.push_back(n->title);
        return out;
    }

    sqlite3* counter = nullptr;
    std::vector<MessageBoxRequest> asked;
};

}  // namespace kivo::test
