// The long poll that tells a watching PC about changes: answered at once when changes newer than the
// client's "seq" exist, otherwise held until one comes or the wait runs out.

#include <algorithm>

#include "tests/servers/kivo_actions.h"

namespace kivo::test {

namespace {

// The longest a long poll is held, whatever the client asks: tests never wait longer.
constexpr int kLongestPollSec = 30;

// Changes newer than the client's "seq" (every change of every mailbox of the user, with "acct" and
// "folder"); "seq" is the cursor for the next poll. With push offered the poll is held until a change
// comes or "wait" runs out; without, it is answered at once. "reset" tells a client whose cursor the
// server can't serve (ahead of it, or the server lost its log) to synchronise everything.
Json events(KivoCall& call) {
    KivoModel& m = call.model;
    const int64_t after = call.args.get("seq").asInt(0);
    const int64_t wait = std::clamp<int64_t>(call.args.get("wait").asInt(25), 0, kLongestPollSec);
    if (m.push) {
        call.waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(wait),
                       [&] { return m.seq > after || m.resetPending; });
    }
    Json changes = Json::array();
    for (const Json& change : m.changes) {
        if (change.get("seq").asInt(0) > after) changes.push(change);
    }
    Json body = Json::object();
    body.set("push", m.push);
    body.set("seq", m.seq);
    body.set("reset", after > m.seq || m.resetPending);
    body.set("changes", changes);
    m.resetPending = false;
    return body;
}

}  // namespace

void addEventActions(KivoActions& actions) {
    actions.add("events", events);
}

}  // namespace kivo::test
