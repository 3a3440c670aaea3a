#include "platform/known_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace kivo {

namespace {

bool isAbsolute(const char* path) {
    return path && path[0] == '/';
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && isAbsolute(pw->pw_dir)) return pw->pw_dir;
    return {};
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A real folder owned by us that no one else may enter or write.
bool isOurPrivateFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string programPath() {
    std::string buffer(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

std::string programFolder() {
    std::string program = programPath();
    size_t slash = program.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : program.substr(0, slash);
}

std::string userDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (isAbsolute(xdg)) return withoutTrailingSlash(xdg);
    std::string home = homeFolder();
    if (home.empty()) return {};
    return withoutTrailingSlash(home) + "/.local/share";
}

std::string userConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (isAbsolute(xdg)) return withoutTrailingSlash(xdg);
    std::string home = homeFolder();
    if (home.empty()) return {};
    return withoutTrailingSlash(home) + "/.config";
}

std::string userDownloadFolder() {
    const std::string home = withoutTrailingSlash(homeFolder());
    if (home.empty()) return {};
    // The file's line: XDG_DOWNLOAD_DIR="$HOME/Downloads", or an absolute path in the quotes.
    std::string named;
    const std::string config = userConfigHome();
    std::ifstream file(config.empty() ? std::string() : config + "/user-dirs.dirs");
    std::string line;
    for (int lines = 0; lines < 1000 && std::getline(file, line); ++lines) {
        const std::string_view key = "XDG_DOWNLOAD_DIR=\"";
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        const size_t from = start + key.size();
        const size_t to = line.find('"', from);
        if (to == std::string::npos) continue;
        const std::string value = line.substr(from, to - from);
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            named = home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            named = value;
    }
    named = withoutTrailingSlash(named);
    if (named.empty()) named = home + "/Downloads";
    return isFolder(named) ? named : home;
}

std::string runtimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (isAbsolute(xdg) && isOurPrivateFolder(xdg)) return withoutTrailingSlash(xdg);
    std::string own = "/tmp/kivo-" + std::to_string(getuid());
    return makePrivateFolder(own) ? own : std::string();
}

bool makePrivateFolder(const std::string& path) {
    if (path.empty()) return false;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return (st.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

}  // namespace kivo
