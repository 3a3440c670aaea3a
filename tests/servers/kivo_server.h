#pragma once
// A stand-in for the user's Kivo server: its API ("<base>/api.php?a=<action>") on 127.0.0.1 over https
// with the test CA (or plain http), for linking, the server API call, and later the mail sessions,
// synchronisation and settings pages.
//
// It behaves like the server: "state" answers anyone; "device_link" checks the web PIN (counting tries,
// locking after the last) and issues a device key; every other action wants "X-Kivo: 1" and an issued key
// in "X-Kivo-Key" (else 401 with "error" "auth"), a POST with a JSON body, and answers with the members
// the client reads. A repeated operation id ("op") gets the first answer again without doing anything.
// An unknown action gets 404 "Unknown action"; any other path a web server's 404 page.
//
// Tests script it: the next answers of an action (status, body, delay), an override that sees every
// request first (redirects, odd answers), or a handler of their own that replaces an action's answer.
//
//   KivoServer server;
//   ServerLink link{server.url(), server.issueKey("test PC")};
//   server.script("flag", TestReply::json(503, R"({"error":"busy"})"));

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "tests/servers/http_server.h"

namespace kivo::test {

struct KivoServerOptions {
    bool tls = true;
    std::string basePath = "/kivo";  // where api.php lives
    std::string pin = "481516";      // the user's web PIN
    int pinTries = 5;                // wrong PINs before linking locks
};

class KivoServer {
public:
    // Replaces an action's built-in answer; runs under the server's lock with the parsed body.
    using ActionHandler = std::function<TestReply(const TestRequest&, const Json& args)>;
    // Sees every request before anything else; an answer it gives is sent as it is.
    using Override = std::function<std::optional<TestReply>(const TestRequest&)>;

    explicit KivoServer(KivoServerOptions options = {});
    ~KivoServer();
    KivoServer(const KivoServer&) = delete;
    KivoServer& operator=(const KivoServer&) = delete;

    // "https://127.0.0.1:<port>" and the base address a linked PC uses (origin + basePath).
    std::string origin() const { return http_->origin(); }
    std::string url() const { return origin() + options_.basePath; }
    int port() const { return http_->port(); }

    // Scripting.
    void script(const std::string& action, TestReply reply);  // queued: the next call of the action gets it
    void setOverride(Override override);
    void on(const std::string& action, ActionHandler handler);

    // Devices: a key as device_link would issue it (for tests that start linked), and the keys in force.
    std::string issueKey(const std::string& deviceName);
    bool knowsKey(const std::string& key) const;
    void revokeAll();
    int pinTriesLeft() const;

    // Data the built-in answers serve.
    void addAccount(Json account);  // "id", "label", "email", "display_name", "color", "signature"
    void addDevlog(const std::string& level, const std::string& src, const std::string& msg);
    // Wakes the long polls ("events") with a change of a folder.
    void pushChange(int64_t account, const std::string& folder);

    // What came in.
    std::vector<TestRequest> requests() const { return http_->requests(); }
    // The requests of one action, in order.
    std::vector<TestRequest> calls(const std::string& action) const;
    std::string received() const { return http_->received(); }

private:
    struct Device {
        int64_t id = 0;
        std::string name;
    };

    TestReply handle(const TestRequest& request);
    TestReply answer(const std::string& action, const TestRequest& request, const Json& args,
                     std::unique_lock<std::mutex>& lock);
    TestReply deviceLink(const Json& args);
    TestReply events(const Json& args, std::unique_lock<std::mutex>& lock);
    std::string newKey(const std::string& deviceName);

    KivoServerOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, std::deque<TestReply>> scripted_;
    Override override_;
    std::map<std::string, ActionHandler> handlers_;
    std::map<std::string, Device> devices_;  // by key
    int64_t nextDevice_ = 1;
    int triesLeft_;
    std::vector<Json> accounts_;
    int64_t nextAccount_ = 1;
    std::vector<Json> devlog_;
    std::vector<Json> rules_;
    int64_t nextRule_ = 1;
    int64_t nextUid_ = 1;
    int64_t seq_ = 0;
    std::vector<Json> changes_;             // pushed since the start, each with its "seq"
    std::map<std::string, TestReply> ops_;  // answers by operation id
    std::unique_ptr<HttpServer> http_;      // last: stopped before the state it serves goes
};

}  // namespace kivo::test
