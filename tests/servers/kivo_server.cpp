/*
 * Answers the API from one in-memory model and lets a test bend the answers. A request enters
 * handle(), which offers it to the override, checks the path and calls serve(). There a scripted
 * answer wins; then come the header, method, body and key checks, a planned fault, the memory of
 * finished operations and last the action's handler. One mutex guards the model, plans and log.
 * Handlers start with it held, and KivoCall::waitUntil() gives it up while they sleep, so a test
 * can call the server meanwhile; changed_ wakes the sleepers.
 */
#include "tests/servers/kivo_server.h"

#include <ctime>

namespace kivo::test {

namespace {

// The longest a held answer waits for its release: tests never wait longer.
constexpr int kLongestHoldSec = 30;

// The members of `more` go in first and "ok" and "error" are set after them, so a refusal can
// carry details beside the two that every failure has.
TestReply failure(int status, const std::string& error, const Json& more = Json::object()) {
    Json body = Json::object();
    for (const auto& [name, value] : more.members()) body.set(name, value);
    body.set("ok", false);
    body.set("error", error);
    return TestReply::json(status, body.dump());
}

const char* const kNotFoundPage =
    "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
    "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n";

// Stall is listed only to complete the switch: serve() lets it run the handler and delays the real
// answer, so what leaves the switch is a hang-up.
TestReply faultReply(KivoFault fault) {
    switch (fault) {
        case KivoFault::Unavailable:
            return failure(503, "Service unavailable");
        case KivoFault::Broken:
            return failure(500, "Internal server error");
        case KivoFault::NotFound:
            return failure(404, "Not found");
        case KivoFault::Unlinked:
            return TestReply::json(401, R"({"ok":false,"error":"auth"})");
        case KivoFault::NotJson:
            return TestReply::text(200, "<html><body>Welcome to our hosting</body></html>");
        case KivoFault::HangUp:
        case KivoFault::Stall:
            break;
    }
    TestReply hangUp;
    hangUp.hangUp = true;
    return hangUp;
}

}  // namespace

std::string faultName(KivoFault fault) {
    switch (fault) {
        case KivoFault::HangUp:
            return "hang-up";
        case KivoFault::Stall:
            return "stall";
        case KivoFault::Unavailable:
            return "503";
        case KivoFault::Broken:
            return "500";
        case KivoFault::NotFound:
            return "404";
        case KivoFault::Unlinked:
            return "401";
        case KivoFault::NotJson:
            return "not-json";
    }
    return "?";
}

// The model and the action table are filled before http_ is made, because its callback reads both
// as soon as a request arrives.
KivoServer::KivoServer(KivoServerOptions options) : options_(std::move(options)) {
    model_.pin = options_.pin;
    model_.pinTries = model_.pinTriesLeft = options_.pinTries;
    KivoMailbox work;
    work.id = kMailbox;
    work.label = "Work";
    work.email = "alice@example.test";
    work.displayName = "Alice Example";
    model_.addMailbox(std::move(work));

    addDeviceActions(actions_);
    addMailActions(actions_);
    addFolderActions(actions_);
    addRuleActions(actions_);
    addEventActions(actions_);
    addBookActions(actions_);
    addCalendarActions(actions_);
    http_ = std::make_unique<HttpServer>([this](const TestRequest& request) { return handle(request); },
                                         options_.tls);
}

// Wakes sleeping handlers before stopping HTTP: a held one would otherwise sleep on to its
// deadline, up to 30 seconds. stopping_ is set under the mutex so that a handler between testing
// its condition and falling asleep can't miss the wake-up.
KivoServer::~KivoServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    http_->stop();
}

// The id is left for the model to assign and handed back, so that the caller can address the
// mailbox.
int64_t KivoServer::addMailbox(const std::string& email) {
    std::lock_guard lock(mutex_);
    KivoMailbox mailbox;
    mailbox.label = email;
    mailbox.email = email;
    return model_.addMailbox(std::move(mailbox)).id;
}

// An unknown mailbox id throws std::out_of_range from at(), while an unknown folder is created. A
// date of 0 means now.
uint64_t KivoServer::addMessage(int64_t mailbox, const std::string& folder, const std::string& raw,
                                int64_t date, uint32_t flags) {
    uint64_t uid = 0;
    {
        std::lock_guard lock(mutex_);
        KivoMailbox& box = model_.mailboxes.at(mailbox);
        KivoFolder* target = box.folder(folder);
        if (!target) target = &model_.addFolder(box, folder);
        KivoMessage message;
        message.raw = raw;
        message.date = date ? date : unixNow();
        message.flags = flags;
        uid = target->add(std::move(message));
        // Done under the same lock as the add, so a woken poll can't find the message without its
        // change.
        model_.changed(box, *target);
    }
    changed_.notify_all();
    return uid;
}

void KivoServer::addDevlog(const std::string& level, const std::string& src, const std::string& msg) {
    std::lock_guard lock(mutex_);
    Json row = Json::object();
    // Ids count from 1: with two rows present the next one gets 3.
    row.set("id", static_cast<int64_t>(model_.devlog.size() + 1));
    row.set("ts", static_cast<double>(unixNow()));
    row.set("src", src);
    row.set("level", level);
    row.set("msg", msg);
    row.set("ms", -1);
    model_.devlog.push_back(row);
}

void KivoServer::pushChange(int64_t mailbox, const std::string& folder) {
    {
        std::lock_guard lock(mutex_);
        model_.pushChange(mailbox, folder);
    }
    changed_.notify_all();
}

std::string KivoServer::issueKey(const std::string& deviceName) {
    std::lock_guard lock(mutex_);
    return model_.issueKey(deviceName);
}

bool KivoServer::knowsKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return model_.devices.count(key) > 0;
}

// Keys are erased, not marked, so a client still using one gets 401 on its next call that needs a
// key.
void KivoServer::revokeAll() {
    std::lock_guard lock(mutex_);
    model_.devices.clear();
}

int KivoServer::pinTriesLeft() const {
    std::lock_guard lock(mutex_);
    return model_.pinTriesLeft;
}

// A new plan for an action replaces the old one, remaining count included; the two don't add up.
void KivoServer::fault(const std::string& action, KivoFault fault, int times) {
    std::lock_guard lock(mutex_);
    faults_[action] = {fault, times};
}

void KivoServer::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Answers for one action are used up in the order given, one per call. clearFaults() leaves them
// queued.
void KivoServer::script(const std::string& action, TestReply reply) {
    std::lock_guard lock(mutex_);
    scripted_[action].push_back(std::move(reply));
}

// An empty function switches the override off again, since handle() tests it before use.
void KivoServer::setOverride(Override override) {
    std::lock_guard lock(mutex_);
    override_ = std::move(override);
}

// An action that exists keeps its needsKey setting, so a test's handler sits behind the same key
// check as the one it replaces.
void KivoServer::on(const std::string& action, KivoAction handler) {
    std::lock_guard lock(mutex_);
    actions_.replace(action, std::move(handler));
}

void KivoServer::hold(const std::string& action) {
    std::lock_guard lock(mutex_);
    model_.held.insert(action);
}

void KivoServer::release(const std::string& action) {
    {
        std::lock_guard lock(mutex_);
        model_.held.erase(action);
    }
    changed_.notify_all();
}

// holding counts the calls asleep in waitWhileHeld(), which notifies changed_ after raising it. A
// call held before this starts is seen at once, because wait_for tests the condition before
// sleeping.
bool KivoServer::waitHeld(const std::string& action, int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return model_.holding[action] > 0; });
}

std::vector<KivoRecord> KivoServer::log() const {
    std::lock_guard lock(mutex_);
    return model_.log;
}

std::vector<KivoRecord> KivoServer::log(const std::string& action) const {
    std::lock_guard lock(mutex_);
    std::vector<KivoRecord> found;
    for (const KivoRecord& record : model_.log) {
        if (record.action == action) found.push_back(record);
    }
    return found;
}

// A retry answered from done_ is logged with a 2xx status too, so `repeat` is what keeps an
// operation sent twice but carried out once at 1.
int KivoServer::deliveries(const std::string& opId) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const KivoRecord& record : model_.log) {
        const bool done = record.status >= 200 && record.status <= 299 && !record.repeat;
        if (done && record.args.get("op").asString() == opId) ++n;
    }
    return n;
}

// Reads the HTTP server's own list, not the model's log, so it also has calls that the override
// answered and calls still being held, which log() lacks.
std::vector<TestRequest> KivoServer::calls(const std::string& action) const {
    std::vector<TestRequest> found;
    for (TestRequest& request : http_->requests()) {
        if (request.path == options_.basePath + "/api.php" && request.query("a") == action)
            found.push_back(std::move(request));
    }
    return found;
}

// Needs mutex_ held. The action's own plan is tried before "*", and only the plan that is used
// gets counted down.
std::optional<KivoFault> KivoServer::takeFault(const std::string& action) {
    for (const std::string& key : {action, std::string("*")}) {
        auto plan = faults_.find(key);
        if (plan == faults_.end()) continue;
        const KivoFault fault = plan->second.fault;
        // With times 2 the first call leaves 1, and the second reaches 0 and erases the plan.
        // kForever skips the countdown.
        if (plan->second.times != kForever && --plan->second.times <= 0) faults_.erase(plan);
        return fault;
    }
    return std::nullopt;
}

TestReply KivoServer::handle(const TestRequest& request) {
    std::unique_lock lock(mutex_);
    if (override_) {
        // The override runs on a copy and without the lock, so it may call the server's own
        // methods, even setOverride(), without a deadlock or replacing itself while it runs. What
        // it answers is not logged.
        Override override = override_;
        lock.unlock();
        if (std::optional<TestReply> reply = override(request)) return *reply;
        lock.lock();
    }
    if (request.path != options_.basePath + "/api.php") return TestReply::text(404, kNotFoundPage);
    KivoRecord record;
    record.action = request.query("a");
    record.request = request;
    try {
        record.args = Json::parse(request.body);
    } catch (const std::exception&) {
        // Not JSON: recorded as null.
    }
    TestReply reply = serve(record.action, request, record, lock);
    // A hang-up sends no status, so 0 is logged. The record is added once serve() returns: a held
    // call is missing from the log until its release, while a stalled one is there before its
    // delay has passed.
    record.status = reply.hangUp ? 0 : reply.status;
    model_.log.push_back(std::move(record));
    lock.unlock();
    changed_.notify_all();
    return reply;
}

// Expects `lock` held and returns with it held, but a handler may release it while waiting, so the
// model can change during the call. Fills in the record's fault and repeat; handle() adds the
// status.
TestReply KivoServer::serve(const std::string& action, const TestRequest& request, KivoRecord& record,
                            std::unique_lock<std::mutex>& lock) {
    // Comes before every check, so a scripted answer also reaches a call with no key, the wrong
    // method or a broken body.
    if (auto queued = scripted_.find(action); queued != scripted_.end() && !queued->second.empty()) {
        TestReply reply = std::move(queued->second.front());
        queued->second.pop_front();
        record.fault = "scripted";
        return reply;
    }
    if (request.header("X-Kivo") != "1") return failure(403, "Missing X-Kivo header");
    const KivoActions::Entry* entry = actions_.find(action);
    // "state" may come as a GET and its body is not parsed; for other actions an empty body counts
    // as {}.
    if (action != "state" && request.method != "POST") return failure(405, "POST only");
    Json args;
    if (action != "state") {
        try {
            args = request.body.empty() ? Json::object() : Json::parse(request.body);
        } catch (const std::exception&) {
            return failure(400, "Bad JSON");
        }
    }
    // An unknown action is treated as needing a key, so a client without one gets 401 and only a
    // linked one learns that the action doesn't exist.
    if ((!entry || entry->needsKey) && model_.devices.count(request.header("X-Kivo-Key")) == 0)
        return failure(401, "auth");
    if (!entry) return failure(404, "Unknown action");

    // Taken after the checks above, so a refused call uses up no fault, but before the search for
    // a repeat, so a retry can suffer one too.
    const std::optional<KivoFault> fault = takeFault(action);
    if (fault) record.fault = faultName(*fault);
    if (fault && *fault != KivoFault::Stall) return faultReply(*fault);

    // An operation sent again (a retry after a lost answer) is already done: the first answer stands.
    const std::string op = args.get("op").asString();
    if (!op.empty()) {
        if (auto done = done_.find(op); done != done_.end()) {
            record.repeat = true;
            TestReply again = TestReply::json(done->second.status, done->second.body);
            if (fault) again.delayMs = options_.stallMs;
            return again;
        }
    }
    TestReply reply;
    try {
        // The handler gets the lock and changed_ so that it can sleep until the model changes
        // without blocking other calls.
        KivoCall call(model_, request, args, lock, changed_, stopping_);
        Json body = entry->action(call);
        call.waitWhileHeld();  // the work is done; a held answer waits (at once when already released)
        body.set("ok", true);
        reply = TestReply::json(200, body.dump());
    } catch (const KivoRefusal& refusal) {
        reply = failure(refusal.status, refusal.error, refusal.more);
    } catch (const std::exception& e) {
        // A handler's own fault: the test sees it in the answer instead of losing the server thread.
        reply = failure(500, std::string("Test server fault: ") + e.what());
    }
    // Only successes are remembered, so a refused operation runs anew when retried. After a single
    // Stall, for example, the first answer is stored here and comes 4000 ms late by default; the
    // retry then gets it at once with the work done once.
    if (!op.empty() && reply.status >= 200 && reply.status <= 299) done_[op] = {reply.status, reply.body};
    if (fault) reply.delayMs = options_.stallMs;
    return reply;
}

// --- KivoCall and KivoActions.

KivoMailbox& KivoCall::mailbox() {
    auto found = model.mailboxes.find(args.get("account").asInt(0));
    if (found == model.mailboxes.end()) throw KivoRefusal{404, "Mailbox not found"};
    return found->second;
}

// "role:sent" looks for the role "sent", as the prefix is 5 characters long; other names are taken
// as folder names.
KivoFolder& KivoCall::folder(KivoMailbox& mailbox, const std::string& name) {
    KivoFolder* found =
        name.starts_with("role:") ? mailbox.folderOfRole(name.substr(5)) : mailbox.folder(name);
    if (!found) throw KivoRefusal{404, "Folder not found"};
    return *found;
}

// Returns on readiness, deadline or shutdown without saying which, so a caller that cares must
// look again. The lock is free during the sleep and held again on return.
void KivoCall::waitUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& ready) {
    changed_.wait_until(lock_, deadline, [&] { return stopping_ || ready(); });
}

void KivoCall::waitWhileHeld() {
    const std::string action = request.query("a");
    if (!model.held.count(action)) return;
    // A count rather than a flag, as several calls of one action can be held together. The notify
    // wakes waitHeld(); past the deadline the call goes on to answer although still held.
    ++model.holding[action];
    changed_.notify_all();
    waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(kLongestHoldSec),
              [&] { return !model.held.count(action); });
    --model.holding[action];
}

void KivoActions::add(const std::string& name, KivoAction action, bool needsKey) {
    entries_[name] = {std::move(action), needsKey};
}

void KivoActions::replace(const std::string& name, KivoAction action) {
    Entry& entry = entries_[name];
    entry.action = std::move(action);
}

const KivoActions::Entry* KivoActions::find(const std::string& name) const {
    auto found = entries_.find(name);
    return found == entries_.end() ? nullptr : &found->second;
}

// Keeps the order and any duplicates as the client sent them.
std::vector<uint64_t> uidsArg(const Json& args) {
    std::vector<uint64_t> uids;
    for (const Json& uid : args.get("uids").items()) uids.push_back(static_cast<uint64_t>(uid.asInt(0)));
    return uids;
}

int64_t unixNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace kivo::test
