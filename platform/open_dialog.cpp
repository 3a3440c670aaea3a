#include "platform/open_dialog.h"

#include <gtk/gtk.h>

#include <mutex>

#include "platform/gtk_file_filters.h"
#include "platform/ui_thread.h"

namespace kivo {

namespace {

using Chooser = std::function<std::vector<std::string>(const OpenDialogRequest&)>;

std::mutex& chooserMutex() {
    static std::mutex m;
    return m;
}

Chooser& chooserSlot() {
    static Chooser chooser;
    return chooser;
}

}  // namespace

std::vector<std::string> chooseOpenFiles(WindowHandle owner, const OpenDialogRequest& request) {
    Chooser chooser;
    {
        std::lock_guard lock(chooserMutex());
        chooser = chooserSlot();
    }
    if (chooser) return chooser(request);
    if (!uiHasDisplay()) return {};
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.c_str(), static_cast<GtkWindow*>(nativeToplevel(owner)),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(files, request.multiple ? TRUE : FALSE);
    gtk_file_chooser_set_local_only(files, TRUE);
    std::vector<GtkFileFilter*> types = addFileFilters(files, request.filters);
    if (request.filters.empty() && !request.pattern.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, request.filterName.c_str());
        gtk_file_filter_add_pattern(filter, request.pattern.c_str());
        gtk_file_chooser_add_filter(files, filter);
    }
    std::vector<std::string> paths;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        GSList* chosen = gtk_file_chooser_get_filenames(files);
        for (GSList* item = chosen; item; item = item->next) {
            paths.emplace_back(static_cast<const char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(chosen);
    }
    g_object_unref(dialog);
    for (GtkFileFilter* type : types) g_object_unref(type);
    return paths;
}

void setOpenFileChooser(Chooser chooser) {
    std::lock_guard lock(chooserMutex());
    chooserSlot() = std::move(chooser);
}

}  // namespace kivo
