/*
 * Carries local mailboxes over to a server in two halves, with the local account id as the thread
 * between them. migrateBody sends that id as each mailbox's "key"; moveIdMap reads the answer back
 * into a map from local id to server id, and applyMoveToServer uses the map to change the store.
 * The body has to be built first, because applying the move clears the passwords and sign-in blobs
 * that it carries. References already rewritten no longer name this PC, so a second pass leaves
 * them alone.
 */
#include "sync/server_move.h"

#include <charconv>
#include <exception>

#include "core/cal_event.h"
#include "core/note.h"
#include "core/security_mode.h"
#include "core/text.h"
#include "net/ms_signin_config.h"
#include "store/store.h"

namespace kivo {

namespace {

// The leading whole number of a setting ("15", "-1", "30 min"); 0 when it has none.
int64_t leadingInteger(const std::string& text) {
    // from_chars leaves n untouched when nothing parses or the number overflows, so the starting 0
    // is the fallback. It skips no leading space and takes no plus sign: " 15" and "+15" both give
    // 0.
    int64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

Json mailboxJson(const Account& a) {
    Json j = Json::object();
    j.set("key", std::to_string(a.id));
    j.set("label", a.label);
    j.set("email", a.email);
    j.set("display_name", a.name);
    j.set("username", a.username);
    j.set("imap_host", a.imapHost);
    j.set("imap_port", static_cast<int64_t>(a.imapPort));
    j.set("imap_sec", securityName(a.imapSecurity));
    j.set("smtp_host", a.smtpHost);
    j.set("smtp_port", static_cast<int64_t>(a.smtpPort));
    j.set("smtp_sec", securityName(a.smtpSecurity));
    j.set("signature", a.signature);
    j.set("color", a.color);
    Json roles = Json::object();
    for (const auto& [role, folder] : a.roles) roles.set(role, folder);
    j.set("role_overrides", roles);
    if (isOAuthBlob(a.password)) {
        // A Microsoft mailbox goes with its refresh token, never a password or an access token.
        j.set("password", "");
        Json oauth = Json::object();
        oauth.set("refresh", oauthBlobRefresh(a.password));
        oauth.set("client", oauthBlobClient(a.password));
        oauth.set("email", oauthBlobEmail(a.password));
        j.set("oauth", oauth);
    } else {
        j.set("password", a.password);
    }
    return j;
}

}  // namespace

Json migrateBody(Store& store, const std::vector<Account>& mailboxes) {
    Json accounts = Json::array();
    for (const Account& a : mailboxes) accounts.push(mailboxJson(a));
    Json settings = Json::object();
    settings.set("theme", store.getSetting("ui_theme", "dark"));
    settings.set("remoteImages", store.getSetting("opt_remote", "1") == "1");
    settings.set("calWeekStart", store.getSetting("cal.weekStart", "0") == "1" ? 1 : 0);
    settings.set("calDefaultAlarm", leadingInteger(store.getSetting("cal.defaultAlarm", "15")));
    Json body = Json::object();
    body.set("accounts", accounts);
    body.set("settings", settings);
    return body;
}

std::map<int64_t, int64_t> moveIdMap(const Json& answer) {
    std::map<int64_t, int64_t> ids;
    for (const auto& [key, value] : answer.get("map").members()) {
        uint64_t local = 0;
        // Ids above INT64_MAX are dropped because the cast below would turn them negative.
        if (!parseUint(key, local) || local == 0 || local > static_cast<uint64_t>(INT64_MAX)) continue;
        const int64_t server = value.asInt(0);
        if (server > 0) ids[static_cast<int64_t>(local)] = server;
    }
    return ids;
}

bool rewriteMailRef(const std::map<int64_t, int64_t>& ids, int64_t pcId, std::string& ref) {
    // A reference without "pc" reads as 0 further down, so a pcId of 0 would wrongly match it.
    if (ref.empty() || pcId == 0) return false;
    Json j;
    try {
        j = Json::parse(ref);
    } catch (const std::exception&) {
        return false;
    }
    if (j.kind != Json::Kind::Object || j.get("pc").asInt(0) != pcId) return false;
    auto moved = ids.find(j.get("acct").asInt(0));
    if (moved == ids.end()) return false;
    Json out = Json::object();
    // With ids {3: 41} and pcId 7, {"pc":7,"acct":3,"uid":9} ends up with acct 41, uid 9 and no
    // pc.
    for (const auto& [key, value] : j.members())
        if (key != "pc") out.set(key, value);
    out.set("acct", moved->second);
    ref = out.dump();
    return true;
}

std::map<int64_t, std::vector<Rule>> applyMoveToServer(Store& store, const std::map<int64_t, int64_t>& ids,
                                                       int64_t pcId) {
    std::map<int64_t, std::vector<Rule>> rules;
    for (const auto& [local, server] : ids) {
        std::optional<Account> a = store.account(local);
        if (!a) continue;
        // Keyed by the local id, which the account keeps; only kind and remoteId now point to the
        // server.
        rules[local] = store.rules(local);
        a->kind = "server";
        a->remoteId = server;
        a->password.clear();
        a->passwordUnavailable = false;
        a->active = true;
        store.saveAccount(*a);
    }
    for (CalEvent& e : store.events(true)) {
        bool changed = false;
        // Entries with pc 0 hold a server id in acct, which must not be looked up as a local one.
        if (e.pc == pcId && pcId != 0) {
            if (auto moved = ids.find(e.acct); moved != ids.end()) {
                e.pc = 0;
                e.acct = moved->second;
                changed = true;
            }
        }
        // The |= does not short-circuit, so the reference is rewritten even when the ownership has
        // already changed. Deleted entries get new ownership only.
        if (!e.deleted) changed |= rewriteMailRef(ids, pcId, e.mail);
        if (changed) store.saveEvent(e);
    }
    for (Note& n : store.notes())
        if (rewriteMailRef(ids, pcId, n.mail)) store.saveNote(n);
    store.markContactsDirty();
    store.markNotesDirty();
    store.markEventsDirty();
    return rules;
}

}  // namespace kivo
