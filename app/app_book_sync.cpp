// The contacts and notes synchronisation thread of the main window: started after the PIN gate (and after
// linking), woken after every local change of a note, stopped when the window locks or goes. What a pass
// changed reaches the window on the UI thread.

#include "app/app.h"
#include "platform/ui_thread.h"
#include "sync/book_sync_thread.h"

namespace kivo {

void App::startBookSync() {
    if (!bookSync) {
        const WindowHandle w = hwnd;
        BookSyncCallbacks callbacks;
        callbacks.notesChanged = [this, w] { postToUi(w, [this] { notesChanged(); }); };
        callbacks.bookChanged = [this, w] { postToUi(w, [this] { contactsChanged(); }); };
        bookSync = std::make_unique<BookSyncThread>(db, std::move(callbacks));
    }
    bookSync->start();
}

void App::kickBookSync() {
    if (bookSync) bookSync->kick();
}

void App::stopBookSync() {
    if (bookSync) bookSync->stop();
}

}  // namespace kivo
