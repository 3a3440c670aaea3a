/*
 * Checks on a real temporary tree which folder may hold the program's data, through returned paths
 * and permission bits. A portable folder is only judged, an empty string meaning refusal, while
 * the user's folder is created and, if it already exists, tightened. The steps of a test reuse one
 * path, so their order matters.
 */
#include "app/data_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

// Gives -1 for a path that can't be read, which equals no real mode, so a missing folder fails the
// comparison.
int modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

TEST(DataDir, APortableFolderMustBeARealPrivateFolder) {
    test::TempDir dir;
    std::string program = dir.file("program");
    std::filesystem::create_directories(program);
    std::string data = program + "/data";
    EXPECT_EQ(portableDataDir(program), "");  // none

    mkdir(data.c_str(), 0700);
    EXPECT_EQ(portableDataDir(program), data);
    // Wider modes are set with chmod because the umask would cut them down in mkdir.
    chmod(data.c_str(), 0755);  // others may read, not write
    EXPECT_EQ(portableDataDir(program), data);
    chmod(data.c_str(), 0770);
    EXPECT_EQ(portableDataDir(program), "");
    chmod(data.c_str(), 0703);
    EXPECT_EQ(portableDataDir(program), "");
    rmdir(data.c_str());

    // A link planted in its place, even to a private folder of ours.
    std::string elsewhere = dir.file("elsewhere");
    mkdir(elsewhere.c_str(), 0700);
    ASSERT_EQ(symlink(elsewhere.c_str(), data.c_str()), 0);
    EXPECT_EQ(portableDataDir(program), "");
    // The link has to go first, or the write would land on the folder it points to.
    unlink(data.c_str());
    dir.write("program/data", "a file");
    EXPECT_EQ(portableDataDir(program), "");
    EXPECT_EQ(portableDataDir(""), "");
}

TEST(DataDir, TheUsersFolderIsMadePrivate) {
    test::TempDir dir;
    std::string home = dir.file("deep/share");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    EXPECT_EQ(dataDir(), home + "/Kivo");
    EXPECT_EQ(modeOf(home + "/Kivo"), 0700);
    EXPECT_EQ(modeOf(dir.file("deep")), 0700);

    // An existing folder and database that others could read are closed to them.
    chmod((home + "/Kivo").c_str(), 0755);
    std::string db = dir.write("deep/share/Kivo/kivo.sqlite", "");
    chmod(db.c_str(), 0644);
    dataDir();
    EXPECT_EQ(modeOf(home + "/Kivo"), 0700);
    EXPECT_EQ(modeOf(db), 0600);
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kivo
