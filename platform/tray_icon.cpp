#include "platform/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>

#include "platform/resource_dir.h"
#include "platform/session_bus.h"

namespace kivo {

struct TrayIcon::Impl {
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    std::map<int, GtkWidget*> items;
    std::function<void(int)> chosen;
    std::function<void(bool)> hostChanged;
    bool hosted = false;
};

namespace {

void itemActivated(GtkMenuItem* item, gpointer data) {
    auto* impl = static_cast<TrayIcon::Impl*>(data);
    const int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "kivo-command"));
    if (impl->chosen) impl->chosen(command);
}

void connectionChanged(AppIndicator*, gboolean connected, gpointer data) {
    auto* impl = static_cast<TrayIcon::Impl*>(data);
    impl->hosted = connected;
    if (impl->hostChanged) impl->hostChanged(connected);
}

// The indicator's stand-in icon, shown while no tray host is on the bus (at the start, or after the host
// went away), looks for the indicator's icon folder among the icon theme's folders and reads past the end
// of that list when the folder is not there: so it is put there first, once.
void addIconFolderToTheme() {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (!theme || iconFolderInTheme()) return;
    gtk_icon_theme_append_search_path(theme, resourceDir().c_str());
}

}  // namespace

bool iconFolderInTheme() {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (!theme) return false;
    gchar** folders = nullptr;
    gint count = 0;
    gtk_icon_theme_get_search_path(theme, &folders, &count);
    const std::string resources = resourceDir();
    bool found = false;
    for (gint i = 0; i < count; ++i) found = found || g_strcmp0(folders[i], resources.c_str()) == 0;
    g_strfreev(folders);
    return found;
}

TrayIcon::TrayIcon(const std::string& title, const std::vector<TrayMenuItem>& menu,
                   std::function<void(int)> chosen, std::function<void(bool)> hostChanged)
    : impl(std::make_unique<Impl>()) {
    impl->chosen = std::move(chosen);
    impl->hostChanged = std::move(hostChanged);
    // Without a session bus there is no tray to show the icon (and the indicator's own fallback, left
    // running, would outlive it).
    if (!sessionBusKnown()) return;
    // The icon is the program's logo from its resources folder (found by name in that folder).
    addIconFolderToTheme();
    impl->indicator = app_indicator_new_with_path("kivo", "logo", APP_INDICATOR_CATEGORY_COMMUNICATIONS,
                                                  resourceDir().c_str());
    app_indicator_set_title(impl->indicator, title.c_str());
    impl->menu = gtk_menu_new();
    g_object_ref_sink(impl->menu);
    for (const TrayMenuItem& entry : menu) {
        GtkWidget* item = entry.command == 0 ? gtk_separator_menu_item_new()
                                             : gtk_menu_item_new_with_label(entry.label.c_str());
        if (entry.command != 0) {
            g_object_set_data(G_OBJECT(item), "kivo-command", GINT_TO_POINTER(entry.command));
            g_signal_connect(item, "activate", G_CALLBACK(itemActivated), impl.get());
            impl->items[entry.command] = item;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(impl->menu), item);
    }
    gtk_widget_show_all(impl->menu);
    app_indicator_set_menu(impl->indicator, GTK_MENU(impl->menu));
    // A middle click on the icon is the menu's first item (the tray's own click opens the menu).
    if (!menu.empty() && impl->items.count(menu.front().command))
        app_indicator_set_secondary_activate_target(impl->indicator, impl->items[menu.front().command]);
    g_signal_connect(impl->indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(connectionChanged),
                     impl.get());
    app_indicator_set_status(impl->indicator, APP_INDICATOR_STATUS_ACTIVE);
}

TrayIcon::~TrayIcon() {
    if (!impl->indicator) return;
    g_signal_handlers_disconnect_by_data(impl->indicator, impl.get());
    for (auto& [command, item] : impl->items) g_signal_handlers_disconnect_by_data(item, impl.get());
    app_indicator_set_status(impl->indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(impl->indicator);
    gtk_widget_destroy(impl->menu);
    g_object_unref(impl->menu);
}

bool TrayIcon::hosted() const {
    return impl->hosted;
}

void TrayIcon::setTitle(const std::string& title) {
    if (!impl->indicator) return;
    app_indicator_set_title(impl->indicator, title.c_str());
}

void TrayIcon::setEnabled(int command, bool enabled) {
    auto item = impl->items.find(command);
    if (item != impl->items.end()) gtk_widget_set_sensitive(item->second, enabled);
}

}  // namespace kivo
