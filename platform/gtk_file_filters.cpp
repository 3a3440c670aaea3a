/*
 * Turns file types into GTK filters and maps the chosen one back to its position by comparing
 * pointers, so chosenFileFilter needs the very vector addFileFilters returned, in the same order.
 */
#include "platform/gtk_file_filters.h"

namespace kivo {

// The caller owns one reference to each returned filter.
std::vector<GtkFileFilter*> addFileFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    std::vector<GtkFileFilter*> added;
    for (const FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
        // The chooser takes the floating reference; this one keeps the filter alive for chosenFileFilter.
        g_object_ref_sink(filter);
        gtk_file_chooser_add_filter(chooser, filter);
        added.push_back(filter);
    }
    if (!added.empty()) gtk_file_chooser_set_filter(chooser, added.front());
    return added;
}

int chosenFileFilter(GtkFileChooser* chooser, const std::vector<GtkFileFilter*>& added) {
    // Null when no filter is set; that matches no entry and ends in 0.
    GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
    for (size_t i = 0; i < added.size(); ++i)
        if (added[i] == chosen) return int(i);
    return 0;
}

}  // namespace kivo
