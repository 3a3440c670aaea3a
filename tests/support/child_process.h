#pragma once
// Programs that tests start (servers, the openssl command), with every wait bounded.

#include <string>
#include <vector>

namespace kivo::test {

// A running child process. Its standard output and error go to logPath (or /dev/null); standard input is
// inputPath (or /dev/null). The destructor stops it, and it is killed when the thread that started it ends
// (so start servers from the test's own thread, never from a short-lived worker).
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& logPath = {},
                 const std::string& inputPath = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    bool running();
    // SIGTERM, then SIGKILL when it has not ended within graceMs. Returns its exit status as waitpid gives
    // it (-1 when it was already reaped). Safe to call twice.
    int stop(int graceMs = 3000);
    // Waits at most timeoutMs for it to end by itself; true when it did.
    bool waitExit(int timeoutMs);
    int status() const { return status_; }

private:
    int pid_ = -1;
    int status_ = -1;
};

struct ProgramResult {
    int exitCode = -1;   // -1 when it did not end in time or died of a signal
    std::string output;  // standard output and error together
};

// Runs a program (no shell: argv as given) with `input` on its standard input to its end, killed after
// timeoutMs, and collects what it printed. For a shell command line without a time limit, see
// run_command.h.
ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutMs = 30000,
                         const std::string& input = {});
// The same, raising std::runtime_error with the output unless it exits with 0.
std::string runProgramChecked(const std::vector<std::string>& argv, int timeoutMs = 30000);

}  // namespace kivo::test
