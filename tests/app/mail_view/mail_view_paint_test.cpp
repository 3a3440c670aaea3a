// The mail view painted into pictures: the message list's visible rows and their clickable regions, the
// scroll bar, the counts, the empty list's messages, the sidebar's folders in their order and the
// mailbox headers' tooltips.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/mail_view/mail_view_texts.h"
#include "app/theme_presets.h"
#include "tests/app/mail_view_fixture.h"

namespace kivo {
namespace {

using test::folder;
using test::numberedRows;

class MailViewPaint : public test::MailViewTest {
protected:
    // One mailbox with 200 rows in its inbox (rows 1 to 200 of 1234), shown.
    App& twoHundredRows(int width = 1200, int height = 760) {
        if (id == 0) {
            id = addMailbox("Work", "me@example.test");
            addFolders(id, {folder("INBOX"), folder("Sent", "/", {"\\Sent"})});
            addRows(id, "INBOX", numberedRows(200), 1234, 12);
        }
        App& a = unlocked(width, height);
        EXPECT_EQ(a.curAccount, id);
        EXPECT_EQ(a.rows.size(), 200u);
        return a;
    }
    int64_t id = 0;
};

TEST_F(MailViewPaint, OnlyTheVisibleRowsAreClickable) {
    struct {
        bool pane;
        float scroll;
        int first, last;  // the rows drawn
    } cases[] = {
        // The pane on: rows of 70 from y 164 in a list 760 high.
        {true, 0, 0, 8},
        {true, 1000, 14, 22},
        // The pane off: rows of 46 from y 216.
        {false, 0, 0, 11},
        {false, 460, 10, 21},
    };
    for (const auto& c : cases) {
        App& a = twoHundredRows();
        a.paneByFolder[folderKey(id, "INBOX")] = c.pane;
        a.listScroll = c.scroll;
        paint();
        keep("rows-" + std::to_string(c.pane) + "-" + std::to_string(int(c.scroll)));
        const float listTop = c.pane ? 164 : 216;
        std::vector<HotRect> rowHots = hotsOf(kHotMessageRow), ticks = hotsOf(kHotRowTick);
        ASSERT_FALSE(rowHots.empty());
        EXPECT_EQ(rowHots.front().index, c.first) << c.pane << " " << c.scroll;
        EXPECT_EQ(rowHots.back().index, c.last) << c.pane << " " << c.scroll;
        EXPECT_EQ(rowHots.size(), static_cast<size_t>(c.last - c.first + 1));
        EXPECT_EQ(ticks.size(), rowHots.size());
        for (const HotRect& h : rowHots) {
            EXPECT_EQ(h.uid, a.rows[h.index].uid);
            // A row half scrolled away is clickable only where it shows, never over the headers.
            EXPECT_GE(h.rect.y, listTop);
        }
        // The tick box of a row comes after the row, so it wins inside the row.
        const HotRect& tick = ticks.back();
        HotRect* under = a.hotAt(tick.rect.x + 10, tick.rect.y + tick.rect.height / 2);
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(under->kind, kHotRowTick);
        EXPECT_EQ(under->uid, tick.uid);
    }
}

TEST_F(MailViewPaint, TheListScrollsWithinItsRowsAndTheThumbShowsWhere) {
    App& a = twoHundredRows();
    // 200 rows of 70 below y 164 in a list 760 high: at most 14000 - 596.
    const float maxScroll = 200 * 70 - 596;
    for (float asked : {1e9f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 700.0f}) {
        a.listScroll = asked;
        paint();
        const float expected = std::isnan(asked) || asked < 0 ? 0 : std::min(asked, maxScroll);
        EXPECT_EQ(a.listScroll, expected) << asked;
        std::vector<HotRect> thumb = hotsOf(kHotListThumb);
        ASSERT_EQ(thumb.size(), 1u);
        // The thumb: at least 30 high, from the list's top at 0 to its bottom at the end.
        EXPECT_EQ(thumb[0].rect.height, 30);
        EXPECT_FLOAT_EQ(thumb[0].rect.y, 164 + expected / maxScroll * (596 - 30));
        EXPECT_EQ(thumb[0].rect.x, a.listRect.x + a.listRect.width - 12);
    }
    // A long list shows a thumb in proportion: 200 rows of 46 below y 216 in a list 1400 high.
    start(1200, 1400);
    app->afterUnlock();
    settle();
    app->paneByFolder[folderKey(id, "INBOX")] = false;
    paint();
    ASSERT_EQ(hotsOf(kHotListThumb).size(), 1u);
    EXPECT_FLOAT_EQ(hotsOf(kHotListThumb)[0].rect.height, 1184.0f * 1184.0f / (200 * 46));
    // Ten rows fit: no scrolling and no thumb.
    app->rows.resize(10);
    app->listScroll = 120;
    paint();
    EXPECT_EQ(app->listScroll, 0);
    EXPECT_TRUE(hotsOf(kHotListThumb).empty());
}

TEST_F(MailViewPaint, CountsAreWrittenAsPeopleReadThem) {
    struct {
        int64_t n;
        const char16_t* grouped;
        const char16_t* unread;
    } cases[] = {
        {0, u"", u"0"},
        {999, u"999", u"999"},
        {1000, u"1,000", u"1000"},
        {9999, u"9,999", u"9999"},
        {10000, u"10,000", u"9999+"},
        {1234567, u"1,234,567", u"9999+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(groupedCount(c.n), c.grouped) << c.n;
        EXPECT_EQ(unreadText(c.n), c.unread) << c.n;
    }
}

TEST_F(MailViewPaint, TheEmptyListSaysWhyInOrder) {
    id = addMailbox("Work", "me@example.test");
    addFolders(id, {folder("INBOX")});
    App& a = unlocked();
    auto state = [&](const char* error, bool syncing, bool searching, bool results, const char16_t* filter) {
        a.syncError = error;
        a.syncing = syncing;
        a.serverSearching = searching;
        a.serverResults = results;
        a.serverQuery = u"q w";
        a.listFilter = filter;
        a.rows.clear();
        return a.emptyListText();
    };
    EXPECT_EQ(state("Can't connect", true, true, true, u"abc"), u"Can't connect");
    EXPECT_EQ(state("", true, true, true, u"abc"), u"Loading\u2026");
    EXPECT_EQ(state("", false, true, true, u"abc"), u"Searching\u2026");
    EXPECT_EQ(state("", false, false, true, u"abc"), u"No messages on the server match \"q w\"");
    EXPECT_EQ(state("", false, false, false, u"abc"),
              u"No cached messages match \"abc\" \u2014 press Enter to search the server");
    EXPECT_EQ(state("", false, false, false, u""), u"Nothing here");
    // The failure is drawn in the danger colour, in the middle of the list.
    state("Can't connect", false, false, false, u"");
    paint();
    keep("empty-list-error");
    const Rect l = a.listRect;
    bool danger = false;
    for (float x = l.x + 20; x < l.x + l.width - 20 && !danger; x += 1)
        for (float y = 164 + 100; y < 164 + 120 && !danger; y += 1) danger = at(x, y) == role(Role::danger);
    EXPECT_TRUE(danger);
}

TEST_F(MailViewPaint, TheSearchBannerSaysWhatWasFound) {
    id = addMailbox("Work", "me@example.test");
    addFolders(id, {folder("INBOX")});
    App& a = unlocked();
    a.serverQuery = u"invoice";
    a.serverSearching = true;
    EXPECT_EQ(a.searchBannerText(), u"Searching the server for \u201cinvoice\u201d\u2026");
    a.serverSearching = false;
    EXPECT_EQ(a.searchBannerText(), u"Showing cached mail.  Search the whole folder on the server");
    a.serverResults = true;
    a.rows = numberedRows(3);
    a.serverTotal = 3;
    EXPECT_EQ(a.searchBannerText(), u"3 matches on the server for \u201cinvoice\u201d");
    a.serverTotal = 1;
    a.rows.resize(1);
    EXPECT_EQ(a.searchBannerText(), u"1 match on the server for \u201cinvoice\u201d");
    a.serverTotal = 700;
    a.rows = numberedRows(300);
    EXPECT_EQ(a.searchBannerText(), u"700 matches on the server for \u201cinvoice\u201d (newest 300 shown)");
    a.serverTotal = 0;
    a.rows.clear();
    EXPECT_EQ(a.searchBannerText(), u"Nothing on the server matches \u201cinvoice\u201d");
    // Results offer the way back; a filter offers the server.
    paint();
    EXPECT_EQ(hotsOf(kHotClearSearch).size(), 1u);
    EXPECT_TRUE(hotsOf(kHotServerSearch).empty());
    a.serverResults = false;
    a.listFilter = u"x";
    paint();
    EXPECT_EQ(hotsOf(kHotServerSearch).size(), 2u);
    EXPECT_EQ(hotsOf(kHotServerSearch)[1].tooltip, u"Search on the server");
}

TEST_F(MailViewPaint, TheSidebarListsRolesThenInboxChildrenThenMoreFolders) {
    id = addMailbox("Work", "me@example.test");
    addFolders(id, {
                       folder("INBOX"),
                       folder("INBOX/Receipts"),
                       folder("INBOX/Receipts/2024"),  // two levels down: under "More folders"
                       folder("INBOX/Hidden", "/", {"\\Noselect"}),
                       folder("Sent", "/", {"\\Sent"}),
                       folder("Drafts", "/", {"\\Drafts"}),
                       folder("Trash", "/", {"\\Trash"}),
                       folder("Junk", "/", {"\\Junk"}),
                       folder("Work"),
                       folder("Work/Projects"),
                       folder("Work/Projects/2024"),
                       folder("Work-old"),  // "-" sorts after the delimiter's U+0001
                       folder("alpha"),
                       folder("[GMAIL]"),
                       folder("[Gmail]/All Mail", "/", {"\\All"}),
                       folder("[Gmail]/Starred"),
                       folder("a/b/c/d/e/f"),
                   });
    addRows(id, "INBOX/Receipts", numberedRows(3), 3, 12000);
    addRows(id, "Sent", numberedRows(2), 2, 2);
    App& a = unlocked(1200, 1400);
    a.accounts[0].moreFolders = true;
    paint();
    std::vector<std::string> order;
    std::vector<float> xs;
    for (const HotRect& h : hotsOf(kHotFolderRow)) {
        order.push_back(h.key);
        xs.push_back(h.rect.x);
    }
    const std::vector<std::string> expected = {"INBOX", "INBOX/Receipts", "Sent", "Junk", "Drafts", "Trash",
                                               // More folders, each folder's subfolders right after it.
                                               "[Gmail]/Starred", "a/b/c/d/e/f", "alpha",
                                               "INBOX/Receipts/2024", "Work", "Work/Projects",
                                               "Work/Projects/2024", "Work-old"};
    EXPECT_EQ(order, expected);
    // Indents: role rows 0, the inbox's children 20, more folders 12 + 16 per level up to four.
    const float left = 18 + 4;
    const std::vector<float> indents = {0,       20, 0,       0,  0,       0,       12 + 16,
                                        12 + 64, 12, 12 + 32, 12, 12 + 16, 12 + 32, 12};
    for (size_t i = 0; i < xs.size() && i < indents.size(); ++i)
        EXPECT_EQ(xs[i], left + indents[i]) << order[i];
    ASSERT_EQ(hotsOf(kHotMoreFolders).size(), 1u);
    EXPECT_EQ(hotsOf(kHotMoreFolders)[0].id, id);
    // Closed, the group keeps only its row.
    a.accounts[0].moreFolders = false;
    paint();
    EXPECT_EQ(hotsOf(kHotFolderRow).size(), 6u);
    // Labels: the last part of a name; the roles by their own names.
    EXPECT_EQ(a.folderLabel(id, "Work/Projects/2024"), u"2024");
    EXPECT_EQ(a.folderLabel(id, "Junk"), u"Spam");
    EXPECT_EQ(a.folderLabel(id, "INBOX"), u"Inbox");
    EXPECT_EQ(a.folderLabel(id, "Nowhere/Else"), u"Nowhere/Else");
}

TEST_F(MailViewPaint, ALargeUnreadCountGetsAWiderPill) {
    id = addMailbox("Work", "me@example.test");
    addFolders(id, {folder("INBOX"), folder("Sent", "/", {"\\Sent"})});
    addRows(id, "INBOX", numberedRows(3), 3, 12000);
    addRows(id, "Sent", numberedRows(3), 3, 7);
    App& a = unlocked();
    a.curAccount = 0;  // no row selected
    paint();
    keep("pills");
    // The pill sits at the right of each row, in the badge colour; "9999+" needs more than 22.
    auto pillWidth = [&](const std::string& name) {
        for (const HotRect& h : hotsOf(kHotFolderRow)) {
            if (h.key != name) continue;
            // Along the pill's middle line, from its left end to the right end of the row less 8.
            const float y = h.rect.y + 17, right = h.rect.x + h.rect.width - 8;
            const unsigned badge = test::rgbOf(a.theme()[Role::badge], a.theme()[Role::sidebar]);
            for (float x = h.rect.x + 40; x < right; x += 1)
                if (test::sameColour(at(x, y), badge)) return right - x;
        }
        return 0.0f;
    };
    const float wide = pillWidth("INBOX"), narrow = pillWidth("Sent");
    EXPECT_GT(wide, 30);
    EXPECT_NEAR(narrow, 22, 1);  // the never narrower pill, give or take its blended edge
}

TEST_F(MailViewPaint, MailboxHeadersTellTheirConnection) {
    struct {
        const char* kind;
        const char* status;
        const char* error;
        const char16_t* tooltip;
    } cases[] = {
        {"local", "idle", "", u"Push connected"},
        {"local", "poll", "", u"Checking every 20 s (server has no push)"},
        {"local", "down", "Can't connect to 127.0.0.1", u"Not connected: Can't connect to 127.0.0.1"},
        {"local", "connecting", "", u"Connecting\u2026"},
        {"local", "down", "", u"Connecting\u2026"},
        {"server", "idle", "", u"From your Kivo server \u2014 live"},
        {"server", "poll", "", u"From your Kivo server \u2014 checking every minute"},
        {"server", "connecting", "x", u"From your Kivo server \u2014 connecting\u2026"},
        {"server", "down", "Unauthorized", u"Unauthorized"},
        {"server", "down", "", u"Offline"},
    };
    id = addMailbox("Work", "me@example.test");
    addFolders(id, {folder("INBOX")});
    App& a = unlocked();
    for (const auto& c : cases) {
        a.accounts[0].account.kind = c.kind;
        a.accounts[0].status = c.status;
        a.accounts[0].statusError = c.error;
        paint();
        std::vector<HotRect> headers = hotsOf(kHotMailboxRow);
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(headers[0].tooltip, c.tooltip) << c.kind << " " << c.status;
        EXPECT_EQ(headers[0].id, id);
    }
    // The status dot: green with push, red when down; a server mailbox that is down shows a warning
    // until the server says it unlinked this PC.
    a.accounts[0].account.kind = "local";
    a.accounts[0].status = "idle";
    paint();
    const float dotX = 18 + (264 - 36) - 30, dotY = 140 + 21;
    EXPECT_EQ(at(dotX, dotY), role(Role::success));
    a.accounts[0].status = "down";
    paint();
    EXPECT_EQ(at(dotX, dotY), role(Role::danger));
}

TEST_F(MailViewPaint, WithoutMailboxesTheSidebarOffersOne) {
    App& a = unlocked();
    EXPECT_NE(a.sheet, 0);  // the mailbox form asks for one first
    a.closeSheet();
    paint();
    EXPECT_EQ(hotsOf(kHotAddMailbox).size(), 1u);
    EXPECT_TRUE(hotsOf(kHotFolderRow).empty());
    // The title reads "No mailbox", without the pane switch.
    EXPECT_TRUE(hotsOf(kHotPaneToggle).empty());
    EXPECT_EQ(a.curAccount, 0);
    // The buttons at the top and the rail at the foot.
    ASSERT_EQ(hotsOf(kHotThemeButton).size(), 1u);
    EXPECT_EQ(hotsOf(kHotThemeButton)[0].tooltip, u"Theme: Dark (click to change)");
    EXPECT_EQ(hotsOf(kHotNewMessage)[0].tooltip, u"New message (C)");
    EXPECT_EQ(hotsOf(kHotSettingsButton)[0].tooltip, u"Settings");
    for (int kind : {int(kHotRailMail), kHotRailCalendar, int(kHotRailBook), kHotRailTasks, kHotRailNotes,
                     int(kHotRailLock)})
        EXPECT_EQ(hotsOf(kind).size(), 1u) << kind;
}

TEST_F(MailViewPaint, TheToolbarActsOnTickedRows) {
    App& a = twoHundredRows();
    paint();
    EXPECT_TRUE(hotsOf(kHotDeleteButton).empty());
    EXPECT_EQ(hotsOf(kHotField).size(), 1u);  // the search box, beside the pane
    a.tickedUids = {1, 2};
    paint();
    for (int kind : {kHotReadButton, kHotFlagButton, kHotSpamButton, kHotMoveButton, kHotDeleteButton})
        EXPECT_EQ(hotsOf(kind).size(), 1u);
    EXPECT_EQ(hotsOf(kHotSpamButton)[0].tooltip, u"Spam");
    EXPECT_TRUE(hotsOf(kHotField).empty());  // the buttons take the search box's place
    // Without the pane the search box keeps a row of its own.
    a.paneByFolder[folderKey(id, "INBOX")] = false;
    paint();
    EXPECT_EQ(hotsOf(kHotField).size(), 1u);
    EXPECT_EQ(hotsOf(kHotField)[0].rect.y, 86);
    EXPECT_EQ(a.searchField.hint, u"Search inbox\u2026");
}

}  // namespace
}  // namespace kivo
