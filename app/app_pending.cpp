// The main window's operations whose parts of the window are still to be built: the mail view (sidebar,
// folders, list, search, watchers), the reader, the mail actions, the rest of Settings, the server link pages
// and the console. The click dispatcher and the sheets already call them. Each does the
// least that keeps the window sound; when its part is built, its body moves to that part's file.

#include <algorithm>

#include "app/app.h"
#include "store/store.h"

namespace kivo {

// Folder, list and reader.

// Mail turned into notes, tasks and meetings, and the notes list's selection (the message and note menus
// call them).

void App::taskFromMail(int64_t, const std::string&, uint64_t, const Message*, bool) {}

void App::meetingFromMail(int64_t, const std::string&, uint64_t, const Message*) {}

// Other windows.

// The sheets of those parts: each draws itself into the rectangle the sheet host gives it.


void App::drawTaskEditor(Rect) {}

void App::saveTask() {}

}  // namespace kivo
