#pragma once
// The actions of the Kivo server double: one handler per API action, all over the one KivoModel.
//
// A handler reads the request's arguments, changes the model and returns the members of its answer (the
// server adds "ok": true and sends status 200), or throws KivoRefusal for an answer with an "error" text.
// It runs with the model locked; the server has already checked the device key, injected any fault and
// answered a repeated op id from memory, so a handler only does the action's own work.
//
// Adding an action: write its handler in the kivo_<subject>_actions.cpp file of its subject (a new file
// for a new subject, with its add...Actions function declared below and called by KivoServer) and
// register it there:
//
//   actions.add("flag", [](KivoCall& call) {
//       KivoFolder& folder = call.folder(call.mailbox(), call.args.get("folder").asString());
//       ...
//       call.model.changed(call.mailbox(), folder);
//       return Json::object();
//   });

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/json.h"
#include "tests/servers/kivo_model.h"

namespace kivo::test {

// An answer with status `status` and {"ok": false, "error": error} (and the members of `more`).
struct KivoRefusal {
    int status;
    std::string error;
    Json more = Json::object();
};

// One request on its way through a handler.
class KivoCall {
public:
    KivoCall(KivoModel& model, const TestRequest& request, const Json& args,
             std::unique_lock<std::mutex>& lock, std::condition_variable& changed, const bool& stopping)
        : model(model), request(request), args(args), lock_(lock), changed_(changed), stopping_(stopping) {}

    KivoModel& model;
    const TestRequest& request;
    const Json& args;

    // The device key the request came with.
    std::string deviceKey() const { return request.header("X-Kivo-Key"); }
    // The mailbox named by "account"; refuses 404 "Mailbox not found".
    KivoMailbox& mailbox();
    // A folder of the mailbox by name, or "role:<role>" for the folder of a role; refuses 404 "Folder not
    // found".
    KivoFolder& folder(KivoMailbox& mailbox, const std::string& name);
    // Waits (letting other requests in) until `ready` holds, the deadline passes or the server stops.
    void waitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& ready);
    // While a test holds this action's answers (KivoServer::hold), waits for their release.
    void waitWhileHeld();

private:
    std::unique_lock<std::mutex>& lock_;
    std::condition_variable& changed_;
    const bool& stopping_;
};

using KivoAction = std::function<Json(KivoCall&)>;

class KivoActions {
public:
    // `needsKey`: refused with 401 {"error": "auth"} unless the request carries an issued device key.
    void add(const std::string& name, KivoAction action, bool needsKey = true);
    // A test's own handler in place of the built-in one.
    void replace(const std::string& name, KivoAction action);

    struct Entry {
        KivoAction action;
        bool needsKey = true;
    };
    const Entry* find(const std::string& name) const;

private:
    std::map<std::string, Entry> entries_;
};

// Each subject's actions (kivo_<subject>_actions.cpp).
void addDeviceActions(KivoActions& actions);    // state, device_link, bootstrap, sessions, devlog, ...
void addMailActions(KivoActions& actions);      // flag, move, delete, append_raw, send_raw, raw, ...
void addFolderActions(KivoActions& actions);    // folders, folder_create/rename/delete, counts, sync, list
void addRuleActions(KivoActions& actions);      // rules, rule_save, rule_delete, rule_order, rules_run
void addEventActions(KivoActions& actions);     // events
void addBookActions(KivoActions& actions);      // book_sync, notes_sync, note_find_mail
void addCalendarActions(KivoActions& actions);  // cal_sync

// Helpers the handlers share.
// The "uids" argument as numbers.
std::vector<uint64_t> uidsArg(const Json& args);
int64_t unixNow();

}  // namespace kivo::test
