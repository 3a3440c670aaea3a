#include "platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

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

AutostartChange toggleAutostart(const std::string& program) {
    std::string path = autostartPath();
    if (path.empty()) return AutostartChange::failed;
    if (autostartEnabled())
        return ::unlink(path.c_str()) == 0 ? AutostartChange::done : AutostartChange::failed;
    if (program.empty()) return AutostartChange::failed;
    // An entry the desktop cannot read starts nothing, while the setting would show on.
    if (!autostartEntryStarts(program)) return AutostartChange::unreadableProgramPath;
    std::string config = userConfigHome();
    if (::mkdir(config.c_str(), 0700) != 0 && errno != EEXIST) return AutostartChange::failed;
    if (::mkdir((config + "/autostart").c_str(), 0700) != 0 && errno != EEXIST)
        return AutostartChange::failed;
    return writeEntry(path, autostartEntry(program)) ? AutostartChange::done : AutostartChange::failed;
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

bool autostartEntryStarts(const std::string& program) {
    // A line break ends the Exec line (a CR only for some readers).
    if (program.find_first_of("\r\n") != std::string::npos) return false;
    const std::string entry = autostartEntry(program);
    GKeyFile* file = g_key_file_new();
    bool starts = false;
    if (g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
        // Refused when it is not UTF-8.
        gchar* exec =
            g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
        gint argc = 0;
        gchar** argv = nullptr;
        if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
            // Field codes are read in each word once the line is split: "%%" stands for "%".
            std::string first;
            for (const char* c = argv[0]; *c; ++c) {
                first += *c;
                if (c[0] == '%' && c[1] == '%') ++c;
            }
            starts = argc == 2 && first == program && std::string(argv[1]) == "--tray";
            g_strfreev(argv);
        }
        g_free(exec);
    }
    g_key_file_free(file);
    return starts;
}

}  // namespace kivo
