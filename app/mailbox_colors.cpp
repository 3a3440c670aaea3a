/*
 * Checks only the length and the leading "#" before parsing, and darkens names by a quarter, so a
 * channel of 0.8 becomes 0.6.
 */
#include "app/mailbox_colors.h"

#include "ui/parse_color.h"

namespace kivo {

Color mailboxColor(const std::string& text, const Theme& theme) {
    return text.size() == 7 && text[0] == '#' ? parseColor(text) : theme[Role::accent];
}

Color mailboxNameColor(Color c, const Theme& theme) {
    if (theme.id == "dark" || theme.id == "classic") return c;
    return {c.r * 0.75f, c.g * 0.75f, c.b * 0.75f, c.a + (1 - c.a) * 0.25f};
}

}  // namespace kivo
