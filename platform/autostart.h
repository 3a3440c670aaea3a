#pragma once
// Starting with the desktop session: the freedesktop autostart entry "kivo.desktop" in the user's
// configuration folder, which starts this program hidden in the tray ("--tray") when the user logs in.

#include <string>

namespace kivo {

// $XDG_CONFIG_HOME/autostart/kivo.desktop; empty when there is no home folder.
std::string autostartPath();

// The entry is there.
bool autostartEnabled();

// Writes the entry when there is none and removes it when there is one, so each call flips what is
// there. False when nothing could be changed (no home folder, the folder or file cannot be written).
bool toggleAutostart();

// The Exec value that starts `program` with --tray: the path double-quoted, with what the entry format
// reserves escaped.
std::string autostartExec(const std::string& program);

// The whole entry that starts `program` with --tray.
std::string autostartEntry(const std::string& program);

}  // namespace kivo
