#pragma once
// Starting with the desktop session: the freedesktop autostart entry "kivo.desktop" in the user's
// configuration folder, which starts this program hidden in the tray ("--tray") when the user logs in.

#include <string>

#include "platform/known_folders.h"

namespace kivo {

enum class AutostartChange {
    done,
    failed,                 // no home folder, or the folder or file cannot be written
    unreadableProgramPath,  // the desktop would not read the program's path back from the entry
};

// $XDG_CONFIG_HOME/autostart/kivo.desktop; empty when there is no home folder.
std::string autostartPath();

// The entry is there.
bool autostartEnabled();

// Writes the entry that starts `program` when there is none and removes it when there is one, so each call
// flips what is there. An entry the desktop would not start `program` from is never written.
AutostartChange toggleAutostart(const std::string& program = programPath());

// The Exec value that starts `program` with --tray: the path double-quoted, with what the entry format
// reserves escaped.
std::string autostartExec(const std::string& program);

// The whole entry that starts `program` with --tray.
std::string autostartEntry(const std::string& program);

// The desktop reads `program` and --tray back from the entry, as GLib reads the Exec line of an autostart
// entry: false for a path that is not UTF-8 or holds a line break.
bool autostartEntryStarts(const std::string& program);

}  // namespace kivo
