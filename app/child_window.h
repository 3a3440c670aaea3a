#pragma once
// A window the main window opened and owns: a message, compose, address-book or rules window. The main
// window deletes it after it closed, closes or hides it when the program locks, and asks it to save its
// unsent text before quitting.

#include <functional>
#include <memory>

#include "ui/surface.h"

namespace kivo {

enum class ChildKind { message, compose, book, rules };

struct ChildWindow {
    std::unique_ptr<Surface> window;
    ChildKind kind = ChildKind::message;
    // Compose windows: whether the text has unsaved changes, and a silent save as a draft that calls
    // `done` once it has finished, whether it succeeded or not.
    std::function<bool()> isDirty;
    std::function<void(std::function<void()> done)> saveDraft;
};

}  // namespace kivo
