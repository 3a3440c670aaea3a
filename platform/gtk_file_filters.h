#pragma once
// The open and save dialogs' file types on a GTK file chooser (inside platform/ only).

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/file_filter.h"

namespace kivo {

// Adds the types in order, the first one chosen; returns the GTK filters in the same order.
std::vector<GtkFileFilter*> addFileFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters);
// The position of the chosen type among `added`; 0 when none of them is chosen.
int chosenFileFilter(GtkFileChooser* chooser, const std::vector<GtkFileFilter*>& added);

}  // namespace kivo
