#pragma once
// Whether the desktop session has a message bus to talk to (the tray, notifications, the launcher): its
// address is in the environment, or its socket is in the user's runtime folder. Asked before any use, so
// that no bus is ever started on the program's behalf (GIO would otherwise try dbus-launch).

namespace kivo {

bool sessionBusKnown();

}  // namespace kivo
