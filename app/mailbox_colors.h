#pragma once
// A mailbox's colour as the sidebar and the list header draw it.

#include <string>

#include "ui/theme.h"

namespace kivo {

// The mailbox's colour text when it is "#" and six more characters, else the theme's accent.
Color mailboxColor(const std::string& text, const Theme& theme);
// The colour of its name: itself in the dark themes ("dark", "classic"), darkened in the others.
Color mailboxNameColor(Color c, const Theme& theme);

}  // namespace kivo
