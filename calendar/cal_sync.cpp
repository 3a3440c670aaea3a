#include "calendar/cal_sync.h"

#include <algorithm>
#include <ctime>

#include "calendar/cal_sync_answer.h"
#include "calendar/itip_mail.h"
#include "core/text.h"
#include "net/server_link.h"
#include "store/store.h"

namespace kivo {

namespace {

// The items of this PC's mailboxes that owe mail, within the pass's budget of mails.
int sendPending(const CalEnv& env, MailFailures* failures, int& mailsLeft) {
    int carriedOut = 0;
    for (const CalEvent& item : env.store->eventsOwingMail()) {
        if (mailsLeft <= 0) break;
        if (!env.isLocalAccount(item)) continue;  // a server mailbox's or another PC's: its owner sends
        std::string notice = sendItipMail(env, item.sid, mailsLeft);
        if (notice.empty())
            ++carriedOut;
        else if (failures)
            failures->emplace_back(item.sid, std::move(notice));
    }
    return carriedOut;
}

int64_t cursor(Store& store) {
    const uint64_t since = toUint(store.getSetting("cal.since", "0"), 0);
    return since > uint64_t(INT64_MAX) ? 0 : int64_t(since);
}

}  // namespace

bool calendarSyncHasWork(Store& store) {
    return !store.getSetting("link.url", "").empty() || !store.eventsOwingMail().empty();
}

int CalEnv::sendPendingMail(MailFailures* failures) const {
    int mailsLeft = kMailsPerPass;
    return sendPending(*this, failures, mailsLeft);
}

int CalEnv::syncCalendar(MailFailures* failures) const {
    int mailsLeft = kMailsPerPass;
    // First, so that what this pass pushes already carries its cleared instructions.
    sendPending(*this, failures, mailsLeft);
    const std::optional<ServerLink> link = loadServerLink(*store);
    if (!link) return 0;

    int changes = 0;
    for (int exchange = 1; exchange <= 2; ++exchange) {
        const std::vector<CalEvent> pushed = store->dirtyEvents();
        Json list = Json::array();
        for (const CalEvent& e : pushed) list.push(eventToJson(e));
        Json body = Json::object();
        body.set("since", Json(cursor(*store)))
            .set("now", Json(static_cast<int64_t>(std::time(nullptr))))
            .set("changes", list);
        CalSyncAnswer answer;
        link->call("cal_sync", body, kCalSyncTimeoutSec,
                   [&](std::string_view text) { answer = readCalSyncAnswer(text); });
        // An item saved again while the request was under way keeps its mark: its stamp has moved on.
        store->markEventsSynced(pushed);
        changes += store->applyServerEvents(answer.changes);
        store->setSetting("cal.since", std::to_string(std::max<int64_t>(answer.now, 0)));

        // Mails that the server's changes asked this PC to send, and retries; what they cleared is pushed
        // by a second exchange, never a third.
        if (sendPending(*this, failures, mailsLeft) == 0) break;
    }
    return changes;
}

}  // namespace kivo
