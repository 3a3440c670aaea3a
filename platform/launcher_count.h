#pragma once
// The unread count on the program's launcher (docks and task bars that show a number on an application's
// icon): the "Update" signal of com.canonical.Unity.LauncherEntry on the session bus, for the desktop entry
// "kivo.desktop". Sent without waiting: the bus connection is made in the background the first time, and
// the last count asked for before it is ready is sent once it is. Without a session bus nothing is sent.

#include <cstdint>

namespace kivo {

// The launcher's number: shown when above 0, hidden otherwise.
void showLauncherCount(int64_t count);

}  // namespace kivo
