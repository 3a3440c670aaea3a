// The real program under Xvfb, started as a user would start it: one copy per user, the private data
// folder, the database error, the portable folder, and a new user's first mailbox.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/program_fixture.h"

namespace kivo::test {
namespace {

TEST_F(ProgramTest, OneCopyPerUserAndASecondStartBringsItToTheFront) {
    auto first = start();
    ASSERT_TRUE(showsWindow(*first));
    EXPECT_EQ(modeOf(dir.file("data/Kivo")), 0700);
    EXPECT_EQ(modeOf(database()), 0600);
    EXPECT_EQ(modeOf(runtime + "/kivo.lock"), 0600);
    screenshot("program_test_choose_pin.png");

    // A second copy of the same user hands over and ends; it never opens a database of its own.
    setenv("XDG_DATA_HOME", dir.file("other-data").c_str(), 1);
    EXPECT_EQ(runProgram({KIVO_PROGRAM}, kLongestStartMs).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("other-data")));
    EXPECT_EQ(windows().size(), 1u);
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);

    // Asked to end (as when the session ends), it quits and keeps its window's placement.
    EXPECT_EQ(stop(*first), 0);
    EXPECT_EQ(sql("SELECT length(v) FROM meta WHERE k='ui_window'"), "88\n");

    // Started for the tray (the switch found inside a longer word), it shows nothing until a second start.
    first = start({"--trayicon"});
    ASSERT_TRUE(waitUntil(kLongestStartMs, [&] { return std::filesystem::exists(runtime + "/kivo.sock"); }));
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(runProgram({KIVO_PROGRAM}, kLongestStartMs).exitCode, 0);
    EXPECT_TRUE(showsWindow(*first)) << "the first copy did not come to the front";
    EXPECT_EQ(stop(*first), 0);
}

TEST_F(ProgramTest, ADatabaseThatCannotBeOpenedIsReported) {
    std::filesystem::create_directories(database());  // a folder where the file should be
    auto program = start();
    std::string box = newWindow({}, program.get());
    ASSERT_NE(box, "");
    screenshot("program_test_database_error.png");
    press(box, "Return");
    ASSERT_TRUE(program->waitExit(kLongestStartMs));
    EXPECT_EQ(exitCode(program->status()), 1);
}

TEST_F(ProgramTest, OnlyARealPrivateDataFolderBesideTheProgramIsUsed) {
    std::string folder = dir.file("portable");
    std::filesystem::create_directories(folder);
    std::string program = folder + "/kivo";
    std::filesystem::copy_file(KIVO_PROGRAM, program);
    chmod(program.c_str(), 0755);
    std::string elsewhere = dir.file("elsewhere");
    std::filesystem::create_directories(elsewhere);

    struct {
        const char* what;
        std::function<void(const std::string& data)> make;
        bool used;
    } cases[] = {
        {"a private folder", [](const std::string& d) { mkdir(d.c_str(), 0700); }, true},
        {"a link", [&](const std::string& d) { symlink(elsewhere.c_str(), d.c_str()); }, false},
        {"a folder the group may write",
         [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             chmod(d.c_str(), 0770);
         },
         false},
    };
    for (const auto& c : cases) {
        std::string data = folder + "/data";
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(dir.file("data"));
        c.make(data);
        auto copy = start({}, program);
        ASSERT_TRUE(showsWindow(*copy)) << c.what;
        EXPECT_EQ(std::filesystem::exists(data + "/kivo.sqlite"), c.used) << c.what;
        EXPECT_EQ(std::filesystem::exists(database()), !c.used) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what;
        if (c.used) {
            EXPECT_EQ(modeOf(data), 0700);
        }
        EXPECT_EQ(stop(*copy), 0) << c.what;
    }
}

// A new user's first start: the PIN, then the mailbox form; the user types their address and password,
// opens "Server settings", puts in the servers of the mail fixture and presses Enter. The mailbox is
// stored once Dovecot and Postfix took the sign-in.
TEST_F(ProgramTest, ANewUserAddsTheirMailboxInTheForm) {
    test::TestCa::get().trust();  // the program inherits it
    const test::MailPeers& peers = test::MailPeers::shared();
    const test::MailUser& user = test::MailPeers::carol();
    auto program = start();
    const std::string window = newWindow({}, program.get());
    ASSERT_NE(window, "");
    press(window, "2 4 6 8 Return 2 4 6 8 Return");
    ASSERT_TRUE(waitUntil(kLongestStartMs,
                          [&] { return sql("SELECT count(*) FROM meta WHERE k='pin_hash'") == "1\n"; }));
    // The form opened with the address field focused.
    auto type = [&](const std::string& text) {
        EXPECT_EQ(
            runProgram({"xdotool", "windowfocus", "--sync", window, "type", "--delay", "40", text}, 20000)
                .exitCode,
            0);
    };
    type(user.address);
    press(window, "Tab");
    type(user.password);
    // "Server settings", below the colours: where the form sits in the window's client area.
    const Geometry g = geometry(window);
    const int formX = g.x + (g.width - std::min(g.width - 40, 560)) / 2;
    const int formY = g.y + (g.height - std::min(g.height - 30, 636)) / 2;
    EXPECT_EQ(runProgram({"xdotool", "mousemove", std::to_string(formX + 60),
                          std::to_string(formY + 278 + 169), "click", "1"},
                         10000)
                  .exitCode,
              0);
    // From the password: the signature, then the server fields in order.
    press(window, "Tab Tab");
    for (const std::string& field :
         {peers.imaps().host, std::to_string(peers.imaps().port), peers.submissions().host,
          std::to_string(peers.submissions().port), user.name}) {
        press(window, "ctrl+a");
        type(field);
        press(window, "Tab");
    }
    screenshot("program_test_mailbox_form.png");
    press(window, "Return");
    EXPECT_TRUE(waitUntil(kLongestStartMs, [&] {
        return sql("SELECT email FROM accounts") == user.address + "\n";
    })) << sql("SELECT email, imap_host, imap_port, smtp_host, smtp_port, username FROM accounts");
    screenshot("program_test_mailbox_added.png");
    EXPECT_EQ(sql("SELECT imap_port, smtp_port, username FROM accounts"),
              std::to_string(peers.imaps().port) + "|" + std::to_string(peers.submissions().port) + "|" +
                  user.name + "\n");
    EXPECT_EQ(stop(*program), 0);
}

}  // namespace
}  // namespace kivo::test
