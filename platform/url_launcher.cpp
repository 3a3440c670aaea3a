/*
 * Opens an address through GIO, or through a replacement function when one is set; a mutex guards
 * that replacement, which openUrl copies before use.
 */
#include "platform/url_launcher.h"

#include <gio/gio.h>

#include <mutex>

namespace kivo {

namespace {

std::mutex& launcherMutex() {
    static std::mutex m;
    return m;
}

std::function<bool(const std::string&)>& launcherSlot() {
    static std::function<bool(const std::string&)> launcher;
    return launcher;
}

}  // namespace

bool openUrl(const std::string& url) {
    std::function<bool(const std::string&)> launcher;
    {
        std::lock_guard lock(launcherMutex());
        // Copied so that the call below runs without the lock and a launcher may itself call
        // setUrlLauncher; holding the lock there would deadlock.
        launcher = launcherSlot();
    }
    if (launcher) return launcher(url);
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok;
}

void setUrlLauncher(std::function<bool(const std::string& url)> launcher) {
    std::lock_guard lock(launcherMutex());
    launcherSlot() = std::move(launcher);
}

}  // namespace kivo
