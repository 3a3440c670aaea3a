// The contacts and notes synchronisation thread of the main window: started after the PIN gate (and after
// linking), woken after every local change of a contact or a note, stopped when the window locks, unlinks
// or goes (a server call under way is cut short). What a pass changed reaches the window on the UI thread.

#include "app/app.h"
#include "platform/ui_thread.h"
#include "sync/book_sync_thread.h"
#include "windows/book/book_window.h"

namespace kivo {

void App::startBookSync() {
    if (!linked()) return;
    if (!bookSync) {
        const WindowHandle w = hwnd;
        BookSyncCallbacks callbacks;
        callbacks.notesChanged = [this, w] { postToUi(w, [this] { notesChanged(); }); };
        callbacks.bookChanged = [this, w] { postToUi(w, [this] { serverContactsChanged(); }); };
        callbacks.unlinked = [this, w] { postToUi(w, [this] { noteServerUnlinked(); }); };
        bookSync = std::make_unique<BookSyncThread>(db, std::move(callbacks));
    }
    bookSync->start();
}

void App::serverContactsChanged() {
    // The suggestions are built again from the book; an open address book shows the server's changes
    // unless a contact is being edited there.
    rebuildSuggestions();
    for (ChildWindow& child : windows) {
        if (child.kind != ChildKind::book) continue;
        if (auto* book = dynamic_cast<BookWindow*>(child.window.get())) book->reload();
    }
}

void App::kickBookSync() {
    if (bookSync) bookSync->kick();
}

void App::stopBookSync() {
    if (bookSync) bookSync->stop();
}

}  // namespace kivo
