#include "platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/known_folders.h"

namespace kivo {

namespace {

bool writeWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the entry beside its place and renames it there, so a half-written entry never starts anything.
bool writeEntry(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = writeWhole(fd, text);
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

}  // namespace

std::string autostartPath() {
    std::string config = userConfigHome();
    return config.empty() ? std::string() : config + "/autostart/kivo.desktop";
}

bool autostartEnabled() {
    std::string path = autostartPath();
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

std::string autostartExec(const std::string& program) {
    // Inside the quotes `"`, `` ` ``, `$` and `\` take a backslash; the value itself is a string in which a
    // backslash is written twice; a "%" would start a field code and is written twice.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$')
            quoted += std::string("\\\\") + c;
        else if (c == '\\')
            quoted += "\\\\\\\\";
        else if (c == '%')
            quoted += "%%";
        else
            quoted += c;
    }
    return quoted + "\" --tray";
}

bool toggleAutostart() {
    std::string path = autostartPath();
    if (path.empty()) return false;
    if (autostartEnabled()) return ::unlink(path.c_str()) == 0;
    std::string program = programPath();
    if (program.empty()) return false;
    // A line break in the path would end the Exec line: such a program is not entered.
    if (program.find_first_of("\r\n") != std::string::npos) return false;
    std::string config = userConfigHome();
    if (::mkdir(config.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::mkdir((config + "/autostart").c_str(), 0700) != 0 && errno != EEXIST) return false;
    return writeEntry(path, autostartEntry(program));
}

std::string autostartEntry(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kivo\n"
           "Comment=Mail, calendar, tasks and notes\n"
           "Exec=" +
           autostartExec(program) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace kivo
