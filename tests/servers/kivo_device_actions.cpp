// The link between a PC and the server: linking with the web PIN, the signed-in devices, the mailboxes a
// linked PC takes over, the server's log and its set-up report.

#include <algorithm>

#include "tests/servers/kivo_actions.h"

namespace kivo::test {

namespace {

// Answers with or without a key: an unknown, revoked or missing device key gives "linked": false
// instead of a 401, so a PC can ask before it has linked.
Json state(KivoCall& call) {
    Json body = Json::object();
    body.set("kivo", true);
    body.set("linked", call.model.devices.count(call.deviceKey()) > 0);
    return body;
}

// The lock is checked before the PIN, so even the right PIN is refused once the tries are used up.
// With two tries left, a wrong PIN answers 403 with "left" 1, the next 403 with "left" 0 and
// "locked", and whatever comes third gets 429.
Json deviceLink(KivoCall& call) {
    KivoModel& m = call.model;
    Json left = Json::object();
    if (m.pinTriesLeft <= 0) {
        left.set("left", 0);
        left.set("locked", true);
        throw KivoRefusal{429, "Too many wrong PINs; linking is locked for now", left};
    }
    if (call.args.get("pin").asString() != m.pin) {
        left.set("left", --m.pinTriesLeft);
        if (m.pinTriesLeft == 0) left.set("locked", true);
        throw KivoRefusal{403, "Wrong PIN", left};
    }
    // A right PIN gives all the tries back, so earlier wrong ones no longer count towards the
    // lock.
    m.pinTriesLeft = m.pinTries;
    Json body = Json::object();
    body.set("key", m.issueKey(call.args.get("name").asString("Desktop")));
    return body;
}

Json bootstrap(KivoCall& call) {
    // Waits before reading the mailboxes, so a held answer lists them as they are on release.
    call.waitWhileHeld();
    Json accounts = Json::array();
    for (const auto& [id, mailbox] : call.model.mailboxes) accounts.push(mailbox.summary());
    Json body = Json::object();
    body.set("accounts", accounts);
    return body;
}

Json deviceUnlink(KivoCall& call) {
    call.model.devices.erase(call.deviceKey());
    return Json::object();
}

// Makes a mailbox of each account the PC hands over and answers with a map from the PC's own "key"
// to the id the server gave.
Json migratePush(KivoCall& call) {
    Json map = Json::object();
    for (const Json& moved : call.args.get("accounts").items()) {
        KivoMailbox mailbox;
        mailbox.label = moved.get("label").asString();
        mailbox.email = moved.get("email").asString();
        mailbox.displayName = moved.get("display_name").asString();
        mailbox.color = moved.get("color").asString("#22d3ee");
        mailbox.signature = moved.get("signature").asString();
        map.set(moved.get("key").asString(), call.model.addMailbox(std::move(mailbox)).id);
    }
    // The mailboxes exist by now; a hold delays just the PC's learning of their ids.
    call.waitWhileHeld();
    Json body = Json::object();
    body.set("map", map);
    return body;
}

// With "onlyIfEmpty" a signature already on the server wins over the one sent. The answer carries
// whichever stands, so the PC can tell which it was.
Json accountSignature(KivoCall& call) {
    KivoMailbox& mailbox = call.mailbox();
    if (!call.args.get("onlyIfEmpty").asBool(false) || mailbox.signature.empty())
        mailbox.signature = call.args.get("signature").asString();
    Json body = Json::object();
    body.set("signature", mailbox.signature);
    return body;
}

Json devlog(KivoCall& call) {
    const int64_t after = call.args.get("after").asInt(0);
    const size_t n = size_t(std::clamp<int64_t>(call.args.get("n").asInt(50), 0, 500));
    // The newest n rows after the client's cursor, oldest first.
    std::vector<const Json*> newer;
    // The pointers into the log stay valid because the handler doesn't wait, and so keeps the
    // model locked, until the rows are copied out.
    for (const Json& row : call.model.devlog)
        if (row.get("id").asInt(0) > after) newer.push_back(&row);
    Json rows = Json::array();
    // With 120 newer rows and n at 50 this starts at index 70. The size test keeps the unsigned
    // subtraction from wrapping when there are fewer than n.
    for (size_t i = newer.size() > n ? newer.size() - n : 0; i < newer.size(); ++i) rows.push(*newer[i]);
    Json body = Json::object();
    body.set("log", rows);
    // Tells whether the daemon runs, a flag apart from the model's push that the events action
    // reports.
    body.set("push", call.model.daemonRunning);
    return body;
}

// The PCs linked to the server (kind "pc") and the browsers signed in to its pages (kind "web").
Json sessions(KivoCall& call) {
    Json list = Json::array();
    for (const auto& [key, device] : call.model.devices) {
        Json session = Json::object();
        session.set("id", device.id);
        session.set("kind", "pc");
        session.set("name", device.name);
        session.set("ip", "127.0.0.1");
        session.set("last_seen", static_cast<double>(unixNow()));
        // Devices are keyed by device key, so the asking PC is recognised by the key of its own
        // request.
        session.set("current", key == call.deviceKey());
        list.push(session);
    }
    for (const KivoWebSession& web : call.model.webSessions) {
        Json session = Json::object();
        session.set("id", web.id);
        session.set("kind", "web");
        session.set("ua", web.ua);
        session.set("ip", web.ip);
        session.set("last_seen", static_cast<double>(web.lastSeen));
        session.set("current", false);
        list.push(session);
    }
    Json body = Json::object();
    body.set("sessions", list);
    return body;
}

// Ids are looked up within one kind, "web" when none is given. A PC's id needs a walk through the
// devices, as their map is ordered by key.
Json sessionRevoke(KivoCall& call) {
    KivoModel& m = call.model;
    const int64_t id = call.args.get("id").asInt(-1);
    const std::string kind = call.args.get("kind").asString("web");
    if (kind == "pc") {
        for (auto it = m.devices.begin(); it != m.devices.end(); ++it) {
            if (it->second.id == id) {
                m.devices.erase(it);
                return Json::object();
            }
        }
    } else if (kind == "web") {
        auto it = std::find_if(m.webSessions.begin(), m.webSessions.end(),
                               [&](const KivoWebSession& w) { return w.id == id; });
        if (it != m.webSessions.end()) {
            m.webSessions.erase(it);
            return Json::object();
        }
    }
    // Reached for an unknown id as well as for a kind that is neither "pc" nor "web".
    throw KivoRefusal{404, "No such session"};
}

Json setupReport(KivoCall& call) {
    // A report set in the model replaces the built-in one, whose "fail" and "warn" figures match
    // its list of checks.
    if (call.model.setupReport.kind != Json::Kind::Null) return call.model.setupReport;
    return Json::parse(R"({"fail":0,"warn":1,
        "facts":[["Server","Kivo test double"],["PHP","8.2"]],
        "checks":[{"status":"ok","title":"API reachable","detail":"","commands":[]},
                  {"status":"warn","title":"kivod is not started at boot",
                   "detail":"Mail is fetched only while someone is signed in.",
                   "commands":["systemctl enable kivod","systemctl start kivod"]}]})");
}

}  // namespace

void addDeviceActions(KivoActions& actions) {
    // These two need no key, since a PC gets its first one from device_link.
    actions.add("state", state, false);
    actions.add("device_link", deviceLink, false);
    actions.add("bootstrap", bootstrap);
    actions.add("device_unlink", deviceUnlink);
    actions.add("migrate_push", migratePush);
    actions.add("account_signature", accountSignature);
    actions.add("devlog", devlog);
    actions.add("sessions", sessions);
    actions.add("session_revoke", sessionRevoke);
    actions.add("setup_report", setupReport);
}

}  // namespace kivo::test
