// The click dispatcher on a seeded message list: ticking, Shift ranges, Ctrl, and the value the read and
// flag buttons set; the options of this PC, the theme, starting with the session, and copying.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/autostart.h"
#include "platform/known_folders.h"
#include "platform/message_box.h"
#include "tests/settings/settings_fixture.h"

namespace kivo {
namespace {

// Sends synthetic clicks through the app's click handling and checks the state they leave: ticked
// rows, the current message, stored settings, the autostart file, the toast and the mailboxes.
// Tests on messages start from seeded(), which fills the rows by hand, so no mailbox is stored.
// The removal test stores real mailboxes instead and answers the confirmation box through a
// handler. Each click carries a kind, then an account, a uid, an index and the Ctrl and Shift
// states, as far as the control needs them.
class Dispatch : public test::SettingsTest {
protected:
    // A shown folder of five rows, uids 50 to 10 (highest first), 40 read and 20 flagged.
    App& seeded() {
        App& a = unlocked();
        // With no mailbox stored, unlocking opens the mailbox form, and nothing behind a sheet can
        // be clicked.
        a.closeSheet();
        a.curAccount = 1;
        a.curFolder = "INBOX";
        // The rows are appended, not replaced, so a second call on the same app would list each
        // uid twice. A row's index is its place here: 50 is 0 and 10 is 4.
        for (uint64_t uid : {50, 40, 30, 20, 10}) {
            MsgHead h;
            h.uid = uid;
            h.seen = uid == 40;
            h.flagged = uid == 20;
            a.rows.push_back(h);
        }
        return a;
    }
};

TEST_F(Dispatch, RowsAreTickedByTheBoxTheRowAndRanges) {
    using Uids = std::set<uint64_t>;
    struct Click {
        int kind;
        uint64_t uid;
        int index;
        bool ctrl, shift;
    };
    struct Case {
        const char* what;
        uint64_t current;
        Uids tickedBefore;
        Click click;
        Uids tickedAfter;
        uint64_t currentAfter;
    };
    // Uid and index in a click must name the same row, such as 20 at index 3. A Shift range runs
    // from the current message to the clicked row, both included: from 40 (index 1) to 20 (index
    // 3) it ticks 40, 30 and 20. It adds to earlier ticks and leaves the current message alone.
    // Current 0 means none, so Shift then opens the row, while 99 is set but not listed, so
    // nothing changes.
    const Case cases[] = {
        {"tick all, none ticked", 0, {}, {kHotTickAll, 0, 0, false, false}, {50, 40, 30, 20, 10}, 0},
        {"tick all, some ticked", 0, {30}, {kHotTickAll, 0, 0, false, false}, {50, 40, 30, 20, 10}, 0},
        {"tick all, all ticked", 0, {50, 40, 30, 20, 10}, {kHotTickAll, 0, 0, false, false}, {}, 0},
        {"tick box on", 0, {}, {kHotRowTick, 30, 2, false, false}, {30}, 0},
        {"tick box off", 0, {30, 10}, {kHotRowTick, 30, 2, false, false}, {10}, 0},
        {"Ctrl on a row ticks it", 40, {}, {kHotMessageRow, 20, 3, true, false}, {20}, 40},
        {"Ctrl on a ticked row", 40, {20}, {kHotMessageRow, 20, 3, true, false}, {}, 40},
        {"Shift downwards", 40, {}, {kHotMessageRow, 20, 3, false, true}, {40, 30, 20}, 40},
        {"Shift upwards", 20, {}, {kHotMessageRow, 50, 0, false, true}, {50, 40, 30, 20}, 20},
        {"Shift keeps ticked rows", 40, {10}, {kHotMessageRow, 30, 2, false, true}, {40, 30, 10}, 40},
        {"Shift onto the current row", 30, {}, {kHotMessageRow, 30, 2, false, true}, {30}, 30},
        {"Shift, current not in the list", 99, {}, {kHotMessageRow, 20, 3, false, true}, {}, 99},
        {"Shift without a current message opens", 0, {}, {kHotMessageRow, 20, 3, false, true}, {}, 20},
        {"a plain click opens", 40, {10}, {kHotMessageRow, 30, 2, false, false}, {10}, 30},
    };
    App& a = seeded();
    for (const Case& c : cases) {
        // Both are set afresh for every case, since the app is shared and the click before has
        // changed them.
        a.curUid = c.current;
        a.tickedUids = c.tickedBefore;
        clickKind(c.click.kind, 1, c.click.uid, c.click.index, c.click.ctrl, c.click.shift);
        EXPECT_EQ(a.tickedUids, c.tickedAfter) << c.what;
        EXPECT_EQ(a.curUid, c.currentAfter) << c.what;
    }
}

TEST_F(Dispatch, ReadAndFlagFollowTheTickedRowsElseTheCurrentMessage) {
    struct Case {
        const char* what;
        uint64_t current;
        std::set<uint64_t> ticked;
        // In ascending order, as the ticks sit in a std::set: ticking 50, 30 and 10 gives 10, 30,
        // 50.
        std::vector<uint64_t> selection;
        bool read, flag;  // the values a click on each button sets
    };
    // A button sets the opposite of what the selection has. In the first case the current message
    // 40 is read but not ticked, so only the unread 10, 30 and 50 count and the click marks them
    // read. With 40 alone the click sets unread. A uid outside the list counts as neither read nor
    // flagged, so both values are true.
    const Case cases[] = {
        {"three ticked, current read", 40, {50, 30, 10}, {10, 30, 50}, true, true},
        {"current unread, not flagged", 30, {}, {30}, true, true},
        {"current read", 40, {}, {40}, false, true},
        {"current flagged", 20, {}, {20}, true, false},
        {"current not in the list", 99, {}, {99}, true, true},
    };
    App& a = seeded();
    for (const Case& c : cases) {
        a.curUid = c.current;
        a.tickedUids = c.ticked;
        EXPECT_EQ(a.selectedUids(), c.selection) << c.what;
        EXPECT_EQ(a.flagClickValue("\\Seen"), c.read) << c.what;
        EXPECT_EQ(a.flagClickValue("\\Flagged"), c.flag) << c.what;
    }
}

TEST_F(Dispatch, OptionsThemeAndThePaneChangeAndAreStored) {
    App& a = seeded();
    struct Case {
        int kind;
        // A pointer to member, so that one loop can read three different options of the same App.
        bool App::*option;
        const char* key;
    };
    const Case cases[] = {{kHotOptionTray, &App::optTray, "opt_tray"},
                          {kHotOptionNotify, &App::optNotify, "opt_notify"},
                          {kHotOptionRemote, &App::optRemote, "opt_remote"}};
    for (const Case& c : cases) {
        // The options start switched on, which makes the first click store "0" and the second "1".
        ASSERT_TRUE(a.*c.option);
        clickKind(c.kind);
        EXPECT_FALSE(a.*c.option) << c.key;
        EXPECT_EQ(store().getSetting(c.key, ""), "0");
        clickKind(c.kind);
        EXPECT_TRUE(a.*c.option) << c.key;
        EXPECT_EQ(store().getSetting(c.key, ""), "1");
    }
    clickKind(kHotThemeButton);
    EXPECT_EQ(store().getSetting("ui_theme", ""), "classic");
    clickKind(kHotThemeChoice, 0, 0, 3);
    EXPECT_EQ(a.theme().id, "light");
    // Compared with its earlier value, as the test does not fix which state the pane starts in.
    const bool pane = a.paneOn();
    clickKind(kHotPaneToggle);
    EXPECT_NE(a.paneOn(), pane);
    a.listShown = false;
    clickKind(kHotReaderBack);
    EXPECT_TRUE(a.listShown);
    // Kinds no control has do nothing.
    clickKind(179);
    clickKind(6);
}

TEST_F(Dispatch, StartingWithTheSessionFlipsTheAutostartEntry) {
    seeded();
    const std::string path = autostartPath();
    // Checked before the first click, so that the entry is written below the test's own directory
    // and not into the user's real autostart folder.
    ASSERT_EQ(path, dir.file("config") + "/autostart/kivo.desktop");
    ASSERT_FALSE(autostartEnabled());
    clickKind(kHotStartWithSession);
    ASSERT_TRUE(autostartEnabled());
    std::ifstream in(path);
    std::stringstream entry;
    entry << in.rdbuf();
    // The line breaks at both ends make this match a whole line, with nothing before Exec or after
    // --tray.
    EXPECT_NE(entry.str().find("\nExec=\"" + programPath() + "\" --tray\n"), std::string::npos)
        << entry.str();
    EXPECT_NE(entry.str().find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    clickKind(kHotStartWithSession);
    EXPECT_FALSE(autostartEnabled());

    // What the entry format reserves is escaped inside the quotes.
    EXPECT_EQ(autostartExec("/opt/my kivo/kivo"), "\"/opt/my kivo/kivo\" --tray");
    // Two layers of escaping add up: a quote, dollar or backtick gets a backslash for the quoted
    // argument, and that backslash is doubled for the entry's string value. One backslash
    // therefore becomes four. A per cent sign is doubled instead, because a single one starts a
    // field code.
    EXPECT_EQ(autostartExec("/a\"b$c`d\\e%f"), "\"/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\" --tray");
}

TEST_F(Dispatch, ServerCheckCommandsAndTheConsoleAreCopied) {
    App& a = seeded();
    // Commands are copied only from a report that came over the https link in use.
    a.serverLink = std::make_shared<const ServerLink>(
        ServerLink{"https://kivo.example/kivo", "kdk_0123456789abcdef0123"});
    // Two checks, so indexes 0 and 1 exist and 2 is the first one out of range.
    a.serverReport = Json::parse(R"({"checks":[{"commands":["a","b"]},{}]})");
    a.reportLink = a.serverLink;
    clickKind(kHotCopyCheckCommands, 0, 0, 1);  // no "commands": an empty text, still copied
    EXPECT_EQ(a.toastText, u"Commands copied");
    // Emptied so that a toast left by the click before cannot pass for a new one.
    a.toastText.clear();
    clickKind(kHotCopyCheckCommands, 0, 0, 2);  // out of range: nothing
    EXPECT_TRUE(a.toastText.empty());
    a.serverLog.push_back({1700000000.5, "kivod", "info", "hello", 12});
    clickKind(kHotConsoleCopy);
    EXPECT_EQ(a.toastText, u"Console copied");
}

TEST_F(Dispatch, RemovingAMailboxAsksAndWorksForASwitchedOffOneToo) {
    const int64_t first = addMailbox("first@example.test");
    const int64_t second = addMailbox("second@example.test");
    const int64_t off = addMailbox("off@example.test", false);
    App& a = unlocked();
    ASSERT_EQ(a.sheet, kSheetNone);
    // Three mailboxes are stored, but the switched-off one is not loaded into the app's list.
    ASSERT_EQ(a.accounts.size(), 2u);
    a.selectFolder(second, "INBOX", false);

    std::vector<std::string> asked;
    BoxAnswer answer = BoxAnswer::cancel;
    // The handler reads answer by reference at each question, so assigning it later changes the
    // reply without a new handler.
    setMessageBoxHandler([&](const MessageBoxRequest& r) {
        asked.push_back(r.text);
        EXPECT_EQ(r.caption, "Kivo");
        EXPECT_EQ(r.buttons, BoxButtons::okCancel);
        EXPECT_EQ(r.icon, BoxIcon::question);
        return answer;
    });
    clickKind(kHotRemoveMailbox, second);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(
        asked[0],
        "Remove second@example.test from Kivo?\n\nMail stays on the server; only this PC's copy is removed.");
    // Cancel leaves both the stored mailbox and the selection as they were.
    EXPECT_TRUE(store().account(second));
    EXPECT_EQ(a.curAccount, second);

    // Removing the current mailbox shows the first remaining mailbox's inbox.
    answer = BoxAnswer::ok;
    clickKind(kHotRemoveMailbox, second);
    EXPECT_FALSE(store().account(second));
    EXPECT_EQ(a.curAccount, first);
    EXPECT_EQ(a.curFolder, "INBOX");
    ASSERT_EQ(a.accounts.size(), 1u);

    // A switched-off mailbox is not in the sidebar, and goes all the same.
    clickKind(kHotRemoveMailbox, off);
    EXPECT_FALSE(store().account(off));
    EXPECT_EQ(asked.back().find("Remove off@example.test"), 0u);
    // A mailbox that is gone already asks nothing.
    size_t questions = asked.size();
    clickKind(kHotRemoveMailbox, off);
    EXPECT_EQ(asked.size(), questions);
    // The handler refers to locals of this test, so it is taken out before they go.
    setMessageBoxHandler({});
}

}  // namespace
}  // namespace kivo
