// The link to the Kivo server as the main window knows it: read from the store when the PIN gate is passed
// and after linking or unlinking, never while painting, and the server's word that it no longer knows this
// PC. A change of the link forgets what the Settings pages and the console fetched over the old one.

#include "app/app.h"
#include "core/activity_log.h"
#include "store/store.h"
#include "ui/wide_text.h"

namespace kivo {

void App::reloadServerLink() {
    std::optional<ServerLink> stored = loadServerLink(db);
    const bool same =
        stored ? serverLink && serverLink->url == stored->url && serverLink->key == stored->key : !serverLink;
    if (!same) {
        serverLink = stored ? std::make_shared<const ServerLink>(std::move(*stored)) : nullptr;
        forgetLinkedPages();
    }
    const bool wasUnreadable = serverKeyUnreadable;
    serverKeyUnreadable =
        !serverLink && !db.getSetting("link.url", "").empty() && !db.getSetting("link.key", "").empty();
    if (serverKeyUnreadable && !wasUnreadable)
        logEvent("warn", "this PC", "The Kivo server's device key can't be read here; link this PC again");
    // A calendar synchronisation asleep for want of work has a server to talk to now.
    kickCalSync();
}

void App::forgetLinkedPages() {
    devices = Json();
    devicesLink = nullptr;
    devicesLoading = false;
    devicesError.clear();
    serverReport = Json();
    reportLink = nullptr;
    reportLoading = false;
    reportError.clear();
    // A poll still under way over the old link is dropped when it answers; the next one starts at once.
    serverLog.clear();
    serverLogLastId = 0;
    consolePolling = false;
    serverPush = -1;
    consoleError.clear();
}

void App::noteServerUnlinked() {
    if (!serverUnlinked)
        toast(u"This PC was unlinked from the Kivo server \u2014 Settings \u2192 Kivo server to link again",
              true);
    serverUnlinked = true;
    invalidate();
}

}  // namespace kivo
