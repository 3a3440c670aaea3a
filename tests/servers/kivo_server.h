#pragma once
// A stand-in for the user's Kivo server: its API ("<base>/api.php?a=<action>") on 127.0.0.1 over https
// with the test CA (or plain http), for linking, the server API call, the mail sessions and their offline
// queue, and later synchronisation and the settings pages. One stateful model (tests/servers/kivo_model.h)
// serves every action; each action is one handler (tests/servers/kivo_actions.h tells how to add one).
//
// It behaves like the server: "state" answers anyone; "device_link" checks the web PIN (counting tries,
// locking after the last) and issues a device key; every other action wants "X-Kivo: 1" and an issued key
// in "X-Kivo-Key" (else 401 with "error" "auth"), a POST with a JSON body, and answers with the members
// the client reads. A repeated operation id ("op") gets the first answer again without doing anything.
// An unknown action gets 404 "Unknown action"; any other path a web server's 404 page.
//
// Tests seed and inspect the model (with), inject faults per action (fault), script whole answers
// (script), see every request first (setOverride) or replace an action's handler (on); every request is
// recorded with its action, headers, body and answer (log).
//
//   KivoServer server;
//   ServerLink link{server.url(), server.issueKey("test PC")};
//   server.fault("flag", KivoFault::Unavailable, 2);   // the next two "flag" calls get 503
//   server.with([](KivoModel& m) { return m.mailboxes.at(1).folder("INBOX")->unseen(); });
//   server.hold("book_sync");                          // the next address-book sync waits for release()

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "tests/servers/http_server.h"
#include "tests/servers/kivo_actions.h"
#include "tests/servers/kivo_model.h"

namespace kivo::test {

struct KivoServerOptions {
    bool tls = true;
    std::string basePath = "/kivo";  // where api.php lives
    std::string pin = "481516";      // the user's web PIN
    int pinTries = 5;                // wrong PINs before linking locks
    int stallMs = 4000;              // how long KivoFault::Stall holds its answer
};

// What a call can be made to suffer instead of its normal answer.
enum class KivoFault {
    HangUp,       // the connection is closed before anything is done: no answer
    Stall,        // the action is done, but its answer comes only after stallMs (past the client's time-out)
    Unavailable,  // 503 {"error": "Service unavailable"}: passes by itself
    Broken,       // 500 {"error": "Internal server error"}: a readable failure of the server
    NotFound,     // 404 {"error": "Not found"}
    Unlinked,     // 401 {"error": "auth"}: the device key is no longer accepted
    NotJson,      // 200 with an HTML page in place of JSON
};

// The name a fault is recorded under ("hang-up", "stall", "503", "500", "404", "401", "not-json").
std::string faultName(KivoFault fault);

class KivoServer {
public:
    // Sees every request before anything else; an answer it gives is sent as it is.
    using Override = std::function<std::optional<TestReply>(const TestRequest&)>;
    static constexpr int kForever = -1;

    explicit KivoServer(KivoServerOptions options = {});
    ~KivoServer();
    KivoServer(const KivoServer&) = delete;
    KivoServer& operator=(const KivoServer&) = delete;

    // "https://127.0.0.1:<port>" and the base address a linked PC uses (origin + basePath).
    std::string origin() const { return http_->origin(); }
    std::string url() const { return origin() + options_.basePath; }
    int port() const { return http_->port(); }

    // --- The model.
    // Runs f on the model under the server's lock and returns what it returns; waiting long polls look
    // at the model again afterwards.
    template <class F>
    auto with(F&& f) {
        struct Notify {
            std::condition_variable& changed;
            ~Notify() { changed.notify_all(); }
        } notify{changed_};  // destroyed after the lock below: the polls wake with the lock free
        std::lock_guard lock(mutex_);
        return f(model_);
    }
    // The mailbox every server starts with: "Work", alice@example.test, remote id 1.
    static constexpr int64_t kMailbox = 1;
    int64_t addMailbox(const std::string& email);
    // Files a message (a change the long polls hear of) and returns its UID.
    uint64_t addMessage(int64_t mailbox, const std::string& folder, const std::string& raw, int64_t date = 0,
                        uint32_t flags = 0);
    void addDevlog(const std::string& level, const std::string& src, const std::string& msg);
    // Wakes the long polls ("events") with a change of a folder.
    void pushChange(int64_t mailbox, const std::string& folder);

    // --- Devices: a key as device_link would issue it (for tests that start linked), and the keys in force.
    std::string issueKey(const std::string& deviceName);
    bool knowsKey(const std::string& key) const;
    void revokeAll();
    int pinTriesLeft() const;

    // --- Scripting.
    // The next `times` calls of `action` ("*": of any action) suffer the fault; kForever until cleared.
    void fault(const std::string& action, KivoFault fault, int times = 1);
    void clearFaults();
    // The next call of the action gets exactly this answer (queued; before faults and handlers).
    void script(const std::string& action, TestReply reply);
    void setOverride(Override override);
    // Replaces an action's handler.
    void on(const std::string& action, KivoAction handler);
    // Holds back the answers of `action` (any action; "bootstrap" waits before its work): a call does its
    // work, then waits before answering until release(action), at most 30 seconds, so that a test can act
    // while a client waits for its answer.
    void hold(const std::string& action);
    void release(const std::string& action);
    // Waits until a call of `action` is held; false when none is within timeoutMs.
    bool waitHeld(const std::string& action, int timeoutMs);

    // --- What came in.
    std::vector<KivoRecord> log() const;
    std::vector<KivoRecord> log(const std::string& action) const;
    // How many times a change with this op id was carried out (repeats answered from memory not counted).
    int deliveries(const std::string& opId) const;
    // Every HTTP request read, API or not, and everything clients sent.
    std::vector<TestRequest> requests() const { return http_->requests(); }
    // The requests of one action, in order.
    std::vector<TestRequest> calls(const std::string& action) const;
    std::string received() const { return http_->received(); }

private:
    struct FaultPlan {
        KivoFault fault;
        int times;  // kForever: until cleared
    };
    struct Done {
        int status;
        std::string body;
    };

    TestReply handle(const TestRequest& request);
    TestReply serve(const std::string& action, const TestRequest& request, KivoRecord& record,
                    std::unique_lock<std::mutex>& lock);
    std::optional<KivoFault> takeFault(const std::string& action);

    KivoServerOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    KivoModel model_;
    KivoActions actions_;
    std::map<std::string, std::deque<TestReply>> scripted_;
    std::map<std::string, FaultPlan> faults_;
    Override override_;
    std::map<std::string, Done> done_;  // answers by op id
    std::unique_ptr<HttpServer> http_;  // last: stopped before the state it serves goes
};

}  // namespace kivo::test
