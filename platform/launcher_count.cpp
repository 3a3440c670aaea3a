#include "platform/launcher_count.h"

#include <gio/gio.h>

#include "platform/session_bus.h"

namespace kivo {

namespace {

constexpr const char* kEntryPath = "/com/canonical/unity/launcherentry/kivo";
constexpr const char* kEntryUri = "application://kivo.desktop";

struct LauncherBus {
    GDBusConnection* connection = nullptr;
    bool connecting = false;
    bool failed = false;
    bool pending = false;
    int64_t count = 0;
};

LauncherBus& launcherBus() {
    static LauncherBus bus;
    return bus;
}

void sendCount(GDBusConnection* connection, int64_t count) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    g_dbus_connection_emit_signal(connection, nullptr, kEntryPath, "com.canonical.Unity.LauncherEntry",
                                  "Update", g_variant_new("(sa{sv})", kEntryUri, &props), nullptr);
}

void busReady(GObject*, GAsyncResult* result, gpointer) {
    LauncherBus& bus = launcherBus();
    bus.connecting = false;
    bus.connection = g_bus_get_finish(result, nullptr);
    if (!bus.connection) {
        bus.failed = true;
        return;
    }
    if (bus.pending) sendCount(bus.connection, bus.count);
    bus.pending = false;
}

}  // namespace

void showLauncherCount(int64_t count) {
    LauncherBus& bus = launcherBus();
    if (bus.failed || !sessionBusKnown()) return;
    if (bus.connection) {
        sendCount(bus.connection, count);
        return;
    }
    bus.count = count;
    bus.pending = true;
    if (bus.connecting) return;
    bus.connecting = true;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, busReady, nullptr);
}

}  // namespace kivo
