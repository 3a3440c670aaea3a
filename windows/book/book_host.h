#pragma once
// What the address book window asks of the main window beyond every window's owner: where the main window
// is (the book opens over it) and a new message to a contact. The book's changes reach suggestions and the
// contacts synchronisation through SurfaceOwner::contactsChanged. The main window implements it
// (app/app_book.cpp); tests bring their own.

#include "platform/window.h"
#include "windows/compose/compose_init.h"

namespace kivo {

class BookHost {
public:
    virtual ~BookHost() = default;

    // The main window (0 when there is none).
    virtual WindowHandle mainWindow() = 0;
    // Opens a compose window (the main window chooses the mailbox when the record names none).
    virtual void openCompose(ComposeInit init) = 0;
};

}  // namespace kivo
