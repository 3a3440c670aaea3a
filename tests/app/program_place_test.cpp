// The real program under Xvfb, run from wherever it is put: a copy with its resources beside it, with or
// without its fonts, and an installation into a prefix with its menu entry and icon.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/program_fixture.h"

namespace kivo::test {
namespace {

// A copy of the program with the resources folder of its build beside it starts and draws its text; with
// an empty resources folder beside it (no fonts, no pictures) it still draws its text, in the system's
// fonts, and names the missing files.
TEST_F(ProgramTest, ACopyUsesTheResourcesBesideItAndDrawsTextEvenWithoutItsFonts) {
    const std::filesystem::path built = std::filesystem::path(KIVO_PROGRAM).parent_path() / "resources";
    ASSERT_TRUE(std::filesystem::exists(built / "logo.png"));
    for (const bool fonts : {true, false}) {
        const std::string folder = dir.file(fonts ? "copy" : "copy-without-fonts");
        std::filesystem::create_directories(folder + "/resources");
        if (fonts)
            std::filesystem::copy(built, folder + "/resources", std::filesystem::copy_options::recursive);
        const std::string program = folder + "/kivo";
        std::filesystem::copy_file(KIVO_PROGRAM, program);
        chmod(program.c_str(), 0755);

        const size_t logged = test::readFile(dir.file("kivo.log")).size();
        auto copy = start({}, program);
        const std::string window = newWindow({}, copy.get());
        ASSERT_NE(window, "") << (fonts ? "with" : "without") << " its fonts";
        EXPECT_TRUE(paintsText(window)) << (fonts ? "with" : "without") << " its fonts";
        screenshot(fonts ? "program_test_copy.png" : "program_test_copy_without_fonts.png");
        const std::string said = test::readFile(dir.file("kivo.log")).substr(logged);
        if (fonts) {
            EXPECT_EQ(said.find("fonts missing"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find("Built-in fonts missing or unreadable in " + folder + "/resources/fonts"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("DMSans_500Medium.ttf"), std::string::npos) << said;
        }
        EXPECT_EQ(stop(*copy), 0);
    }
}

// Installed into a prefix as a desktop application: the program in bin, its resources in share/kivo, where
// it finds its fonts, a valid menu entry that starts it, and its square icon in the theme's folder of its
// size.
TEST_F(ProgramTest, AnInstalledKivoFindsItsFontsAndHasAValidMenuEntry) {
    const std::string prefix = dir.file("installed");
    test::ProgramResult install =
        runProgram({KIVO_CMAKE, "--install", KIVO_BUILD_DIR, "--prefix", prefix}, 300000);
    ASSERT_EQ(install.exitCode, 0) << install.output;
    for (const char* file :
         {"bin/kivo", "share/kivo/logo.png", "share/kivo/fonts/DMSans_500Medium.ttf",
          "share/kivo/fonts/SpaceMono_700Bold.ttf", "share/kivo/fonts/Oswald_600SemiBold.ttf"})
        EXPECT_TRUE(std::filesystem::exists(prefix + "/" + file)) << file;
    // The width and height in the PNG header.
    const std::string icon = test::readFile(prefix + "/share/icons/hicolor/256x256/apps/kivo.png");
    ASSERT_GE(icon.size(), 24u);
    EXPECT_EQ(icon.substr(12, 12), std::string("IHDR\0\0\1\0\0\0\1\0", 12));

    const std::string entry = prefix + "/share/applications/kivo.desktop";
    test::ProgramResult valid = runProgram({"desktop-file-validate", entry}, 10000);
    EXPECT_EQ(valid.exitCode, 0) << valid.output;
    EXPECT_EQ(valid.output, "");
    const std::string text = test::readFile(entry);
    EXPECT_NE(text.find("\nExec=\"" + prefix + "/bin/kivo\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=kivo\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("MimeType"), std::string::npos) << text;

    auto installed = start({}, prefix + "/bin/kivo");
    const std::string window = newWindow({}, installed.get());
    ASSERT_NE(window, "");
    EXPECT_TRUE(paintsText(window));
    screenshot("program_test_installed.png");
    EXPECT_EQ(test::readFile(dir.file("kivo.log")).find("fonts missing"), std::string::npos);
    EXPECT_EQ(stop(*installed), 0);
}

}  // namespace
}  // namespace kivo::test
