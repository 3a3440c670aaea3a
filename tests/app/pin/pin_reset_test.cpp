// "kivo --reset-pin" under Xvfb, answered with xdotool and photographed: on a linked PC against the Kivo
// server double, on an unlinked one, and cancelled beside a running copy.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"

namespace kivo::test {
namespace {

// A PC whose user forgot the PIN: locked out, with a mailbox of its own (mail and a saved password), one
// whose saved password cannot be opened here, a mailbox on the linked Kivo server, and sync cursors.
class ResetTest : public ProgramTest {
protected:
    ResetTest() { test::TestCa::get().trust(); }

    // Fills the database directly, before any start of the program; the local Store closes on
    // return. The argument decides only whether the link gets its key: the server's address, its
    // mailbox and the cursors are stored either way.
    void makeFixture(bool linked) {
        std::filesystem::create_directories(dir.file("data/Kivo"));
        Store store(database());
        Account own;
        own.label = own.email = own.username = "ann@example.org";
        own.imapHost = own.smtpHost = "mail.example.org";
        own.password = "own secret";
        ownId = store.saveAccount(own);
        MsgHead head;
        head.uid = 7;
        head.subject = "Kept";
        store.saveHeads(ownId, "INBOX", {head});
        Account foreign = own;
        // Id 0 makes the copy a row of its own instead of an update of the first mailbox.
        foreign.id = 0;
        foreign.email = "bob@example.org";
        foreign.password = "copied";
        foreignId = store.saveAccount(foreign);
        Account onServer = own;
        onServer.id = 0;
        onServer.email = "team@example.org";
        onServer.kind = "server";
        onServer.remoteId = 12;
        store.saveAccount(onServer);
        key = server.issueKey("this PC");
        saveServerLink(store, ServerLink{server.url(), linked ? key : ""});
        store.setSetting("book.since", "41");
        store.setSetting("notes.since", "42");
        store.setSetting("cal.since", "43");
        // The PIN goes first, so the count of 5 stands whatever setPin stores.
        PinLock(store).setPin("2468");
        store.setSetting("pin_failures", "5");
    }

    // Answers the question with the keys, then the closing notice with Return (when one comes).
    int runReset(const std::string& answer, const std::string& shot) {
        // Taken before the start, so that the window of a copy already running is not mistaken for
        // the question.
        std::vector<std::string> before = windows();
        auto reset = start({"--reset-pin"});
        std::string question = newWindow(before, reset.get());
        EXPECT_NE(question, "");
        screenshot(shot);
        press(question, answer);
        // The question is not in the earlier list either, so the search for the notice would find
        // it again while it is still on the screen.
        EXPECT_TRUE(waitUntil(
            kLongestStartMs, [&] { return !shown(question); }, 50))
            << "the question stayed";
        if (answer != "Escape") {
            std::string notice = newWindow(before, reset.get());
            EXPECT_NE(notice, "");
            if (!notice.empty()) press(notice, "Return");
        }
        EXPECT_TRUE(reset->waitExit(kLongestStartMs));
        // A program ended by a signal gives -1, so 0 proves a normal exit.
        return exitCode(reset->status());
    }

    test::KivoServer server;
    std::string key;
    int64_t ownId = 0;
    int64_t foreignId = 0;
};

TEST_F(ResetTest, ResetOnALinkedPcUnlinksAndForgetsTheSecrets) {
    makeFixture(true);
    // Gives the second mailbox a saved password that cannot be opened; the other tests leave it as
    // saved.
    sql("UPDATE accounts SET password_enc=X'4b56533100' WHERE id=" + std::to_string(foreignId));
    EXPECT_EQ(runReset("alt+o", "program_test_reset_question.png"), 0);

    EXPECT_EQ(server.calls("device_unlink").size(), 1u);
    EXPECT_FALSE(server.knowsKey(key));
    EXPECT_EQ(sql("SELECT kind, count(*) FROM accounts GROUP BY kind"), "local|2\n");
    EXPECT_EQ(sql("SELECT count(*) FROM msgs WHERE account_id=" + std::to_string(ownId)), "1\n");
    // Emptied settings keep their rows: a deleted one would be absent from the output and fail the
    // comparison. The server's address stays, only its key goes.
    EXPECT_EQ(sql("SELECT k, v FROM meta WHERE k IN ('link.url', 'link.key', 'book.since', 'notes.since', "
                  "'cal.since', 'pin_hash', 'pin_salt', 'pin_failures', 'pin_last_use') ORDER BY k"),
              "book.since|0\ncal.since|0\nlink.key|\nlink.url|" + server.url() +
                  "\nnotes.since|0\npin_failures|0\npin_hash|\npin_last_use|0\npin_salt|\n");
    Store store(database());
    for (const Account& a : store.accounts()) {
        EXPECT_EQ(a.password, "") << a.email;
        // Shows that the unreadable password is gone, not merely read as empty.
        EXPECT_FALSE(a.passwordUnavailable) << a.email;
    }
    EXPECT_FALSE(loadServerLink(store));
}

TEST_F(ResetTest, ResetOnAnUnlinkedPcStaysOffTheNetwork) {
    makeFixture(false);
    EXPECT_EQ(runReset("alt+o", "program_test_reset_unlinked.png"), 0);
    // The stored address still names the running server double, so a request would have been
    // recorded here.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(sql("SELECT count(*) FROM accounts WHERE kind='server'"), "0\n");
    // A row with an empty value prints a bare newline; a missing row would print nothing.
    EXPECT_EQ(sql("SELECT v FROM meta WHERE k='pin_hash'"), "\n");
}

TEST_F(ResetTest, ACancelledResetChangesNothingEvenBesideARunningCopy) {
    makeFixture(true);
    auto running = start();
    ASSERT_TRUE(showsWindow(*running));
    const std::string query =
        "SELECT * FROM meta ORDER BY k; SELECT id, kind, hex(password_enc) FROM accounts";
    // Read once the running copy shows its window, so that what its start writes is already
    // included.
    const std::string before = sql(query);
    EXPECT_EQ(runReset("Escape", "program_test_reset_beside_running.png"), 0);
    EXPECT_EQ(sql(query), before);
    EXPECT_TRUE(server.requests().empty());
    // Stopped only after the comparison, because ending stores the window's placement in meta.
    EXPECT_EQ(stop(*running), 0);
}

}  // namespace
}  // namespace kivo::test
