// The user's downloads folder as the save dialog starts in it: the one user-dirs.dirs names, else the
// home folder's Downloads, else the home folder.

#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

using test::ScopedEnv;

TEST(KnownFolders, TheDownloadsFolderIsTheUsersOwnElseHome) {
    test::TempDir dir;
    const std::string home = dir.file("home");
    for (const char* sub : {"Downloads", "Téléchargements", "elsewhere/dl", ".config"})
        std::filesystem::create_directories(home + "/" + sub);
    ScopedEnv h("HOME", home);
    ScopedEnv config("XDG_CONFIG_HOME", home + "/.config");
    struct {
        const char* dirs;       // user-dirs.dirs, nullptr for none
        const char* downloads;  // a folder to take away first, "" for none
        std::string expected;
    } cases[] = {
        {nullptr, "", home + "/Downloads"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", "",
         home + "/Téléchargements"},
        {"# written by xdg-user-dirs-update\n  XDG_DOWNLOAD_DIR=\"$HOME/elsewhere/dl/\"\n", "",
         home + "/elsewhere/dl"},
        {"XDG_DOWNLOAD_DIR=\"", "", home + "/Downloads"},  // cut off: not read
        {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", "", home + "/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOMEdl\"\n", "", home + "/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/missing\"\n", "", home},  // named but not there
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "", home},          // switched off
        {nullptr, "Downloads", home},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(home + "/.config/user-dirs.dirs");
        if (c.dirs) dir.write("home/.config/user-dirs.dirs", c.dirs);
        if (*c.downloads) std::filesystem::remove(home + "/" + c.downloads);
        EXPECT_EQ(userDownloadFolder(), c.expected) << (c.dirs ? c.dirs : "(none)");
    }
    // An absolute path.
    dir.write("home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + dir.file("home/elsewhere") + "\"\n");
    EXPECT_EQ(userDownloadFolder(), home + "/elsewhere");
}

}  // namespace
}  // namespace kivo
