// The autostart entry: the desktop reads back from it the program it was written for, whatever that
// program's path holds, and an entry it could not read is never written.

#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

std::string entryText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Autostart : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
};

TEST_F(Autostart, HostilePathsAreQuotedSoThatTheDesktopStartsThatVeryProgram) {
    const std::string paths[] = {
        "/opt/kivo/kivo",
        "/opt/my kivo/kivo",
        "/home/ann/it's \"100%\" $kivo",
        "/a\"b$c`d\\e%f",
        "/tmp/;rm -rf ~;/kivo",
        "/tmp/$(touch pwned)/kivo",
        "/tmp/`id`/kivo",
        "/tmp/%f %u %%/kivo",
        "/tmp/back\\slash\\\\/kivo",
        "/tmp/-x --y=z/kivo",
        "/home/ann/Entw\xC3\xBCrfe/\xE6\x97\xA5\xE6\x9C\xAC/kivo",
    };
    for (const std::string& program : paths) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(autostartEntryStarts(program));
        ASSERT_EQ(toggleAutostart(program), AutostartChange::done);
        ASSERT_TRUE(autostartEnabled());
        EXPECT_EQ(entryText(autostartPath()), autostartEntry(program));
        EXPECT_EQ(test::runCommand("desktop-file-validate '" + autostartPath() + "' 2>&1"), "");
        ASSERT_EQ(toggleAutostart(program), AutostartChange::done);
        EXPECT_FALSE(autostartEnabled());
    }
}

// Such an entry is one GLib refuses to read, or reads as another command: it would start nothing while
// the setting showed on.
TEST_F(Autostart, APathTheDesktopCannotReadBackIsRefusedAndNothingIsWritten) {
    const std::string paths[] = {
        "/opt/k\xE9vo/kivo",  // Latin-1, not UTF-8
        "/opt/kivo\xFF/kivo",
        "/opt/a\nb/kivo",
        "/opt/a\rb/kivo",
    };
    for (const std::string& program : paths) {
        SCOPED_TRACE(program);
        EXPECT_FALSE(autostartEntryStarts(program));
        EXPECT_EQ(toggleAutostart(program), AutostartChange::unreadableProgramPath);
        EXPECT_FALSE(autostartEnabled());
        EXPECT_FALSE(std::filesystem::exists(autostartPath() + ".new"));
    }
}

}  // namespace
}  // namespace kivo
