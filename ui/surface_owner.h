#pragma once
// What every window asks of the program's main window: the current theme, the store (window placements
// live in its settings), the activity clock of the PIN lock and the keyboard-shortcut page. The main window
// implements it; a window that exists before it (the start-up logo window) brings its own.

#include "ui/theme.h"

namespace kivo {

class Store;

class SurfaceOwner {
public:
    virtual ~SurfaceOwner() = default;

    virtual const Theme& currentTheme() const = 0;

    // The process's store; none before it is open (nothing is then saved or restored).
    virtual Store* store() = 0;

    // The user did something (a key or a press): the PIN lock's idle time starts again.
    virtual void noteActivity() {}
    // F1 in any window.
    virtual void showShortcuts() {}
};

}  // namespace kivo
