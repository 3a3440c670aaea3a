// The real program under Xvfb, started as a user would start it: with its own data, runtime and
// configuration folders, its windows found, answered and photographed with xdotool and ImageMagick.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pin/pin_lock.h"
#include "core/text.h"
#include "net/server_link.h"
#include "store/store.h"
#include "tests/peers/mail_peers.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/wait_until.h"

namespace kivo::test {

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline int modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A bound on how long a start, a stop or an answer may take on a loaded machine (each takes well under a
// second on an idle one).
constexpr int kLongestStartMs = 60000;

inline int exitCode(int status) {
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One user's desktop session: their folders, the program, and what is on the screen.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() {
        setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        std::filesystem::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    // What the program wrote, for a test that failed.
    void TearDown() override {
        if (HasFailure()) std::printf("kivo.log:\n%s\n", test::readFile(dir.file("kivo.log")).c_str());
    }

    std::unique_ptr<ChildProcess> start(std::vector<std::string> args = {},
                                        std::string program = KIVO_PROGRAM) {
        args.insert(args.begin(), program);
        return std::make_unique<ChildProcess>(args, dir.file("kivo.log"));
    }

    // The windows titled "Kivo" (the main window and the message boxes), optionally only the shown ones.
    std::vector<std::string> windows(bool shownOnly = true) {
        std::vector<std::string> args{"xdotool", "search"};
        if (shownOnly) args.push_back("--onlyvisible");
        args.insert(args.end(), {"--name", "^Kivo$"});
        return lines(runProgram(args, 10000).output);
    }
    // Asks the program to end as the session's end would, and waits until the X server has taken its
    // windows away too (it does so a moment after the process has gone); returns its exit code.
    int stop(ChildProcess& program) {
        int code = exitCode(program.stop(kLongestStartMs));
        EXPECT_TRUE(waitUntil(
            kLongestStartMs, [&] { return windows().empty(); }, 50))
            << "its window stayed";
        return code;
    }
    bool shown(const std::string& window) {
        std::vector<std::string> now = windows();
        return std::find(now.begin(), now.end(), window) != now.end();
    }
    // Waits for a shown "Kivo" window that is not among `known`, while `program` (when given) runs;
    // empty when none came.
    std::string newWindow(const std::vector<std::string>& known = {}, ChildProcess* program = nullptr) {
        std::string found;
        waitUntil(
            kLongestStartMs,
            [&] {
                for (const std::string& w : windows())
                    if (std::find(known.begin(), known.end(), w) == known.end()) found = w;
                return !found.empty() || (program && !program->running());
            },
            100);
        return found;
    }
    // The program shows its window; or why not.
    ::testing::AssertionResult showsWindow(ChildProcess& program) {
        if (!newWindow({}, &program).empty()) return ::testing::AssertionSuccess();
        if (!program.running())
            return ::testing::AssertionFailure() << "it ended, status " << program.status();
        return ::testing::AssertionFailure() << "no window after " << kLongestStartMs << " ms";
    }
    // Presses the keys (names separated by spaces) in the window, in turn.
    void press(const std::string& window, const std::string& keys) {
        std::vector<std::string> args{"xdotool", "windowfocus", "--sync", window, "key", "--delay", "50"};
        for (const std::string& k : lines(replaceAll(keys, " ", "\n"))) args.push_back(k);
        EXPECT_EQ(runProgram(args, 10000).exitCode, 0);
    }
    // The window's place and size on the screen (there is no window manager to frame it).
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry geometry(const std::string& window) {
        std::string shell = runProgram({"xdotool", "getwindowgeometry", "--shell", window}, 10000).output;
        auto value = [&](const std::string& name) {
            size_t at = shell.find(name + "=");
            return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + name.size() + 1);
        };
        return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    }
    // The PIN card's caption ("CHOOSE A PIN FOR THIS PC", under the logo and the name) is painted: its
    // band has one colour while the window is blank, dozens once text is drawn in it.
    bool paintsText(const std::string& window) {
        return waitUntil(
            kLongestStartMs,
            [&] {
                const Geometry g = geometry(window);
                const int cardX = (g.width - 400) / 2, cardY = (g.height - 372) / 2 - 20;
                const std::string band =
                    "300x20+" + std::to_string(cardX + 50) + "+" + std::to_string(cardY + 154);
                test::ProgramResult colours =
                    runProgram({"import", "-window", window, "-crop", band, "-format", "%k", "info:"}, 20000);
                return colours.exitCode == 0 && std::atoi(colours.output.c_str()) >= 8;
            },
            200);
    }
    void screenshot(const std::string& name) {
        std::string path = (std::filesystem::current_path() / name).string();
        EXPECT_EQ(runProgram({"import", "-window", "root", path}, 20000).exitCode, 0);
        std::printf("screenshot: %s\n", path.c_str());
    }
    std::string sql(const std::string& query) {
        test::ProgramResult r = runProgram({"sqlite3", database(), query}, 10000);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    }
    std::string database() const { return dir.file("data/Kivo/kivo.sqlite"); }

    test::TempDir dir;
    std::string runtime = dir.file("run");
};

}  // namespace kivo::test
