// The calendar the server keeps in step with every linked PC ("cal_sync").
//
// A request brings the PC's changed events and tasks and asks for the server's changes after its "since".
// A pushed item replaces the server's copy unless that copy is newer by "updated" (then the server's copy
// stays and goes back in the answer); deleted items stay as tombstones, so that other PCs learn of them.
// The answer holds every item changed after "since", those this very request pushed included (the echo a
// PC must not apply over an edit it made meanwhile), and its "now" is the sync clock after the request.

#include <set>

#include "tests/servers/kivo_actions.h"

namespace kivo::test {

namespace {

Json calSync(KivoCall& call) {
    KivoModel& m = call.model;
    const int64_t request = ++m.syncRequests;
    const int64_t since = call.args.get("since").asInt(0);
    std::set<std::string> kept;  // pushed, but the server's copy is newer
    for (const Json& change : call.args.get("changes").items()) {
        const std::string sid = change.get("sid").asString();
        if (sid.empty()) continue;
        auto found = m.events.find(sid);
        if (found != m.events.end() &&
            found->second.item.get("updated").asInt(0) > change.get("updated").asInt(0)) {
            kept.insert(sid);
            continue;
        }
        m.events[sid] = {change, ++m.syncClock, request};
    }
    call.waitWhileHeld();
    Json changes = Json::array();
    for (const auto& [sid, entry] : m.events)
        if (entry.changed > since || kept.count(sid)) changes.push(entry.item);
    Json body = Json::object();
    body.set("changes", changes);
    body.set("now", m.syncClock);
    return body;
}

}  // namespace

void addCalendarActions(KivoActions& actions) {
    actions.add("cal_sync", calSync);
}

}  // namespace kivo::test
