#include "app/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/error.h"
#include "platform/known_folders.h"

namespace kivo {

namespace {

// Makes every missing folder of the path, private to this user.
void makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

}  // namespace

std::string portableDataDir(const std::string& programFolder) {
    if (programFolder.empty()) return {};
    std::string path = programFolder + "/data";
    // Not through a link, and not a folder someone else could fill with a database of theirs.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    return path;
}

std::string dataDir() {
    std::string folder = portableDataDir(programFolder());
    if (folder.empty()) {
        std::string home = userDataHome();
        if (home.empty()) throw Error("There is no home folder to keep Kivo's data in.");
        folder = home + "/Kivo";
        makeFolders(folder);
    }
    // Only this user may enter it (a failure shows when the database is opened).
    chmod(folder.c_str(), 0700);
    std::string database = folder + "/kivo.sqlite";
    struct stat st {};
    if (lstat(database.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        chmod(database.c_str(), 0600);
    return folder;
}

}  // namespace kivo
