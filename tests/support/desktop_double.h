#pragma once
// The stand-in desktop of tests/support/desktop_double.py (a tray and a notification service on the
// session bus) seen from a test or a benchmark: what it was told, as JSON records, and its control calls;
// and the launcher updates that dbus-monitor saw.

#include <sstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/ui/desktop.h"

namespace kivo::test {

class DesktopDouble {
public:
    // Starts it on the session bus; without `watcher` it is a desktop without a tray.
    DesktopDouble(const std::string& log, const std::string& errors, bool watcher = true)
        : log_(log), process_(argv(log_, watcher), errors) {}

    // Its records of one kind ("ready", "register", "menu", "notify", ...), oldest first.
    std::vector<Json> events(const std::string& kind) const {
        std::vector<Json> out;
        std::istringstream lines(readFile(log_));
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            Json event = Json::parse(line);
            if (event.get("event").asString() == kind) out.push_back(event);
        }
        return out;
    }
    // A control call ("ReadMenu", "ReadTitle", "ClickMenu" with a label, "ClickNotice" with an id), answered
    // at once while the UI keeps running; what it sets off is logged once it has happened.
    int control(const std::string& method, const std::string& argument = {}) {
        std::string command =
            "gdbus call --session --timeout 5 --dest org.kivo.TestDesktop --object-path / "
            "--method org.kivo.TestDesktop." +
            method;
        if (!argument.empty()) command += " '" + argument + "'";
        return runWhilePumping(command + " >/dev/null");
    }

private:
    static std::vector<std::string> argv(const std::string& log, bool watcher) {
        std::vector<std::string> out = {"/usr/bin/python3",
                                        KIVO_SOURCE_DIR "/tests/support/desktop_double.py", log};
        if (!watcher) out.push_back("--no-watcher");
        return out;
    }
    std::string log_;
    ChildProcess process_;
};

// How many launcher "Update" signals a dbus-monitor log holds.
inline size_t launcherUpdates(const std::string& monitorLog) {
    const std::string seen = readFile(monitorLog);
    size_t n = 0;
    for (size_t at = seen.find("member=Update"); at != std::string::npos;
         at = seen.find("member=Update", at + 1))
        ++n;
    return n;
}

}  // namespace kivo::test
