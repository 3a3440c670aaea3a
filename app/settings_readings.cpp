/*
 * Gathers the values the Settings page shows into one struct, and holds the two rules the page
 * needs for showing mailboxes and the server's address.
 */
#include "app/settings_readings.h"

#include <climits>

#include "calendar/ics_text.h"
#include "core/text.h"
#include "net/server_link.h"
#include "platform/autostart.h"
#include "store/store.h"
#include "ui/wide_text.h"

namespace kivo {

SettingsReadings readSettings(Store& db) {
    SettingsReadings r;
    const std::string url = db.getSetting("link.url", "");
    r.linkAddress = addressLabel(url);
    r.mailboxes = db.accounts();
    for (Account& a : r.mailboxes) {
        // Blanked in this copy, so no password travels with the readings; the store itself is not
        // changed.
        a.password.clear();
        r.serverMailboxes += a.kind == "server";
    }
    // A mailbox without rules gets no entry here, so a lookup has to treat a missing id as 0.
    for (const Rule& rule : db.rules(0)) ++r.ruleCounts[rule.accountId];
    r.waitingActions = db.opCount(0);
    r.linkDays = linkDays(db);
    r.autostart = autostartEnabled();
    r.defaultAlarm = leadingNumber(db.getSetting("cal.defaultAlarm", "15"), INT32_MIN, INT32_MAX);
    r.weekStartsMonday = db.getSetting("cal.weekStart", "0") == "1";
    r.calNotify = db.getSetting("cal.notify", "1") == "1";
    return r;
}

bool shadowedByServer(const Account& mailbox, const std::vector<Account>& all) {
    // A server mailbox would otherwise match itself in `all`.
    if (mailbox.kind == "server") return false;
    for (const Account& a : all)
        if (a.kind == "server" && iequals(a.email, mailbox.email)) return true;
    return false;
}

std::u16string addressLabel(const std::string& url) {
    std::string_view shown = url;
    if (istartsWith(shown, "https://")) shown.remove_prefix(8);
    return toWide(shown);
}

}  // namespace kivo
