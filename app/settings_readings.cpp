#include "app/settings_readings.h"

#include <climits>

#include "calendar/ics_text.h"
#include "core/text.h"
#include "platform/autostart.h"
#include "store/store.h"
#include "ui/wide_text.h"

namespace kivo {

SettingsReadings readSettings(Store& db) {
    SettingsReadings r;
    const std::string url = db.getSetting("link.url", "");
    r.linked = !url.empty() && !db.getSetting("link.key", "").empty();
    r.linkAddress = addressLabel(url);
    r.autostart = autostartEnabled();
    r.defaultAlarm = leadingNumber(db.getSetting("cal.defaultAlarm", "15"), INT32_MIN, INT32_MAX);
    r.weekStartsMonday = db.getSetting("cal.weekStart", "0") == "1";
    r.calNotify = db.getSetting("cal.notify", "1") == "1";
    return r;
}

std::u16string addressLabel(const std::string& url) {
    std::string_view shown = url;
    if (istartsWith(shown, "https://")) shown.remove_prefix(8);
    return toWide(shown);
}

}  // namespace kivo
