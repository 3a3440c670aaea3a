#pragma once
// What every window asks of the program's main window: the current theme, the store (window placements
// live in its settings), the activity clock of the PIN lock, the keyboard-shortcut page and the end of a
// child window. The main window implements it; tests bring their own.

#include "ui/theme.h"

namespace kivo {

class Store;
class Surface;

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
    // A child window is being destroyed (called from its onDestroy): its owner lets it go once its message
    // handling has returned.
    virtual void windowClosed(Surface* window) {}
};

}  // namespace kivo
