#include "tests/peers/mail_peers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/loopback.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace kivo::test {
namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error setupFailure(const std::string& what) {
    return std::runtime_error("mail peers: " + what);
}

std::string lastLines(const std::string& text, size_t count) {
    size_t pos = text.size();
    while (count-- > 0 && pos > 0) {
        pos = text.rfind('\n', pos - 1);
        if (pos == std::string::npos) return text;
    }
    return text.substr(pos);
}

void makeDir(const std::string& path, mode_t mode, uid_t owner = 0, gid_t group = 0) {
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) throw setupFailure("can't create " + path);
    if (chmod(path.c_str(), mode) != 0 || chown(path.c_str(), owner, group) != 0) {
        throw setupFailure("can't set the owner of " + path);
    }
}

uid_t userId(const char* name) {
    passwd* pw = getpwnam(name);
    if (!pw) throw setupFailure(std::string("the system has no user ") + name + " (run scripts/setup)");
    return pw->pw_uid;
}

gid_t groupId(const char* name) {
    group* gr = getgrnam(name);
    if (!gr) throw setupFailure(std::string("the system has no group ") + name + " (run scripts/setup)");
    return gr->gr_gid;
}

std::string fillTemplate(std::string text, const std::vector<std::pair<std::string, std::string>>& fields) {
    for (const auto& [name, value] : fields) {
        const std::string key = "@" + name + "@";
        for (size_t pos = text.find(key); pos != std::string::npos;
             pos = text.find(key, pos + value.size())) {
            text.replace(pos, key.size(), value);
        }
    }
    // Every field must be filled: a stray "@NAME@" would silently become part of a setting.
    for (size_t pos = text.find('@'); pos != std::string::npos; pos = text.find('@', pos + 1)) {
        size_t end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", pos + 1);
        if (end != std::string::npos && end > pos + 1 && text[end] == '@') {
            throw setupFailure("template field " + text.substr(pos, end - pos + 1) + " left unfilled");
        }
    }
    return text;
}

// Children of a process, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::string stat = readFile("/proc/" + std::string(entry->d_name) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (rest >> state >> ppid && ppid == parent) children.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

MailUser makeUser(const std::string& name, const std::string& password) {
    return {name, password, name + "@example.test"};
}

// Dovecot looks at its users file at most once a second, so users appended while it runs may stay
// unknown for a moment: the spare users are in the file from the start.
constexpr int kSpareUsers = 40;

MailUser spareUser(int n) {
    return makeUser("user" + std::to_string(n), "user" + std::to_string(n) + "-pw");
}

const std::string kFixtures = KIVO_FIXTURES "/mail/";

// Whether a TCP port of a loopback address can be bound now (nothing listens there).
bool canBind(const std::string& address, int port) {
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    bool free = bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(sock);
    return free;
}

// A loopback address of 127.0.100.0/16 on which nothing listens on ports 465 and 587; several test
// programs at once pick apart.
std::string freeStandardAddress() {
    std::mt19937 pick(static_cast<unsigned>(getpid()) * 2654435761u ^
                      static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string address =
            "127.0." + std::to_string(100 + pick() % 100) + "." + std::to_string(1 + pick() % 254);
        if (canBind(address, 465) && canBind(address, 587)) return address;
    }
    throw setupFailure("no loopback address with free ports 465 and 587");
}

// Dovecot alone, its folders in `layout`.
MailPeersOptions dovecotAlone(MailLayout layout) {
    MailPeersOptions options;
    options.postfix = false;
    options.layout = layout;
    return options;
}

}  // namespace

const MailUser& MailPeers::alice() {
    static const MailUser user = makeUser("alice", "alice-pw");
    return user;
}
const MailUser& MailPeers::bob() {
    static const MailUser user = makeUser("bob", "bob-pw");
    return user;
}
const MailUser& MailPeers::carol() {
    static const MailUser user = makeUser("carol", "carol-pw");
    return user;
}
const MailUser& MailPeers::quoted() {
    static const MailUser user = makeUser("quentin", "q\"uo\\te d");
    return user;
}
const MailUser& MailPeers::eightBit() {
    static const MailUser user = makeUser("erika", "p\xC3\xA4sswort-\xE2\x82\xAC");
    return user;
}

MailPeers& MailPeers::shared() {
    static MailPeers peers;
    return peers;
}

MailPeers& MailPeers::inboxDot() {
    static MailPeers peers(dovecotAlone(MailLayout::InboxDot));
    return peers;
}

MailPeers& MailPeers::dovecotOnly() {
    static MailPeers peers(dovecotAlone(MailLayout::Slash));
    return peers;
}

MailPeers::MailPeers(MailPeersOptions options) {
    if (geteuid() != 0) throw setupFailure("Dovecot and Postfix need root to start as the tests run them");
    folder_ = std::make_unique<TempDir>("kivo-mail");
    dir_ = folder_->path().string();
    // Unix socket paths hold at most 107 bytes, and Dovecot's longest is the folder plus 37.
    if (dir_.size() > 70) throw setupFailure("the temporary folder's path is too long for Dovecot: " + dir_);
    try {
        start(options);
    } catch (...) {
        stop();
        throw;
    }
}

MailPeers::~MailPeers() {
    stop();
}

const std::string& MailPeers::caFile() const {
    return TestCa::get().rootCert();
}

void MailPeers::start(const MailPeersOptions& options) {
    postfix_ = options.postfix;
    // Dovecot's users (auth, mail) and Postfix must reach into the folder.
    makeDir(dir_, 0755);
    for (const char* sub : {"/dovecot", "/dovecot/run", "/dovecot/state"}) makeDir(dir_ + sub, 0755);
    makeDir(dir_ + "/mail", 0755, userId("mail"), groupId("mail"));
    makeDir(dir_ + "/rawlog", 0755, userId("mail"), groupId("mail"));
    // Two tries: another process may take one of the chosen ports before the daemons bind it.
    for (int attempt = 0;; ++attempt) {
        std::vector<int> ports = freeFixedPorts(10);
        imapPort_ = ports[0];
        imapStrictPort_ = ports[1];
        imapsPort_ = ports[2];
        imapsSaslPort_ = ports[3];
        imapFallbackPort_ = ports[4];
        imapsFallbackPort_ = ports[5];
        submissionPort_ = ports[6];
        submissionsPort_ = ports[7];
        submissionCleartextPort_ = ports[8];
        imapNoIdlePort_ = ports[9];
        if (options.standardPorts) standardAddress_ = freeStandardAddress();
        writeConfigs(options);
        if (postfix_) preparePostfix();
        launchDovecot();
        if (postfix_) {
            postfixMaster_ = std::make_unique<ChildProcess>(
                std::vector<std::string>{"/usr/lib/postfix/sbin/master", "-c", dir_ + "/postfix/etc"},
                dir_ + "/postfix/stdio.log");
        }
        try {
            waitUntilListening();
            return;
        } catch (const std::exception&) {
            if (attempt > 0) throw;
            stop();
        }
    }
}

void MailPeers::writeConfigs(const MailPeersOptions& options) {
    std::string virtualUsers;
    std::string users;
    for (const MailUser* user : {&alice(), &bob(), &carol(), &quoted(), &eightBit()}) {
        if (!virtualUsers.empty()) virtualUsers += ", ";
        virtualUsers += user->address + "=ok";
        users += user->name + ":{PLAIN}" + user->password + "::::::\n";
    }
    for (int n = 1; n <= kSpareUsers; ++n) {
        MailUser spare = spareUser(n);
        users += spare.name + ":{PLAIN}" + spare.password + "::::::\n";
    }
    folder_->write("dovecot/users", users);

    const TestCa::Leaf& leaf = TestCa::get().leaf(TestCa::Good);
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"DIR", dir_},
        {"INSTANCE", "kivo-" + dir_.substr(dir_.rfind('/') + 1)},
        {"CERT", leaf.chain},
        {"KEY", leaf.key},
        {"MAIL_UID", std::to_string(userId("mail"))},
        {"MAIL_GID", std::to_string(groupId("mail"))},
        {"IMAP_PORT", std::to_string(imapPort_)},
        {"IMAP_STRICT_PORT", std::to_string(imapStrictPort_)},
        {"IMAPS_PORT", std::to_string(imapsPort_)},
        {"IMAPS_SASL_PORT", std::to_string(imapsSaslPort_)},
        {"IMAP_FALLBACK_PORT", std::to_string(imapFallbackPort_)},
        {"IMAPS_FALLBACK_PORT", std::to_string(imapsFallbackPort_)},
        {"IMAP_NO_IDLE_PORT", std::to_string(imapNoIdlePort_)},
        {"SUBMISSION_PORT", std::to_string(submissionPort_)},
        {"SUBMISSIONS_PORT", std::to_string(submissionsPort_)},
        {"SUBMISSION_CLEARTEXT_PORT", std::to_string(submissionCleartextPort_)},
        {"VIRTUAL_USERS", virtualUsers},
    };
    const std::string dovecot = readFile(kFixtures + "dovecot.conf");
    const std::string layout = options.layout == MailLayout::InboxDot ? "dovecot-namespace-inbox-dot.conf"
                                                                      : "dovecot-namespace-slash.conf";
    const std::string namespaces = readFile(kFixtures + layout);
    if (dovecot.empty() || namespaces.empty())
        throw setupFailure("can't read " + kFixtures + "dovecot*.conf");
    // The namespace first: the fields below fill it too.
    std::vector<std::pair<std::string, std::string>> dovecotFields = {{"NAMESPACE", namespaces}};
    dovecotFields.insert(dovecotFields.end(), fields.begin(), fields.end());
    std::string config = fillTemplate(dovecot, dovecotFields);
    if (!options.oauthIntrospectionUrl.empty()) {
        auto oauthFields = fields;
        oauthFields.emplace_back("INTROSPECTION_URL", options.oauthIntrospectionUrl);
        folder_->write("dovecot/oauth2.conf.ext",
                       fillTemplate(readFile(kFixtures + "dovecot-oauth2.conf.ext"), oauthFields));
        config += "\n" + fillTemplate(readFile(kFixtures + "dovecot-oauth2.conf"), oauthFields);
    }
    folder_->write("dovecot/dovecot.conf", config + "\n" + options.extraDovecotConfig + "\n");

    if (postfix_) {
        makeDir(dir_ + "/postfix", 0755);
        makeDir(dir_ + "/postfix/etc", 0755);
        folder_->write("postfix/etc/main.cf", fillTemplate(readFile(kFixtures + "postfix-main.cf"), fields));
        std::string master = fillTemplate(readFile(kFixtures + "postfix-master.cf"), fields);
        if (!standardAddress_.empty()) {
            auto standardFields = fields;
            standardFields.emplace_back("STANDARD_ADDRESS", standardAddress_);
            standardFields.emplace_back("STANDARD_CERT", TestCa::get().leafFor(standardAddress_).chain);
            master += fillTemplate(readFile(kFixtures + "postfix-master-standard.cf"), standardFields);
        }
        folder_->write("postfix/etc/master.cf", master);
    }
}

void MailPeers::preparePostfix() {
    // What "postfix start" would make, without its seconds of shell checks.
    const uid_t postfix = userId("postfix");
    const gid_t postdrop = groupId("postdrop");
    const std::string spool = dir_ + "/postfix/spool";
    makeDir(spool, 0755);
    makeDir(spool + "/pid", 0755);
    for (const char* sub : {"active", "bounce", "corrupt", "defer", "deferred", "flush", "hold", "incoming",
                            "private", "saved", "trace"}) {
        makeDir(spool + "/" + sub, 0700, postfix, 0);
    }
    makeDir(spool + "/maildrop", 0730, postfix, postdrop);
    makeDir(spool + "/public", 0710, postfix, postdrop);
    makeDir(dir_ + "/postfix/lib", 0700, postfix, 0);
    // Postfix re-reads a main.cf younger than a second every 300 ms until it is old enough.
    const time_t past = time(nullptr) - 10;
    for (const char* file : {"/postfix/etc/main.cf", "/postfix/etc/master.cf"}) {
        timespec times[2] = {{past, 0}, {past, 0}};
        utimensat(AT_FDCWD, (dir_ + file).c_str(), times, 0);
    }
}

void MailPeers::waitUntilListening() {
    std::vector<MailEndpoint> endpoints = {imap(),         imapStrict(),    imaps(),     imapsSasl(),
                                           imapFallback(), imapsFallback(), imapNoIdle()};
    if (postfix_) {
        endpoints.push_back(submission());
        endpoints.push_back(submissions());
        endpoints.push_back(submissionCleartext());
        if (!standardAddress_.empty()) endpoints.push_back(standardSubmission());
    }
    auto fail = [this](const std::string& what) {
        std::string logs = lastLines(readFile(dir_ + "/dovecot/dovecot.log"), 5) +
                           lastLines(readFile(dir_ + "/dovecot/stdio.log"), 5);
        if (postfix_) {
            logs += lastLines(readFile(dir_ + "/postfix/postfix.log"), 5) +
                    lastLines(readFile(dir_ + "/postfix/stdio.log"), 5);
        }
        return setupFailure(what + "\n" + logs);
    };
    auto running = [this] { return dovecot_->running() && (!postfix_ || postfixMaster_->running()); };
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (const MailEndpoint& endpoint : endpoints) {
        while (!waitForPort(endpoint.port, 100, endpoint.host.c_str())) {
            if (!running() || Clock::now() >= deadline) {
                throw fail("nothing listens on " + endpoint.host + ":" + std::to_string(endpoint.port));
            }
        }
    }
    // A daemon that could not bind one of its ports stops, but answers on the others for a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!running()) throw fail("a mail server stopped after it started");
}

void MailPeers::launchDovecot() {
    dovecot_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/dovecot", "-F", "-c", dir_ + "/dovecot/dovecot.conf"},
        dir_ + "/dovecot/stdio.log");
}

void MailPeers::stopDovecot() {
    if (!dovecot_ || dovecot_->pid() <= 0) return;
    // Sessions outlive Dovecot's master for a while; in an outage they go with it, without a word.
    const std::vector<pid_t> children = childrenOf(dovecot_->pid());
    kill(dovecot_->pid(), SIGTERM);
    for (pid_t child : children) kill(child, SIGKILL);
    if (!dovecot_->waitExit(10000)) dovecot_->stop(0);
    dovecot_.reset();
}

void MailPeers::startDovecot() {
    if (dovecot_) return;
    launchDovecot();
    waitUntilListening();
}

void MailPeers::stop() {
    if (dovecot_ && dovecot_->pid() > 0) {
        // A test may have left processes frozen; they must run to shut down.
        for (pid_t child : childrenOf(dovecot_->pid())) kill(child, SIGCONT);
        // Both at once: Dovecot alone takes a second to stop.
        kill(dovecot_->pid(), SIGTERM);
    }
    if (postfixMaster_ && postfixMaster_->pid() > 0) kill(postfixMaster_->pid(), SIGTERM);
    for (ChildProcess* daemon : {dovecot_.get(), postfixMaster_.get()}) {
        if (daemon && !daemon->waitExit(10000)) daemon->stop(0);
    }
    dovecot_.reset();
    postfixMaster_.reset();
}

MailUser MailPeers::addUser() {
    if (nextUser_ >= kSpareUsers) throw setupFailure("all spare users are taken");
    return spareUser(++nextUser_);
}

std::string MailPeers::postfixLog() const {
    return readFile(dir_ + "/postfix/postfix.log");
}

std::string MailPeers::doveadm(const std::vector<std::string>& args, const std::string& input) const {
    std::vector<std::string> command = {"/usr/bin/doveadm", "-c", dir_ + "/dovecot/dovecot.conf"};
    command.insert(command.end(), args.begin(), args.end());
    // doveadm save reads the message from standard input.
    ProgramResult r = runProgram(command, 30000, input);
    if (r.exitCode != 0)
        throw setupFailure("doveadm " + (args.empty() ? "" : args[0]) + " failed: " + r.output);
    return r.output;
}

void MailPeers::saveMessage(const MailUser& user, const std::string& folder, const std::string& raw) const {
    doveadm({"save", "-u", user.name, "-m", folder}, raw);
}

void MailPeers::recordSessions(const MailUser& user) const {
    makeDir(dir_ + "/rawlog/" + user.name, 0700, userId("mail"), groupId("mail"));
}

std::string MailPeers::commandsFrom(const MailUser& user) const {
    // Dovecot names each file by the session's start time ("<date>-<time>.<microseconds>.<pid>.in").
    std::vector<std::string> names;
    const std::string folder = dir_ + "/rawlog/" + user.name;
    if (DIR* listing = opendir(folder.c_str())) {
        while (dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.ends_with(".in")) names.push_back(name);
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names) all += readFile(folder + "/" + name);
    return all;
}

std::vector<pid_t> MailPeers::imapProcesses(const MailUser& user) const {
    std::vector<pid_t> found;
    if (!dovecot_ || dovecot_->pid() <= 0) return found;
    for (pid_t pid : childrenOf(dovecot_->pid())) {
        std::string title = readFile("/proc/" + std::to_string(pid) + "/cmdline");
        // "dovecot-<instance>/imap [alice 127.0.0.1 IDLE]"
        if (title.find("/imap [" + user.name + " ") != std::string::npos) found.push_back(pid);
    }
    return found;
}

}  // namespace kivo::test
