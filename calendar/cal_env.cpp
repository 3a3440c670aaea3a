/*
 * Works out which mailbox a calendar item belongs to and whether the user organizes it, and builds
 * the context those answers are read from. An item names its mailbox by the pair (acct, pc):
 * assignAccount writes the pair and findAccount reads it back, while the organizer check compares
 * addresses instead.
 */
#include "calendar/cal_env.h"

#include <random>

#include "calendar/ics_text.h"
#include "calendar/smtp_send_raw.h"
#include "calendar/system_zone.h"
#include "core/text.h"
#include "store/store.h"

namespace kivo {

const Account* CalEnv::findAccount(int64_t acct, int64_t pc) const {
    if (acct <= 0) return nullptr;
    for (const Account& a : accounts) {
        // With pc 0, acct is a server mailbox's remoteId; otherwise it is a local account id,
        // which counts only under this PC's own number. With pcId 7, the pair (3, 8) gives null
        // even if local account 3 exists.
        if (pc != 0) {
            if (a.kind != "server" && a.id == acct) return pc == pcId ? &a : nullptr;
        } else if (a.kind == "server" && a.remoteId == acct) {
            return &a;
        }
    }
    return nullptr;
}

const Account* CalEnv::accountOf(const CalEvent& event) const {
    return findAccount(event.acct, event.pc);
}

void CalEnv::assignAccount(CalEvent& event, const Account& account) const {
    if (account.kind == "server") {
        event.acct = account.remoteId;
        event.pc = 0;
    } else {
        event.acct = account.id;
        event.pc = pcId;
    }
}

bool CalEnv::isLocalAccount(const CalEvent& event) const {
    const Account* a = accountOf(event);
    return a && a->kind != "server";
}

bool CalEnv::isMyAddress(const std::string& email) const {
    return accountWithAddress(email) != nullptr;
}

const Account* CalEnv::accountWithAddress(const std::string& email) const {
    if (email.empty()) return nullptr;
    for (const Account& a : accounts)
        if (iequals(a.email, email)) return &a;
    return nullptr;
}

bool CalEnv::organizedByMe(const CalEvent& event) const {
    return event.organizer.email.empty() || isMyAddress(event.organizer.email);
}

CalEnv makeCalEnv(Store& store, bool withMail) {
    installZoneResolver();
    CalEnv env;
    env.store = &store;
    env.pcId = calendarPcId(store);
    env.accounts = store.accounts();
    env.zone = localTimeZoneId();
    env.noMail = !withMail;
    if (withMail) {
        // The mailer holds the caller's store by reference, as env.store does by pointer, so the
        // store has to outlive the context and its copies.
        env.mailer = [&store](const Account& from, const BuiltMessage& message,
                              const std::vector<std::string>& to) { smtpSendRaw(store, from, message, to); };
    }
    return env;
}

int64_t calendarPcId(Store& store) {
    const uint64_t stored = toUint(store.getSetting("cal.pc", "0"), 0);
    // Zero, or a stored value that turns negative as int64_t, counts as unset and a new number is
    // drawn.
    if (int64_t(stored) > 0) return int64_t(stored);
    std::random_device random;
    const uint64_t a = random(), b = random();
    const int64_t id = int64_t(((a << 16) ^ b) % 2147483646ULL) + 1;
    store.setSetting("cal.pc", std::to_string(id));
    return id;
}

std::vector<int32_t> defaultAlarms(Store& store) {
    const int64_t minutes = leadingNumber(store.getSetting("cal.defaultAlarm", "15"), INT32_MIN, INT32_MAX);
    if (minutes < 0) return {};
    return {int32_t(minutes)};
}

}  // namespace kivo
