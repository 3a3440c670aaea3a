// The main window's right-click menus: what the mailbox, folder and message menus offer, what a picked
// item does, and no menu at all while a sheet or the PIN screen is up.

#include <gtest/gtest.h>

#include "platform/keys.h"
#include "tests/settings/settings_fixture.h"

namespace kivo {
namespace {

// Builds right-click menus for a mailbox with known folders, roles and unread counts, then
// compares their labels and runs one item's action. Most menus are opened by calling the menu
// methods directly, while one test finds a painted folder row and right-clicks it, to cover the
// way from a point to a menu. The menu items stay in the app after opening, so the tests read them
// there and use menuOpen to tell whether a menu came up.
Folder folder(const std::string& name, const std::string& flag = "") {
    Folder f;
    f.name = f.display = name;
    f.delim = "/";
    if (!flag.empty()) f.flags.push_back(flag);
    return f;
}

class ContextMenus : public test::SettingsTest {
protected:
    App& listed() {
        id = addMailbox("me@example.test");
        App& a = unlocked();
        AccountEntry* e = a.findAccount(id);
        // The second list maps each role to a folder name. Work and inbox2 have no role, so they
        // count as plain folders.
        e->setFolders(
            {folder("INBOX"), folder("Sent", "\\Sent"), folder("Trash", "\\Trash"), folder("Junk", "\\Junk"),
             folder("Drafts", "\\Drafts"), folder("Work"), folder("inbox2")},
            {{"inbox", "INBOX"},
             {"sent", "Sent"},
             {"trash", "Trash"},
             {"spam", "Junk"},
             {"drafts", "Drafts"}});
        e->counts["INBOX"] = {5, 2};
        e->counts["Work"] = {3, 0};
        // Folders without a role sit under "More folders", and Work's row is painted only while
        // that is open.
        e->moreFolders = true;
        return a;
    }
    std::vector<std::u16string> labels() {
        std::vector<std::u16string> all;
        for (const MenuItem& item : app->menuItems) all.push_back(item.label);
        return all;
    }
    int64_t id = 0;
};

using Labels = std::vector<std::u16string>;

TEST_F(ContextMenus, EachFolderOffersWhatFitsItsRole) {
    App& a = listed();
    struct Case {
        std::string folder;
        Labels expected;
    };
    // The first label is the heading, named by role, so Junk shows as Spam. Marking as read is
    // offered only with unread mail, here 2 in the inbox. Emptying belongs to Trash and Spam, and
    // renaming and deleting to a folder without a role.
    const Case cases[] = {
        {"INBOX", {u"Inbox", u"Mark all as read (2)", u"Check for mail", u"New subfolder\u2026"}},
        {"Sent", {u"Sent", u"Check for mail", u"New subfolder\u2026"}},
        {"Drafts", {u"Drafts", u"Check for mail", u"New subfolder\u2026"}},
        {"Trash", {u"Trash", u"Check for mail", u"New subfolder\u2026", u"Empty Trash\u2026"}},
        {"Junk", {u"Spam", u"Check for mail", u"New subfolder\u2026", u"Empty Spam\u2026"}},
        {"Work",
         {u"Work", u"Check for mail", u"New subfolder\u2026", u"Rename\u2026", u"Delete folder\u2026"}},
    };
    for (const Case& c : cases) {
        a.folderMenu(id, c.folder, 10, 10);
        EXPECT_EQ(labels(), c.expected) << c.folder;
        EXPECT_TRUE(a.menuItems.front().section);
    }
    // A folder named like the inbox in any case is treated as the inbox.
    a.findAccount(id)->roles.erase("inbox");
    a.folderMenu(id, "iNbOx", 10, 10);
    // Heading, check and new subfolder: a plain folder would have five items, with rename and
    // delete.
    EXPECT_EQ(labels().size(), 3u);

    a.acctMenu(id, 10, 10);
    EXPECT_EQ(labels(), (Labels{u"me@example.test", u"New folder\u2026", u"Check for mail",
                                u"Mark inbox as read", u"Rules\u2026", u"Edit mailbox\u2026"}));
    a.findAccount(id)->counts["INBOX"].unseen = 0;
    a.acctMenu(id, 10, 10);
    // With nothing unread in the inbox, "Mark inbox as read" drops out and six items become five.
    EXPECT_EQ(labels().size(), 5u);
    // A mailbox or folder not in the sidebar has no menu.
    a.menuOpen = false;
    a.acctMenu(id + 100, 10, 10);
    EXPECT_FALSE(a.menuOpen);
}

TEST_F(ContextMenus, ARightClickOnAFolderRowOpensItsMenuUnlessASheetOrThePinScreenIsUp) {
    App& a = listed();
    paint();
    HotRect* work = nullptr;
    for (HotRect& h : a.hots)
        if (h.kind == kHotFolderRow && h.key == "Work") work = &h;
    ASSERT_NE(work, nullptr);
    // Kept as plain numbers, since work points into a.hots, which painting may change.
    const float x = work->rect.x + 10, y = work->rect.y + work->rect.height / 2;
    a.onRightClick(x, y);
    ASSERT_TRUE(a.menuOpen);
    EXPECT_EQ(a.menuItems.front().label, u"Work");
    // "New subfolder…" opens the name prompt for it.
    a.menuItems[2].action();
    EXPECT_EQ(a.sheet, kSheetPrompt);
    EXPECT_EQ(a.promptTitle, u"New folder in Work");
    a.menuOpen = false;
    a.onRightClick(x, y);
    EXPECT_FALSE(a.menuOpen);
    // The prompt is closed first, so that only the PIN screen can hold back the next menu.
    a.closeSheet();
    a.lock();
    a.onRightClick(x, y);
    EXPECT_FALSE(a.menuOpen);
}

TEST_F(ContextMenus, TheMessageMenuCarriesTheRowsStateAndTheCalendarViewsTakeNone) {
    App& a = listed();
    a.curAccount = id;
    a.curFolder = "INBOX";
    MsgHead row;
    row.uid = 7;
    // A read row is offered "Mark unread"; flagged stays unset, hence "Flag".
    row.seen = true;
    a.rows = {row};
    a.messageMenu(7, 10, 10);
    EXPECT_EQ(labels(), (Labels{u"Open in a new window", u"New note from email", u"New task from email",
                                u"New reminder from email", u"New meeting from email", u"Mark unread",
                                u"Flag", u"Delete"}));
    EXPECT_EQ(a.menuItems[5].icon, "mail");
    a.messageMenu(8, 10, 10);  // not listed: neither seen nor flagged
    EXPECT_EQ(a.menuItems[5].label, u"Mark read");
}

}  // namespace
}  // namespace kivo
