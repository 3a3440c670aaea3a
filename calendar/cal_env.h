#pragma once
// The calendar context handed to every calendar operation, and this PC's two calendar settings: its
// calendar number and the reminder new events get.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calendar/cal_event.h"
#include "core/account.h"

namespace kivo {

class Store;
struct BuiltMessage;

// Sends one prepared message from a mailbox to bare addresses; raises an Error on failure.
using CalMailer =
    std::function<void(const Account& from, const BuiltMessage& message, const std::vector<std::string>& to)>;

struct CalEnv {
    Store* store = nullptr;
    int64_t pcId = 0;               // this PC's calendar number when the context was built
    std::vector<Account> accounts;  // every mailbox, in the store's order
    std::string zone;               // this PC's zone id, the label of times in mails
    CalMailer mailer;               // empty when built without mail
    bool noMail = true;

    // The mailbox an item's (acct, pc) pair names here, or null (another PC's mailbox names none).
    const Account* findAccount(int64_t acct, int64_t pc) const;
    const Account* accountOf(const CalEvent& event) const;
    void assignAccount(CalEvent& event, const Account& account) const;
    bool isLocalAccount(const CalEvent& event) const;
};

// "cal.pc", made (1..2147483646) and stored on first use.
int64_t calendarPcId(Store& store);
// "cal.defaultAlarm" (default 15 minutes); a negative value means no reminder.
std::vector<int32_t> defaultAlarms(Store& store);

}  // namespace kivo
