// Every view of the main window painted at the usual size, at the least size and at scale 2, in every
// theme: no clickable region lies under another. Two kinds of overlap are meant:
// - a region lying within one registered before it (to within a pixel) is inside its container and wins
//   there: the tick box in its row, the new-folder button in the mailbox header, an item in its day;
// - grips laid along an edge (the column splitters, a list's scroll thumb) may cover the edge of what lies
//   under them, never more than half of it, so that it can still be reached beside them.
// Any other overlap puts part of one control under another.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "calendar/calendar_clock.h"
#include "tests/app/mail_view_fixture.h"
#include "tests/ui/reader/reader_fixture.h"
#include "tests/views/calendar/seeded_calendar.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::folder;
using test::numberedRows;

struct Size {
    int width, height;  // in DIPs
    int scale;          // device pixels to the DIP
};

// The size the program was tried at, the least it allows, and both again at scale 2.
constexpr Size kSizes[] = {{1280, 1024, 1}, {760, 480, 1}, {1280, 800, 2}, {760, 480, 2}};

std::string described(const HotRect& h) {
    return "kind " + std::to_string(h.kind) + " at (" + std::to_string(int(h.rect.x)) + ", " +
           std::to_string(int(h.rect.y)) + ", " + std::to_string(int(h.rect.width)) + " x " +
           std::to_string(int(h.rect.height)) + ") \"" + toUtf8(h.tooltip) + "\"";
}

bool isGrip(const HotRect& h) {
    return h.kind == kHotSidebarSplitter || h.kind == kHotListSplitter || h.kind == kHotListThumb ||
           h.kind == kHotScrollThumb;
}

// The pairs of regions where one lies under another against the rules above.
std::vector<std::string> clashes(const std::vector<HotRect>& hots) {
    std::vector<std::string> out;
    for (size_t j = 0; j < hots.size(); ++j) {
        const Rect& b = hots[j].rect;
        if (b.width <= 0 || b.height <= 0) continue;
        for (size_t i = 0; i < j; ++i) {
            const Rect& a = hots[i].rect;
            if (a.width <= 0 || a.height <= 0) continue;
            const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
            const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            if (w <= 0.01f || h <= 0.01f) continue;  // side by side, but for rounding
            const bool inside = b.x >= a.x - 1 && b.y >= a.y - 1 && b.x + b.width <= a.x + a.width + 1 &&
                                b.y + b.height <= a.y + a.height + 1;
            if (inside) continue;
            if (isGrip(hots[i]) || isGrip(hots[j])) {
                const Rect& under = isGrip(hots[j]) ? a : b;
                if (w <= under.width / 2 || h <= under.height / 2) continue;
            }
            out.push_back(described(hots[i]) + " under " + described(hots[j]));
        }
    }
    return out;
}

class HitRegions : public test::MailViewTest {
protected:
    App& startScaled(const Size& s) {
        app.reset();
        app = std::make_unique<App>(store());
        EXPECT_NE(createHeadlessWindow(app.get(), s.width * s.scale, s.height * s.scale, 96 * s.scale), 0u);
        app->canvas.useImage(s.width * s.scale, s.height * s.scale, 96.0f * s.scale);
        app->afterUnlock();
        settle();
        app->closeSheet();
        return *app;
    }

    // Paints the view `show` opens in every theme at every size, and says what lies under what.
    void expectNoClash(const std::string& view, const std::function<void(App&)>& show) {
        for (const Size& s : kSizes) {
            App& a = startScaled(s);
            for (int theme = 0; theme < 4; ++theme) {
                a.setTheme(theme);
                show(a);
                paint();
                for (const std::string& c : clashes(a.hots))
                    ADD_FAILURE() << view << " at " << s.width << " x " << s.height << " scale " << s.scale
                                  << ", theme " << a.theme().id << ": " << c;
                keep("regions-" + view + "-" + std::to_string(s.width) + "-" + std::to_string(s.scale) + "-" +
                     a.theme().id);
            }
        }
    }

    // A mailbox with folders and forty rows, the first with a crowded message (attachments, many
    // recipients) cached, and the seeded calendar.
    void seed() {
        id = addMailbox("Work", "me@example.test");
        addFolders(id, {folder("INBOX"), folder("Sent", "/", {"\\Sent"}), folder("Drafts", "/", {"\\Drafts"}),
                        folder("Trash", "/", {"\\Trash"}), folder("Projects")});
        addRows(id, "INBOX", numberedRows(40), 40, 12);
        store().saveBody(id, "INBOX", 7, 1, test::crowdedMail());
        test::seedCalendar(store());
    }

    int64_t id = 0;
    test::SeededTime seeded;
};

TEST_F(HitRegions, TheMailView) {
    seed();
    expectNoClash("mail", [](App&) {});
    expectNoClash("mail-reading", [](App& a) {
        if (a.paneReader.uid != 1) {
            a.openMessage(1);
            pumpUi(20000, [&] { return !a.paneReader.loading; });
        }
    });
    expectNoClash("mail-no-pane",
                  [](App& a) { a.paneByFolder[folderKey(a.curAccount, a.curFolder)] = false; });
}

TEST_F(HitRegions, TheSidebarWithItsMailboxesSwitchedOff) {
    seed();
    addMailbox("Home", "home@example.test");
    for (Account a : store().accounts()) {
        a.active = false;
        store().saveAccount(a);
    }
    expectNoClash("switched-off", [](App& a) { EXPECT_EQ(a.switchedOff.size(), 2u); });
}

TEST_F(HitRegions, TheCalendarInEachLayout) {
    seed();
    const char* names[] = {"month", "week", "day", "agenda"};
    for (int view = 0; view < 4; ++view)
        expectNoClash(names[view], [view](App& a) { a.showCalendarAt(0, view); });
    // Items scrolled half out of the grid.
    expectNoClash("week-scrolled", [](App& a) {
        a.showCalendarAt(0, 1);
        a.gridScroll = 48 * 9.5f;
    });
}

TEST_F(HitRegions, TheTasksView) {
    seed();
    expectNoClash("tasks", [](App& a) {
        if (!a.tasksOpen) a.openTasks();
    });
}

TEST_F(HitRegions, TheNotesAndTheirTrash) {
    seed();
    for (int n = 0; n < 14; ++n) {
        Note note;
        note.title = "Note " + std::to_string(n);
        note.body = "Body";
        note.id = store().saveNote(note);
        if (n >= 2) store().trashNote(note.id, true);
    }
    expectNoClash("notes", [](App& a) {
        if (!a.notesOpen) a.openNotes(0);
        a.notesTrashView = false;
    });
    expectNoClash("notes-trash", [](App& a) {
        if (!a.notesOpen) a.openNotes(0);
        a.notesTrashView = true;
    });
}

TEST_F(HitRegions, EverySectionOfSettings) {
    seed();
    for (int section = 0; section < 8; ++section)
        expectNoClash("settings-" + std::to_string(section), [section](App& a) { a.openSettings(section); });
}

}  // namespace
}  // namespace kivo
