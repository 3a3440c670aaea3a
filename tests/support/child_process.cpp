#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kivo::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logPath) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* out = logPath.empty() ? "/dev/null" : logPath.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("can't start " + argv[0]);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::waitExit(int timeoutMs) {
    if (pid_ < 0) return true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_ || r < 0) {
            status_ = r == pid_ ? st : -1;
            pid_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ChildProcess::running() {
    return !waitExit(0);
}

int ChildProcess::stop(int graceMs) {
    if (pid_ < 0) return status_;
    ::kill(pid_, SIGTERM);
    if (!waitExit(graceMs)) {
        ::kill(pid_, SIGKILL);
        waitExit(5000);
    }
    return status_;
}

CommandResult runCommand(const std::vector<std::string>& argv, int timeoutMs) {
    TempDir dir("kivo-cmd");
    std::string log = dir.file("output");
    CommandResult result;
    ChildProcess child(argv, log);
    if (child.waitExit(timeoutMs)) {
        int st = child.status();
        if (st >= 0 && WIFEXITED(st)) result.exitCode = WEXITSTATUS(st);
    } else {
        child.stop(0);
    }
    result.output = readFile(log);
    return result;
}

std::string runChecked(const std::vector<std::string>& argv, int timeoutMs) {
    CommandResult r = runCommand(argv, timeoutMs);
    if (r.exitCode != 0) {
        std::string line;
        for (const auto& a : argv) line += a + " ";
        throw std::runtime_error(line + "failed: " + r.output);
    }
    return r.output;
}

}  // namespace kivo::test
