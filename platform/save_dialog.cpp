#include "platform/save_dialog.h"

#include <gtk/gtk.h>

#include <mutex>

#include "platform/ui_thread.h"

namespace kivo {

namespace {

std::mutex& chooserMutex() {
    static std::mutex m;
    return m;
}

std::function<std::string(const SaveDialogRequest&)>& chooserSlot() {
    static std::function<std::string(const SaveDialogRequest&)> chooser;
    return chooser;
}

bool hasExtension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

}  // namespace

std::string chooseSaveFile(WindowHandle owner, const SaveDialogRequest& request) {
    std::function<std::string(const SaveDialogRequest&)> chooser;
    {
        std::lock_guard lock(chooserMutex());
        chooser = chooserSlot();
    }
    if (chooser) return chooser(request);
    if (!uiHasDisplay()) return {};
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new("Save", static_cast<GtkWindow*>(nativeToplevel(owner)),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooserWidget = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooserWidget, TRUE);
    gtk_file_chooser_set_current_name(chooserWidget, request.suggestedName.c_str());
    if (!request.pattern.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, request.filterName.c_str());
        gtk_file_filter_add_pattern(filter, request.pattern.c_str());
        gtk_file_chooser_add_filter(chooserWidget, filter);
    }
    std::string path;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        char* chosen = gtk_file_chooser_get_filename(chooserWidget);
        if (chosen) {
            path = chosen;
            g_free(chosen);
        }
    }
    g_object_unref(dialog);
    if (!path.empty() && !request.defaultExtension.empty() && !hasExtension(path))
        path += "." + request.defaultExtension;
    return path;
}

void setSaveFileChooser(std::function<std::string(const SaveDialogRequest&)> chooser) {
    std::lock_guard lock(chooserMutex());
    chooserSlot() = std::move(chooser);
}

}  // namespace kivo
