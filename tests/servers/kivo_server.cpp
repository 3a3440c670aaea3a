#include "tests/servers/kivo_server.h"

#include <chrono>
#include <ctime>

#include "core/random.h"

namespace kivo::test {

namespace {

TestReply jsonReply(int status, const Json& body) {
    return TestReply::json(status, body.dump());
}

TestReply ok(Json body = Json::object()) {
    body.set("ok", true);
    return jsonReply(200, body);
}

TestReply failure(int status, const std::string& error) {
    Json body = Json::object();
    body.set("ok", false);
    body.set("error", error);
    return jsonReply(status, body);
}

const char* const kNotFoundPage =
    "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
    "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n";

int64_t unixNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

// The longest a long poll is held, whatever the client asks: tests never wait longer.
constexpr int kLongestPollSec = 30;

}  // namespace

KivoServer::KivoServer(KivoServerOptions options)
    : options_(std::move(options)), triesLeft_(options_.pinTries) {
    Json account = Json::object();
    account.set("label", "Work");
    account.set("email", "alice@example.test");
    account.set("display_name", "Alice Example");
    account.set("color", "#22d3ee");
    account.set("signature", "");
    addAccount(account);
    http_ = std::make_unique<HttpServer>([this](const TestRequest& request) { return handle(request); },
                                         options_.tls);
}

KivoServer::~KivoServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    http_->stop();
}

void KivoServer::script(const std::string& action, TestReply reply) {
    std::lock_guard lock(mutex_);
    scripted_[action].push_back(std::move(reply));
}

void KivoServer::setOverride(Override override) {
    std::lock_guard lock(mutex_);
    override_ = std::move(override);
}

void KivoServer::on(const std::string& action, ActionHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[action] = std::move(handler);
}

std::string KivoServer::issueKey(const std::string& deviceName) {
    std::lock_guard lock(mutex_);
    return newKey(deviceName);
}

std::string KivoServer::newKey(const std::string& deviceName) {
    std::string key = "kdk_" + randomHex(24);
    devices_[key] = {nextDevice_++, deviceName};
    return key;
}

bool KivoServer::knowsKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return devices_.count(key) > 0;
}

void KivoServer::revokeAll() {
    std::lock_guard lock(mutex_);
    devices_.clear();
}

int KivoServer::pinTriesLeft() const {
    std::lock_guard lock(mutex_);
    return triesLeft_;
}

void KivoServer::addAccount(Json account) {
    std::lock_guard lock(mutex_);
    if (account.get("id").asInt(0) == 0) account.set("id", nextAccount_);
    nextAccount_ = std::max(nextAccount_, account.get("id").asInt(0) + 1);
    accounts_.push_back(account);
}

void KivoServer::addDevlog(const std::string& level, const std::string& src, const std::string& msg) {
    std::lock_guard lock(mutex_);
    Json row = Json::object();
    row.set("id", static_cast<int64_t>(devlog_.size() + 1));
    row.set("ts", static_cast<double>(unixNow()));
    row.set("src", src);
    row.set("level", level);
    row.set("msg", msg);
    row.set("ms", -1);
    devlog_.push_back(row);
}

void KivoServer::pushChange(int64_t account, const std::string& folder) {
    {
        std::lock_guard lock(mutex_);
        Json change = Json::object();
        change.set("acct", account);
        change.set("folder", folder);
        change.set("seq", ++seq_);
        changes_.push_back(change);
    }
    changed_.notify_all();
}

std::vector<TestRequest> KivoServer::calls(const std::string& action) const {
    std::vector<TestRequest> found;
    for (TestRequest& request : http_->requests()) {
        if (request.path == options_.basePath + "/api.php" && request.query("a") == action)
            found.push_back(std::move(request));
    }
    return found;
}

TestReply KivoServer::handle(const TestRequest& request) {
    std::unique_lock lock(mutex_);
    if (override_) {
        Override override = override_;
        lock.unlock();
        if (std::optional<TestReply> reply = override(request)) return *reply;
        lock.lock();
    }
    if (request.path != options_.basePath + "/api.php") return TestReply::text(404, kNotFoundPage);
    const std::string action = request.query("a");
    if (auto queued = scripted_.find(action); queued != scripted_.end() && !queued->second.empty()) {
        TestReply reply = std::move(queued->second.front());
        queued->second.pop_front();
        return reply;
    }
    if (request.header("X-Kivo") != "1") return failure(403, "Missing X-Kivo header");
    if (action == "state") {
        Json body = Json::object();
        body.set("kivo", true);
        body.set("linked", devices_.count(request.header("X-Kivo-Key")) > 0);
        return ok(body);
    }
    if (request.method != "POST") return failure(405, "POST only");
    Json args;
    try {
        args = request.body.empty() ? Json::object() : Json::parse(request.body);
    } catch (const std::exception&) {
        return failure(400, "Bad JSON");
    }
    if (action == "device_link") return deviceLink(args);
    if (devices_.count(request.header("X-Kivo-Key")) == 0) return failure(401, "auth");

    // An operation sent again (a retry after a lost answer) is already done: the first answer stands.
    const std::string op = args.get("op").asString();
    if (!op.empty()) {
        if (auto done = ops_.find(op); done != ops_.end()) return done->second;
    }
    TestReply reply = answer(action, request, args, lock);
    if (!op.empty() && reply.status >= 200 && reply.status <= 299) ops_[op] = reply;
    return reply;
}

TestReply KivoServer::deviceLink(const Json& args) {
    if (triesLeft_ <= 0) {
        Json body = Json::object();
        body.set("ok", false);
        body.set("error", "Too many wrong PINs; linking is locked for now");
        body.set("left", 0);
        body.set("locked", true);
        return jsonReply(429, body);
    }
    if (args.get("pin").asString() != options_.pin) {
        --triesLeft_;
        Json body = Json::object();
        body.set("ok", false);
        body.set("error", "Wrong PIN");
        body.set("left", triesLeft_);
        if (triesLeft_ == 0) body.set("locked", true);
        return jsonReply(403, body);
    }
    triesLeft_ = options_.pinTries;
    Json body = Json::object();
    body.set("key", newKey(args.get("name").asString("Desktop")));
    return ok(body);
}

TestReply KivoServer::events(const Json& args, std::unique_lock<std::mutex>& lock) {
    const int64_t after = args.get("seq").asInt(0);
    const int64_t wait = std::clamp<int64_t>(args.get("wait").asInt(25), 0, kLongestPollSec);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
    changed_.wait_until(lock, until, [&] { return stopping_ || seq_ > after; });
    Json body = Json::object();
    Json changes = Json::array();
    for (const Json& change : changes_) {
        if (change.get("seq").asInt(0) > after) changes.push(change);
    }
    body.set("push", changes.size() > 0);
    body.set("seq", seq_);
    body.set("reset", after > seq_);
    body.set("changes", changes);
    return ok(body);
}

TestReply KivoServer::answer(const std::string& action, const TestRequest& request, const Json& args,
                             std::unique_lock<std::mutex>& lock) {
    if (auto own = handlers_.find(action); own != handlers_.end()) return own->second(request, args);
    const std::string key = request.header("X-Kivo-Key");
    Json body = Json::object();

    if (action == "bootstrap") {
        Json accounts = Json::array();
        for (const Json& account : accounts_) accounts.push(account);
        body.set("accounts", accounts);
    } else if (action == "device_unlink") {
        devices_.erase(key);
    } else if (action == "migrate_push") {
        Json map = Json::object();
        for (const Json& moved : args.get("accounts").items()) {
            Json account = Json::object();
            account.set("id", nextAccount_);
            for (const char* field : {"label", "email", "display_name", "color", "signature"})
                account.set(field, moved.get(field).asString());
            map.set(moved.get("key").asString(), nextAccount_++);
            accounts_.push_back(account);
        }
        body.set("map", map);
    } else if (action == "account_signature") {
        for (Json& account : accounts_) {
            if (account.get("id").asInt(0) != args.get("account").asInt(-1)) continue;
            if (!args.get("onlyIfEmpty").asBool(false) || account.get("signature").asString().empty())
                account.set("signature", args.get("signature").asString());
            body.set("signature", account.get("signature").asString());
            return ok(body);
        }
        return failure(404, "Mailbox not found");
    } else if (action == "devlog") {
        const int64_t after = args.get("after").asInt(0);
        const size_t n = size_t(std::clamp<int64_t>(args.get("n").asInt(50), 0, 500));
        Json rows = Json::array();
        for (const Json& row : devlog_) {
            if (row.get("id").asInt(0) > after && rows.size() < n) rows.push(row);
        }
        body.set("log", rows);
        body.set("push", false);
    } else if (action == "sessions") {
        Json sessions = Json::array();
        for (const auto& [deviceKey, device] : devices_) {
            Json session = Json::object();
            session.set("id", device.id);
            session.set("name", device.name);
            session.set("ip", "127.0.0.1");
            session.set("ua", request.header("User-Agent"));
            session.set("last_seen", static_cast<double>(unixNow()));
            session.set("kind", "device");
            session.set("current", deviceKey == key);
            session.set("web", false);
            sessions.push(session);
        }
        body.set("sessions", sessions);
    } else if (action == "session_revoke") {
        for (auto it = devices_.begin(); it != devices_.end(); ++it) {
            if (it->second.id == args.get("id").asInt(-1) &&
                args.get("kind").asString("device") == "device") {
                devices_.erase(it);
                return ok();
            }
        }
        return failure(404, "No such session");
    } else if (action == "setup_report") {
        Json facts = Json::object();
        facts.set("server", "Kivo test double");
        Json check = Json::object();
        check.set("status", "ok");
        check.set("title", "API reachable");
        check.set("detail", "");
        check.set("commands", Json::array());
        Json checks = Json::array();
        checks.push(check);
        body.set("facts", facts);
        body.set("checks", checks);
    } else if (action == "note_find_mail") {
        body.set("folder", args.get("folder"));
        body.set("uid", args.get("uid"));
    } else if (action == "counts") {
        body.set("counts", Json::object());
    } else if (action == "folders") {
        Json inbox = Json::object();
        inbox.set("name", "INBOX");
        inbox.set("display", "Inbox");
        inbox.set("delim", "/");
        inbox.set("flags", Json::array());
        inbox.set("noselect", false);
        Json roles = Json::array();
        roles.push("inbox");
        inbox.set("roles", roles);
        Json folders = Json::array();
        folders.push(inbox);
        body.set("folders", folders);
    } else if (action == "sync") {
        body.set("flags", Json::array());
        body.set("heads", Json::array());
        body.set("uidnext", nextUid_);
        body.set("exists", 0);
        body.set("counts", Json::object());
        body.set("messages", 0);
        body.set("unseen", 0);
        body.set("more", false);
        body.set("reset", false);
    } else if (action == "list") {
        body.set("total", 0);
        body.set("messages", Json::array());
    } else if (action == "raw") {
        body.set("messages", Json::array());
    } else if (action == "append_raw") {
        body.set("uid", nextUid_++);
    } else if (action == "empty") {
        body.set("deleted", 0);
    } else if (action == "send_raw") {
        body.set("warnings", Json::array());
        body.set("queued", false);
    } else if (action == "folder_create") {
        std::string parent = args.get("parent").asString();
        body.set("folder",
                 parent.empty() ? args.get("name").asString() : parent + "/" + args.get("name").asString());
    } else if (action == "folder_rename") {
        body.set("folder", args.get("name"));
    } else if (action == "rules") {
        Json rules = Json::array();
        for (const Json& rule : rules_) rules.push(rule);
        body.set("rules", rules);
    } else if (action == "rule_save") {
        Json rule = args.get("rule");
        Json saved = Json::object();
        for (const auto& [name, value] : rule.members()) saved.set(name, value);
        if (saved.get("id").asInt(0) == 0) saved.set("id", nextRule_++);
        saved.set("sort", static_cast<int64_t>(rules_.size()));
        bool replaced = false;
        for (Json& existing : rules_) {
            if (existing.get("id").asInt(0) == saved.get("id").asInt(0)) existing = saved, replaced = true;
        }
        if (!replaced) rules_.push_back(saved);
        body.set("rule", saved);
    } else if (action == "rule_delete") {
        std::erase_if(rules_,
                      [&](const Json& rule) { return rule.get("id").asInt(0) == args.get("id").asInt(-1); });
    } else if (action == "rule_order") {
        int64_t sort = 0;
        for (const Json& id : args.get("ids").items()) {
            for (Json& rule : rules_) {
                if (rule.get("id").asInt(0) == id.asInt(-1)) rule.set("sort", sort++);
            }
        }
    } else if (action == "rules_run") {
        body.set("matched", 0);
        body.set("folders", Json::array());
    } else if (action == "book_sync") {
        body.set("changes", Json::array());
        body.set("map", Json::object());
    } else if (action == "notes_sync" || action == "cal_sync") {
        body.set("changes", Json::array());
        body.set("now", static_cast<double>(unixNow()));
    } else if (action == "events") {
        return events(args, lock);
    } else if (action == "flag" || action == "move" || action == "delete" || action == "mark_all_read" ||
               action == "folder_delete") {
        // Accepted: these answer nothing but success.
    } else {
        return failure(404, "Unknown action");
    }
    return ok(body);
}

}  // namespace kivo::test
