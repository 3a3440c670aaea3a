/*
 * Starts a program with fork and exec, its input and output tied to files, and follows it until it
 * has been reaped. pid_ is the shared state: it is positive while the child still has to be waited
 * for and -1 afterwards, when status_ holds the result. waitExit is the one place that reaps, and
 * running, stop and the destructor all go through it. runProgram builds on this for commands that
 * run to their end, and runProgramChecked turns a failed one into an exception.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace kivo::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logPath,
                           const std::string& inputPath) {
    // Everything the child needs is made before fork: after it, only system calls.
    std::vector<char*> args;
    // The pointers lead into the caller's strings, which stay alive until the child has replaced
    // itself.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const char* out = logPath.empty() ? "/dev/null" : logPath.c_str();
    const char* source = inputPath.empty() ? "/dev/null" : inputPath.c_str();
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("can't start " + argv[0]);
    if (pid_ == 0) {
        // A test program that crashes must not leave its servers running.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died before, the
        // child already has another parent, and this check ends it.
        if (::getppid() != parent) ::_exit(127);
        int in = ::open(source, O_RDONLY);
        // Output and error share one open file in append mode, so their lines do not overwrite
        // each other and a program restarted on the same log adds to it.
        int log = ::open(out, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in < 0 || log < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::waitExit(int timeoutMs) {
    if (pid_ < 0) return true;
    return waitUntil(timeoutMs, [this] {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        // 0 means still running. An error from waitpid counts as ended, with status -1, as there
        // is nothing left to wait for.
        if (r != pid_ && r >= 0) return false;
        status_ = r == pid_ ? st : -1;
        // Forgetting the pid keeps a later stop from signalling another process that has been
        // given the same number.
        pid_ = -1;
        return true;
    });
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

ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutMs, const std::string& input) {
    TempDir dir("kivo-cmd");
    std::string log = dir.file("output");
    ProgramResult result;
    // Declared after dir and so destroyed first: the child is stopped before its directory goes.
    ChildProcess child(argv, log, input.empty() ? "" : dir.write("input", input));
    if (child.waitExit(timeoutMs)) {
        int st = child.status();
        // An exit with 3 gives 3; death by a signal or an unknown status leaves exitCode at -1.
        if (st >= 0 && WIFEXITED(st)) result.exitCode = WEXITSTATUS(st);
    } else {
        child.stop(0);
    }
    // Read after the child has ended or been killed, so a timeout still returns what was printed
    // until then.
    result.output = readFile(log);
    return result;
}

std::string runProgramChecked(const std::vector<std::string>& argv, int timeoutMs) {
    ProgramResult r = runProgram(argv, timeoutMs);
    if (r.exitCode != 0) {
        std::string line;
        for (const auto& a : argv) line += a + " ";
        throw std::runtime_error(line + "failed: " + r.output);
    }
    return r.output;
}

}  // namespace kivo::test
