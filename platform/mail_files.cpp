#include "platform/mail_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>

#include "platform/known_folders.h"

namespace kivo {

namespace {

constexpr const char* kOriginAttribute = "user.xdg.origin.url";
constexpr int64_t kDaySeconds = 24 * 60 * 60;

// A descriptor of the plain file at the path, opened without following a link and without waiting on a
// pipe; -1 otherwise.
int openPlainFile(const std::string& path, int flags, mode_t mode) {
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::string mailTempFolderPath() {
    std::string runtime = runtimeFolder();
    return runtime.empty() ? std::string() : runtime + "/Kivo";
}

std::string mailTempFolder() {
    std::string folder = mailTempFolderPath();
    if (folder.empty() || !makePrivateFolder(folder)) return {};
    return folder;
}

bool writeFileBytes(const std::string& path, std::string_view bytes, const std::string& originUrl) {
    // Opened without truncating first: a refused path (a link, a pipe) is left as it was.
    int fd = openPlainFile(path, O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0 && ftruncate(fd, 0) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && !originUrl.empty()) fsetxattr(fd, kOriginAttribute, originUrl.data(), originUrl.size(), 0);
    if (::close(fd) != 0) ok = false;
    return ok;
}

std::string fileOrigin(const std::string& path) {
    int fd = openPlainFile(path, O_RDONLY, 0);
    if (fd < 0) return {};
    std::array<char, 4096> buffer;
    ssize_t n = fgetxattr(fd, kOriginAttribute, buffer.data(), buffer.size());
    ::close(fd);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

int cleanTempFiles(const std::string& folder, int64_t now) {
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
        int64_t changed = st.st_mtim.tv_sec;
        if (changed < now && now - changed > kDaySeconds && unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

void cleanTempFiles(const std::string& folder) {
    if (folder.empty()) return;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return;
    cleanTempFiles(folder, static_cast<int64_t>(std::time(nullptr)));
}

bool isDangerousExtension(std::string_view extension) {
    static constexpr std::string_view kDangerous[] = {
        ".exe",      ".com",         ".bat",         ".cmd",        ".scr",
        ".pif",      ".msi",         ".msp",         ".msc",        ".cpl",
        ".dll",      ".sys",         ".vbs",         ".vbe",        ".js",
        ".jse",      ".wsf",         ".wsh",         ".hta",        ".ps1",
        ".psm1",     ".reg",         ".lnk",         ".url",        ".jar",
        ".jnlp",     ".sh",          ".bash",        ".zsh",        ".csh",
        ".ksh",      ".fish",        ".py",          ".pyc",        ".pl",
        ".rb",       ".php",         ".run",         ".bin",        ".elf",
        ".out",      ".so",          ".appimage",    ".flatpakref", ".flatpakrepo",
        ".desktop",  ".deb",         ".rpm",         ".snap",       ".apk",
        ".dmg",      ".pkg",         ".app",         ".command",    ".action",
        ".workflow", ".scpt",        ".applescript", ".docm",       ".xlsm",
        ".pptm",     ".dotm",        ".xltm",        ".potm",       ".iso",
        ".img",      ".vhd",         ".vhdx",        ".library-ms", ".settingcontent-ms",
        ".xbap",     ".application", ".gadget",      ".inf",        ".ins",
        ".isp",      ".job",         ".mde",         ".mda",        ".mdb",
        ".chm",      ".svg",         ".html",        ".htm",        ".xhtml",
        ".shtml",    ".mht",         ".mhtml",       ".hlp",
    };
    for (std::string_view d : kDangerous)
        if (extension == d) return true;
    return false;
}

bool hasDangerousContent(const std::string& path) {
    // What the desktop will see: the type guessed from the name and the first bytes together, as its
    // launchers guess it.
    int fd = openPlainFile(path, O_RDONLY, 0);
    if (fd < 0) return true;
    std::array<unsigned char, 4096> head;
    ssize_t n = ::read(fd, head.data(), head.size());
    ::close(fd);
    if (n < 0) return true;
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(path.c_str(), head.data(), static_cast<gsize>(n), &uncertain);
    static constexpr const char* kDangerousTypes[] = {
        "application/x-desktop",
        "application/x-executable",
        "application/x-sharedlib",
        "application/x-pie-executable",
        "application/x-shellscript",
        "application/x-msdownload",
        "application/x-ms-dos-executable",
        "application/x-msi",
        "application/x-java-archive",
        "application/x-java-jnlp-file",
        "application/vnd.appimage",
        "application/x-iso9660-appimage",
        "application/x-perl",
        "text/x-python",
        "text/x-python3",
        "application/x-ruby",
        "application/x-php",
        "application/x-csh",
        "application/x-sh",
        "application/x-deb",
        "application/x-rpm",
        "application/vnd.flatpak.ref",
        "application/x-executable-script",
        "text/html",
        "image/svg+xml",
        "application/xhtml+xml",
    };
    bool dangerous = false;
    for (const char* d : kDangerousTypes)
        if (g_content_type_is_a(type, d)) dangerous = true;
    g_free(type);
    return dangerous;
}

std::string fileUrl(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return {};
    std::string out = uri;
    g_free(uri);
    return out;
}

}  // namespace kivo
