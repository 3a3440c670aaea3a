/*
 * Sets and reads the CLIPBOARD selection through GTK.
 */
#include "platform/clipboard.h"

#include <gtk/gtk.h>

namespace kivo {

void setClipboardText(const std::string& text) {
    if (!gdk_display_get_default()) return;
    GtkClipboard* c = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(c, text.data(), static_cast<gint>(text.size()));
}

std::string clipboardText() {
    if (!gdk_display_get_default()) return {};
    GtkClipboard* c = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // This runs the main loop while it waits for the owner's answer, so other events may be
    // handled before it returns.
    gchar* t = gtk_clipboard_wait_for_text(c);
    if (!t) return {};
    std::string s(t);
    g_free(t);
    return s;
}

}  // namespace kivo
