// The Settings page and the sidebar's menus on the X server (run under Xvfb), driven with xdotool and
// photographed: General, Calendar and About in two themes, a short window whose body scrolls with its
// thumb shown, and the menus of the inbox, Sent, Trash and a plain folder.

#include <gtest/gtest.h>

#include <functional>

#include "app/app.h"
#include "app/pin/pin_lock.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/offline_mailbox.h"
#include "tests/ui/desktop.h"

namespace kivo {
namespace {

using test::screenshot;
using test::xdo;

class SettingsWindow : public test::MainWindowTest {
protected:
    SettingsWindow() {
        PinLock(*store).setPin("2468");  // remembered: the window opens unlocked
        id = store->saveAccount(test::offlineMailbox("Home", "me@example.test"));
        std::vector<Folder> folders;
        const std::pair<const char*, const char*> listed[] = {
            {"INBOX", ""}, {"Sent", "\\Sent"}, {"Trash", "\\Trash"}, {"Junk", "\\Junk"}, {"Work", ""}};
        for (auto [name, flag] : listed) {
            Folder f;
            f.name = f.display = name;
            f.delim = "/";
            if (*flag) f.flags.push_back(flag);
            folders.push_back(f);
            FolderState s;
            s.messages = s.exists = 4;
            s.unseen = std::string(name) == "Sent" ? 0 : 2;
            store->saveFolderState(id, name, s);
        }
        store->saveFolders(id, folders);
    }
    // A click (button 1, or 3 for the menu) in the middle of the first region the predicate picks.
    void clickOn(const std::function<bool(const HotRect&)>& pick, int button = 1) {
        const HotRect* hot = nullptr;
        for (const HotRect& h : app->hots)
            if (!hot && pick(h)) hot = &h;
        ASSERT_TRUE(hot) << "no such region";
        ShowState state;
        PixelRect r;
        ASSERT_TRUE(getWindowPlacement(app->hwnd, state, r));
        const int x = r.left + int(hot->rect.x + hot->rect.width / 2),
                  y = r.top + int(hot->rect.y + hot->rect.height / 2);
        ASSERT_EQ(xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
                      std::to_string(button)),
                  0);
    }
    void tab(int section) {
        clickOn([&](const HotRect& h) { return h.kind == kHotSettingsTab && h.index == section; });
        ASSERT_TRUE(settle([&] { return app->settingsSection == section; }));
    }

    int64_t id = 0;
};

TEST_F(SettingsWindow, ThePageAndTheMenusOnTheScreen) {
    ASSERT_TRUE(initUi()) << "needs an X server";
    app = std::make_unique<App>(*store);
    ASSERT_TRUE(app->create(true));
    applyWindowPlacement(app->hwnd, ShowState::normal, {0, 0, 1200, 760}, true);
    ASSERT_TRUE(settle([&] { return !app->locked && !app->findAccount(id)->folders.empty(); }));
    bringWindowToFront(app->hwnd);
    pumpUi(300);

    // The menus of the inbox, Sent, Trash and a plain folder.
    struct Menu {
        const char* folder;
        std::u16string title, last;
    };
    const Menu menus[] = {{"INBOX", u"Inbox", u"New subfolder\u2026"},
                          {"Sent", u"Sent", u"New subfolder\u2026"},
                          {"Trash", u"Trash", u"Empty Trash\u2026"},
                          {"Work", u"Work", u"Delete folder\u2026"}};
    for (const Menu& m : menus) {
        if (m.folder == std::string("Work")) {
            // A folder without a role is under "More folders".
            clickOn([](const HotRect& h) { return h.kind == kHotMoreFolders; });
            ASSERT_TRUE(settle([&] { return app->findAccount(id)->moreFolders; }));
        }
        clickOn([&](const HotRect& h) { return h.kind == kHotFolderRow && h.key == m.folder; }, 3);
        ASSERT_TRUE(settle([&] { return app->menuOpen; })) << m.folder;
        EXPECT_EQ(app->menuItems.front().label, m.title);
        EXPECT_EQ(app->menuItems.back().label, m.last);
        screenshot(std::string("menu_") + m.folder + ".png");
        ASSERT_EQ(xdo("key Escape"), 0);
        ASSERT_TRUE(settle([&] { return !app->menuOpen; }));
    }

    // General, Calendar and About in the dark and the light theme.
    ASSERT_EQ(xdo("key ctrl+comma"), 0);
    ASSERT_TRUE(settle([&] { return app->sheet == kSheetSettings; }));
    for (const char* theme : {"dark", "light"}) {
        for (size_t i = 0; i < app->themes.size(); ++i)
            if (app->themes[i].id == theme) app->setTheme(static_cast<int>(i));
        ASSERT_EQ(app->theme().id, theme);
        const std::pair<int, const char*> sections[] = {{2, "general"}, {3, "calendar"}, {7, "about"}};
        for (auto [section, name] : sections) {
            tab(section);
            screenshot(std::string("settings_") + name + "_" + theme + ".png");
        }
    }

    // A short window: the body scrolls and shows its thumb; a right click does nothing while it is open.
    tab(2);
    applyWindowPlacement(app->hwnd, ShowState::normal, {0, 0, 760, 480}, true);
    ASSERT_TRUE(settle([&] { return app->settingsViewHeight < app->settingsContentHeight; }));
    ASSERT_EQ(xdo("mousemove 380 300 click 5 click 5"), 0);
    ASSERT_TRUE(settle([&] { return app->settingsScroll > 0; }));
    screenshot("settings_short_window.png");
    ASSERT_EQ(xdo("mousemove 380 300 click 3"), 0);
    pumpUi(300);
    EXPECT_FALSE(app->menuOpen);
}

}  // namespace
}  // namespace kivo
