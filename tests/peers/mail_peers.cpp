#include "tests/peers/mail_peers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kivo::test {
namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error failure(const std::string& what) {
    return std::runtime_error("mail peers: " + what);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out || chmod(path.c_str(), mode) != 0) throw failure("can't write " + path);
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
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) throw failure("can't create " + path);
    if (chmod(path.c_str(), mode) != 0 || chown(path.c_str(), owner, group) != 0) {
        throw failure("can't set the owner of " + path);
    }
}

uid_t userId(const char* name) {
    passwd* pw = getpwnam(name);
    if (!pw) throw failure(std::string("the system has no user ") + name + " (run scripts/setup)");
    return pw->pw_uid;
}

gid_t groupId(const char* name) {
    group* gr = getgrnam(name);
    if (!gr) throw failure(std::string("the system has no group ") + name + " (run scripts/setup)");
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
            throw failure("template field " + text.substr(pos, end - pos + 1) + " left unfilled");
        }
    }
    return text;
}

// Ports below the kernel's ephemeral range, so that no outgoing connection of the tests can take one
// before the daemon binds it; all bound at once, so no port comes twice.
std::vector<int> freePorts(size_t count) {
    int low = 20000, high = 32767;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) {
        int first = 0;
        if (range >> first && first > low + 1000) high = first - 1;
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(low, high);
    std::vector<int> ports, sockets;
    for (int tries = 0; ports.size() < count && tries < 1000; ++tries) {
        int port = pick(random);
        if (std::find(ports.begin(), ports.end(), port) != ports.end()) continue;
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);  // free on every loopback address at once
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            ports.push_back(port);
            sockets.push_back(fd);
        } else if (fd >= 0) {
            close(fd);
        }
    }
    for (int fd : sockets) close(fd);
    if (ports.size() < count) throw failure("no free ports");
    return ports;
}

std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts a program with stdin from inPath and stdout and stderr to outFd (or to outPath, appended). It
// gets SIGTERM when this process dies, so a crashed test leaves no daemon behind.
pid_t spawn(const std::vector<std::string>& args, const std::string& inPath, const std::string& outPath,
            int outFd = -1) {
    std::vector<char*> argv = argvOf(args);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw failure("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        int in = open(inPath.c_str(), O_RDONLY);
        int out = outFd >= 0 ? outFd : open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a child at most `limit`; returns its wait status, or -1 when it is still running.
int waitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0) return 0;  // already reaped
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Asks the processes to stop, all at once, and reaps them; one that takes longer than a few seconds
// is killed.
void terminate(std::vector<pid_t> pids) {
    for (pid_t pid : pids) {
        if (pid > 0) kill(pid, SIGTERM);
    }
    for (pid_t pid : pids) {
        if (pid > 0 && waitExit(pid, std::chrono::seconds(10)) == -1) {
            kill(pid, SIGKILL);
            waitExit(pid, std::chrono::seconds(5));
        }
    }
}

struct CommandResult {
    int status = -1;  // exit code; -1 when it did not end normally
    std::string output;
};

// Runs a program to its end (at most `limit`), feeding it `input` and collecting stdout and stderr.
CommandResult run(const std::vector<std::string>& args, const std::string& input, const std::string& scratch,
                  std::chrono::seconds limit = std::chrono::seconds(30)) {
    const std::string inPath = scratch + "/input." + std::to_string(getpid()) + "." +
                               std::to_string(Clock::now().time_since_epoch().count());
    writeFile(inPath, input, 0644);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw failure("pipe failed");
    pid_t pid = spawn(args, inPath, {}, fds[1]);
    close(fds[1]);
    CommandResult result;
    const auto deadline = Clock::now() + limit;
    char buffer[8192];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    unlink(inPath.c_str());
    int status = waitExit(
        pid, std::chrono::milliseconds(std::max<long>(
                 0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())));
    if (status == -1) {
        kill(pid, SIGKILL);
        waitExit(pid, std::chrono::seconds(5));
        throw failure(args[0] + " did not finish in time");
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void runOrThrow(const std::vector<std::string>& args, const std::string& scratch) {
    CommandResult r = run(args, {}, scratch);
    if (r.status != 0) throw failure(args[0] + " failed: " + lastLines(r.output, 5));
}

bool accepts(const std::string& host, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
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

MailPeers::MailPeers(MailPeersOptions options) {
    if (geteuid() != 0) throw failure("Dovecot and Postfix need root to start as the tests run them");
    // Unix socket paths are limited to 107 bytes and Dovecot's longest is the folder plus 37.
    char pattern[] = "/tmp/kivo-mail.XXXXXX";
    if (!mkdtemp(pattern)) throw failure("can't create a temporary folder");
    dir_ = pattern;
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

void MailPeers::start(const MailPeersOptions& options) {
    postfix_ = options.postfix;
    // Dovecot's users (auth, mail) and Postfix must reach into the folder.
    makeDir(dir_, 0755);
    for (const char* sub : {"/tls", "/dovecot", "/dovecot/run", "/dovecot/state"}) makeDir(dir_ + sub, 0755);
    makeDir(dir_ + "/mail", 0755, userId("mail"), groupId("mail"));
    makeCertificates();
    // Two tries: another instance starting at the same moment may take one of the chosen ports.
    for (int attempt = 0;; ++attempt) {
        std::vector<int> ports = freePorts(8);
        imapPort_ = ports[0];
        imapStrictPort_ = ports[1];
        imapsPort_ = ports[2];
        imapFallbackPort_ = ports[3];
        imapsFallbackPort_ = ports[4];
        submissionPort_ = ports[5];
        submissionsPort_ = ports[6];
        submissionCleartextPort_ = ports[7];
        writeConfigs(options);
        if (postfix_) preparePostfix();
        dovecotPid_ = spawn({"/usr/sbin/dovecot", "-F", "-c", dir_ + "/dovecot/dovecot.conf"}, "/dev/null",
                            dir_ + "/dovecot/stdio.log");
        if (postfix_) {
            postfixPid_ = spawn({"/usr/lib/postfix/sbin/master", "-c", dir_ + "/postfix/etc"}, "/dev/null",
                                dir_ + "/postfix/stdio.log");
        }
        try {
            waitUntilListening();
            return;
        } catch (const std::exception&) {
            if (attempt > 0) throw;
            terminate({dovecotPid_, postfixPid_});
            dovecotPid_ = postfixPid_ = -1;
        }
    }
}

void MailPeers::makeCertificates() {
    const std::string tls = dir_ + "/tls/";
    writeFile(tls + "server.ext",
              "basicConstraints = critical,CA:FALSE\n"
              "keyUsage = critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage = serverAuth\n"
              "subjectAltName = DNS:localhost,IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3\n"
              "subjectKeyIdentifier = hash\n"
              "authorityKeyIdentifier = keyid,issuer\n");
    const std::string openssl = "/usr/bin/openssl";
    runOrThrow({openssl,
                "req",
                "-x509",
                "-new",
                "-nodes",
                "-newkey",
                "ec",
                "-pkeyopt",
                "ec_paramgen_curve:P-256",
                "-sha256",
                "-days",
                "30",
                "-keyout",
                tls + "ca.key",
                "-out",
                tls + "ca.crt",
                "-subj",
                "/CN=Kivo mail test CA",
                "-addext",
                "basicConstraints=critical,CA:TRUE",
                "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"},
               dir_);
    runOrThrow(
        {openssl, "req", "-new", "-nodes", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-sha256",
         "-keyout", tls + "server.key", "-out", tls + "server.csr", "-subj", "/CN=localhost"},
        dir_);
    runOrThrow({openssl, "x509", "-req", "-in", tls + "server.csr", "-CA", tls + "ca.crt", "-CAkey",
                tls + "ca.key", "-CAcreateserial", "-days", "30", "-sha256", "-extfile", tls + "server.ext",
                "-out", tls + "server.crt"},
               dir_);
    chmod((tls + "server.key").c_str(), 0600);
    caFile_ = tls + "ca.crt";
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
    writeFile(dir_ + "/dovecot/users", users, 0644);

    const std::vector<std::pair<std::string, std::string>> fields = {
        {"DIR", dir_},
        {"INSTANCE", "kivo-" + dir_.substr(dir_.rfind('/') + 1)},
        {"MAIL_UID", std::to_string(userId("mail"))},
        {"MAIL_GID", std::to_string(groupId("mail"))},
        {"IMAP_PORT", std::to_string(imapPort_)},
        {"IMAP_STRICT_PORT", std::to_string(imapStrictPort_)},
        {"IMAPS_PORT", std::to_string(imapsPort_)},
        {"IMAP_FALLBACK_PORT", std::to_string(imapFallbackPort_)},
        {"IMAPS_FALLBACK_PORT", std::to_string(imapsFallbackPort_)},
        {"SUBMISSION_PORT", std::to_string(submissionPort_)},
        {"SUBMISSIONS_PORT", std::to_string(submissionsPort_)},
        {"SUBMISSION_CLEARTEXT_PORT", std::to_string(submissionCleartextPort_)},
        {"VIRTUAL_USERS", virtualUsers},
    };
    std::string dovecot = fillTemplate(readFile(kFixtures + "dovecot.conf"), fields);
    if (dovecot.empty()) throw failure("can't read " + kFixtures + "dovecot.conf");
    writeFile(dir_ + "/dovecot/dovecot.conf", dovecot + "\n" + options.extraDovecotConfig + "\n");

    if (postfix_) {
        makeDir(dir_ + "/postfix", 0755);
        makeDir(dir_ + "/postfix/etc", 0755);
        writeFile(dir_ + "/postfix/etc/main.cf",
                  fillTemplate(readFile(kFixtures + "postfix-main.cf"), fields));
        writeFile(dir_ + "/postfix/etc/master.cf",
                  fillTemplate(readFile(kFixtures + "postfix-master.cf"), fields));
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
    std::vector<MailEndpoint> endpoints = {imap(), imapStrict(), imaps(), imapFallback(), imapsFallback()};
    if (postfix_) {
        endpoints.push_back(submission());
        endpoints.push_back(submissions());
        endpoints.push_back(submissionCleartext());
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (const MailEndpoint& endpoint : endpoints) {
        while (!accepts(endpoint.host, endpoint.port)) {
            int status = 0;
            bool dovecotDied = waitpid(dovecotPid_, &status, WNOHANG) == dovecotPid_;
            bool postfixDied = postfix_ && waitpid(postfixPid_, &status, WNOHANG) == postfixPid_;
            if (dovecotDied) dovecotPid_ = -1;
            if (postfixDied) postfixPid_ = -1;
            if (dovecotDied || postfixDied || Clock::now() >= deadline) {
                std::string logs = lastLines(readFile(dir_ + "/dovecot/dovecot.log"), 5) +
                                   lastLines(readFile(dir_ + "/dovecot/stdio.log"), 5);
                if (postfix_) {
                    logs += lastLines(readFile(dir_ + "/postfix/postfix.log"), 5) +
                            lastLines(readFile(dir_ + "/postfix/stdio.log"), 5);
                }
                throw failure("nothing listens on " + endpoint.host + ":" + std::to_string(endpoint.port) +
                              (dovecotDied   ? " (Dovecot stopped)"
                               : postfixDied ? " (Postfix stopped)"
                                             : "") +
                              "\n" + logs);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

void MailPeers::stop() {
    // A test may have left processes frozen; they must run to shut down.
    if (dovecotPid_ > 0) {
        for (pid_t child : childrenOf(dovecotPid_)) kill(child, SIGCONT);
    }
    // Both at once: Dovecot alone takes a second to stop.
    terminate({dovecotPid_, postfixPid_});
    dovecotPid_ = postfixPid_ = -1;
    if (!dir_.empty()) {
        run({"/bin/rm", "-rf", dir_}, {}, "/tmp");
        dir_.clear();
    }
}

MailUser MailPeers::addUser() {
    if (nextUser_ >= kSpareUsers) throw failure("all spare users are taken");
    return spareUser(++nextUser_);
}

std::string MailPeers::doveadm(const std::vector<std::string>& args, const std::string& input) const {
    std::vector<std::string> command = {"/usr/bin/doveadm", "-c", dir_ + "/dovecot/dovecot.conf"};
    command.insert(command.end(), args.begin(), args.end());
    CommandResult r = run(command, input, dir_);
    if (r.status != 0) throw failure("doveadm " + (args.empty() ? "" : args[0]) + " failed: " + r.output);
    return r.output;
}

void MailPeers::saveMessage(const MailUser& user, const std::string& folder, const std::string& raw) const {
    doveadm({"save", "-u", user.name, "-m", folder}, raw);
}

std::vector<pid_t> MailPeers::imapProcesses(const MailUser& user) const {
    std::vector<pid_t> found;
    if (dovecotPid_ <= 0) return found;
    for (pid_t pid : childrenOf(dovecotPid_)) {
        std::string title = readFile("/proc/" + std::to_string(pid) + "/cmdline");
        // "dovecot-<instance>/imap [alice 127.0.0.1 IDLE]"
        if (title.find("/imap [" + user.name + " ") != std::string::npos) found.push_back(pid);
    }
    return found;
}

}  // namespace kivo::test
