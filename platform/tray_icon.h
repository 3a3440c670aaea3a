#pragma once
// The program's icon in the desktop's tray: a StatusNotifierItem (through libayatana-appindicator) with
// the program's menu. The desktop draws the icon and its menu; the item registers with the bus's
// StatusNotifierWatcher, and again whenever a watcher appears, so the icon comes back when the tray does.
// Needs the UI loop (the menu's choices and the watcher's comings and goings arrive on the UI thread).
// Without a session bus there is no icon.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kivo {

struct TrayMenuItem {
    int command = 0;  // 0: a separator
    std::string label;
};

class TrayIcon {
public:
    // Shows the icon with the titled tooltip and the menu; `chosen` gets the command of the item chosen,
    // `hostChanged` whether a tray now shows the icon (it starts as not shown until the watcher took it).
    TrayIcon(const std::string& title, const std::vector<TrayMenuItem>& menu, std::function<void(int)> chosen,
             std::function<void(bool)> hostChanged);
    ~TrayIcon();  // the icon goes from the tray
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // A tray (a StatusNotifierWatcher) has taken the icon and shows it.
    bool hosted() const;
    void setTitle(const std::string& title);
    // Greys the menu item of the command out (or back in).
    void setEnabled(int command, bool enabled);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

// Whether the program's icon folder is among the desktop icon theme's folders (where the tray icon's
// stand-in, shown while no tray is on the bus, must find it).
bool iconFolderInTheme();

}  // namespace kivo
