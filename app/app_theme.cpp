// The main window's choice among the theme presets, which every window of the program draws with.

#include "app/app.h"
#include "store/store.h"

namespace kivo {

void App::setTheme(int index) {
    int n = static_cast<int>(themes.size());
    themeIndex = ((index % n) + n) % n;
    db.setSetting("ui_theme", themes[themeIndex].id);
    applyTheme();
    for (ChildWindow& child : windows) child.window->applyTheme();
}

}  // namespace kivo
