#pragma once
// What the Settings page shows of the store and the desktop, read once when the page opens and again after
// each change made on it, so that painting the page reads nothing.

#include <cstdint>
#include <string>

namespace kivo {

class Store;

struct SettingsReadings {
    bool linked = false;            // "link.url" and "link.key" both set
    std::u16string linkAddress;     // addressLabel of "link.url"
    bool autostart = false;         // the autostart entry is there
    int64_t defaultAlarm = 15;      // "cal.defaultAlarm": minutes before, below 0 for none
    bool weekStartsMonday = false;  // "cal.weekStart" is "1"
    bool calNotify = true;          // "cal.notify" is "1" (absent counts as "1")
};

SettingsReadings readSettings(Store& db);

// The Kivo server's address as the page shows it: without an "https://" (in any case); a plain-http
// address keeps its "http://", so that it never looks encrypted.
std::u16string addressLabel(const std::string& url);

}  // namespace kivo
