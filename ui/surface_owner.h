#pragma once
// What every window asks of the program's main window: the current theme, the settings store, the
// activity clock of the PIN lock and the keyboard-shortcut page. The main window implements it; a window
// that exists before it (the start-up logo window) brings its own.

#include <string>

#include "ui/theme.h"

namespace kivo {

class SurfaceOwner {
  public:
    virtual ~SurfaceOwner() = default;

    virtual const Theme& currentTheme() const = 0;

    // The settings table of the store ("meta"): the value under the key, or the default when absent.
    virtual std::string getSetting(const std::string& key, const std::string& fallback) = 0;
    virtual void setSetting(const std::string& key, const std::string& value) = 0;

    // The user did something (a key or a press): the PIN lock's idle time starts again.
    virtual void noteActivity() {}
    // F1 in any window.
    virtual void showShortcuts() {}
};

}  // namespace kivo
