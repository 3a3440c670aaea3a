// Where a program finds its resources: beside it, one level up (an installed bin/kivo), else where the
// build took them from.

#include "platform/resource_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

TEST(ResourceDir, TheFirstFolderBesideOrAboveTheProgramElseTheBuilds) {
    const std::string build = "/the/build/resources";
    const struct {
        const char* what;
        std::vector<std::string> folders;  // made below the test's folder; the program is in "prefix/bin"
        std::vector<std::string> files;
        const char* found;  // below the test's folder, or "" for the build's
    } cases[] = {
        {"nothing around the program", {}, {}, ""},
        {"a resources folder beside it",
         {"prefix/bin/resources", "prefix/share/kivo"},
         {},
         "prefix/bin/resources"},
        {"share/kivo beside it", {"prefix/bin/share/kivo", "prefix/resources"}, {}, "prefix/bin/share/kivo"},
        {"a resources folder one level up",
         {"prefix/resources", "prefix/share/kivo"},
         {},
         "prefix/resources"},
        {"an installation's share/kivo, empty", {"prefix/share/kivo"}, {}, "prefix/share/kivo"},
        {"a file is not a folder", {}, {"prefix/bin/resources", "prefix/share/kivo"}, ""},
        {"a share folder without kivo in it", {"prefix/share/other"}, {}, ""},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        std::filesystem::create_directories(dir.file("prefix/bin"));
        for (const std::string& f : c.folders) std::filesystem::create_directories(dir.file(f));
        for (const std::string& f : c.files) dir.write(f, "not a folder");
        const std::string expected = *c.found ? dir.file(c.found) : build;
        EXPECT_EQ(findResourceDir(dir.file("prefix/bin"), build), expected) << c.what;
    }
    // A link to a folder is followed (a program installed by linking its folder in).
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("real/share/kivo"));
    std::filesystem::create_directories(dir.file("prefix/bin"));
    std::filesystem::create_directory_symlink(dir.file("real/share"), dir.file("prefix/share"));
    EXPECT_EQ(findResourceDir(dir.file("prefix/bin"), build), dir.file("prefix/share/kivo"));
    // A program whose folder is not known uses the build's.
    EXPECT_EQ(findResourceDir("", build), build);
}

TEST(ResourceDir, AFileIsFoundInTheFolder) {
    EXPECT_EQ(resourcePath("logo.png"), resourceDir() + "/logo.png");
    // A test program has no resources of its own beside it: it uses the build's, which hold the logo.
    EXPECT_TRUE(std::filesystem::exists(resourcePath("logo.png")));
}

}  // namespace
}  // namespace kivo
