#include "platform/save_dialog.h"

#include <gtk/gtk.h>

#include <mutex>

#include "platform/gtk_file_filters.h"
#include "platform/known_folders.h"
#include "platform/ui_thread.h"

namespace kivo {

namespace {

std::mutex& saveChooserMutex() {
    static std::mutex m;
    return m;
}

std::function<SaveDialogAnswer(const SaveDialogRequest&)>& saveChooserSlot() {
    static std::function<SaveDialogAnswer(const SaveDialogRequest&)> chooser;
    return chooser;
}

bool hasExtension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

// The extension of a type's first pattern ("*.csv" gives "csv"); "" when it names none.
std::string patternExtension(const FileFilter& filter) {
    if (filter.patterns.empty()) return {};
    const std::string& p = filter.patterns.front();
    size_t dot = p.rfind('.');
    if (dot == std::string::npos || p.find_first_of("*?[", dot) != std::string::npos) return {};
    return p.substr(dot + 1);
}

}  // namespace

std::string chooseSaveFile(WindowHandle owner, const SaveDialogRequest& request) {
    return chooseSaveFileAndType(owner, request).path;
}

SaveDialogAnswer chooseSaveFileAndType(WindowHandle owner, const SaveDialogRequest& asked) {
    SaveDialogRequest request = asked;
    if (request.folder.empty()) request.folder = userDownloadFolder();
    std::function<SaveDialogAnswer(const SaveDialogRequest&)> chooser;
    {
        std::lock_guard lock(saveChooserMutex());
        chooser = saveChooserSlot();
    }
    if (chooser) return chooser(request);
    if (!uiHasDisplay()) return {};
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.c_str(), static_cast<GtkWindow*>(nativeToplevel(owner)),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooserWidget = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooserWidget, TRUE);
    if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooserWidget, request.folder.c_str());
    gtk_file_chooser_set_current_name(chooserWidget, request.suggestedName.c_str());
    std::vector<GtkFileFilter*> types = addFileFilters(chooserWidget, request.filters);
    if (request.filters.empty() && !request.pattern.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, request.filterName.c_str());
        gtk_file_filter_add_pattern(filter, request.pattern.c_str());
        gtk_file_chooser_add_filter(chooserWidget, filter);
    }
    std::string path;
    int type = 0;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        char* chosen = gtk_file_chooser_get_filename(chooserWidget);
        if (chosen) {
            path = chosen;
            g_free(chosen);
        }
        type = chosenFileFilter(chooserWidget, types);
    }
    g_object_unref(dialog);
    for (GtkFileFilter* t : types) g_object_unref(t);
    const std::string extension =
        request.filters.empty() ? request.defaultExtension : patternExtension(request.filters[size_t(type)]);
    if (!path.empty() && !extension.empty() && !hasExtension(path)) path += "." + extension;
    return {path, type};
}

void setSaveFileChooser(std::function<SaveDialogAnswer(const SaveDialogRequest&)> chooser) {
    std::lock_guard lock(saveChooserMutex());
    saveChooserSlot() = std::move(chooser);
}

}  // namespace kivo
