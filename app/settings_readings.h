#pragma once
// What the Settings page shows of the store and the desktop, read once when the page opens and again after
// each change made on it, so that painting the page reads nothing.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/account.h"

namespace kivo {

class Store;

struct SettingsReadings {
    std::u16string linkAddress;            // addressLabel of "link.url"
    std::vector<Account> mailboxes;        // every stored mailbox, in sidebar order (no passwords)
    std::map<int64_t, size_t> ruleCounts;  // the rules of each mailbox id
    size_t serverMailboxes = 0;            // mailboxes of kind "server"
    int64_t waitingActions = 0;            // queued offline changes of every mailbox
    int linkDays = 90;                     // days of server mail kept on this PC
    bool autostart = false;                // the autostart entry is there
    int64_t defaultAlarm = 15;             // "cal.defaultAlarm": minutes before, below 0 for none
    bool weekStartsMonday = false;         // "cal.weekStart" is "1"
    bool calNotify = true;                 // "cal.notify" is "1" (absent counts as "1")
};

SettingsReadings readSettings(Store& db);

// A mailbox of this PC whose server copy is in use: not of kind "server", and a mailbox of kind "server"
// among `all` has its address (ASCII case ignored).
bool shadowedByServer(const Account& mailbox, const std::vector<Account>& all);

// The Kivo server's address as the page shows it: without an "https://" (in any case); a plain-http
// address keeps its "http://", so that it never looks encrypted.
std::u16string addressLabel(const std::string& url);

}  // namespace kivo
