// The real program under Xvfb, started as a user would start it (with its own data, runtime and
// configuration folders), answered with xdotool and photographed: one copy per user, the private data
// folder, the database error, the portable folder, a copy and an installation with or without their
// fonts, and the PIN reset against the Kivo server double.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pin/pin_lock.h"
#include "core/text.h"
#include "net/server_link.h"
#include "store/store.h"
#include "tests/peers/mail_peers.h"
#include "tests/servers/kivo_server.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tests/support/wait_until.h"

namespace kivo {
namespace {

using test::ChildProcess;
using test::runProgram;
using test::waitUntil;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

int modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A bound on how long a start, a stop or an answer may take on a loaded machine (each takes well under a
// second on an idle one).
constexpr int kLongestStartMs = 60000;

int exitCode(int status) {
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One user's desktop session: their folders, the program, and what is on the screen.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() {
        setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        std::filesystem::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    // What the program wrote, for a test that failed.
    void TearDown() override {
        if (HasFailure()) std::printf("kivo.log:\n%s\n", test::readFile(dir.file("kivo.log")).c_str());
    }

    std::unique_ptr<ChildProcess> start(std::vector<std::string> args = {},
                                        std::string program = KIVO_PROGRAM) {
        args.insert(args.begin(), program);
        return std::make_unique<ChildProcess>(args, dir.file("kivo.log"));
    }

    // The windows titled "Kivo" (the main window and the message boxes), optionally only the shown ones.
    std::vector<std::string> windows(bool shownOnly = true) {
        std::vector<std::string> args{"xdotool", "search"};
        if (shownOnly) args.push_back("--onlyvisible");
        args.insert(args.end(), {"--name", "^Kivo$"});
        return lines(runProgram(args, 10000).output);
    }
    // Asks the program to end as the session's end would, and waits until the X server has taken its
    // windows away too (it does so a moment after the process has gone); returns its exit code.
    int stop(ChildProcess& program) {
        int code = exitCode(program.stop(kLongestStartMs));
        EXPECT_TRUE(waitUntil(
            kLongestStartMs, [&] { return windows().empty(); }, 50))
            << "its window stayed";
        return code;
    }
    bool shown(const std::string& window) {
        std::vector<std::string> now = windows();
        return std::find(now.begin(), now.end(), window) != now.end();
    }
    // Waits for a shown "Kivo" window that is not among `known`, while `program` (when given) runs;
    // empty when none came.
    std::string newWindow(const std::vector<std::string>& known = {}, ChildProcess* program = nullptr) {
        std::string found;
        waitUntil(
            kLongestStartMs,
            [&] {
                for (const std::string& w : windows())
                    if (std::find(known.begin(), known.end(), w) == known.end()) found = w;
                return !found.empty() || (program && !program->running());
            },
            100);
        return found;
    }
    // The program shows its window; or why not.
    ::testing::AssertionResult showsWindow(ChildProcess& program) {
        if (!newWindow({}, &program).empty()) return ::testing::AssertionSuccess();
        if (!program.running())
            return ::testing::AssertionFailure() << "it ended, status " << program.status();
        return ::testing::AssertionFailure() << "no window after " << kLongestStartMs << " ms";
    }
    // Presses the keys (names separated by spaces) in the window, in turn.
    void press(const std::string& window, const std::string& keys) {
        std::vector<std::string> args{"xdotool", "windowfocus", "--sync", window, "key", "--delay", "50"};
        for (const std::string& k : lines(replaceAll(keys, " ", "\n"))) args.push_back(k);
        EXPECT_EQ(runProgram(args, 10000).exitCode, 0);
    }
    // The window's place and size on the screen (there is no window manager to frame it).
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry geometry(const std::string& window) {
        std::string shell = runProgram({"xdotool", "getwindowgeometry", "--shell", window}, 10000).output;
        auto value = [&](const std::string& name) {
            size_t at = shell.find(name + "=");
            return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + name.size() + 1);
        };
        return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    }
    // The PIN card's caption ("CHOOSE A PIN FOR THIS PC", under the logo and the name) is painted: its
    // band has one colour while the window is blank, dozens once text is drawn in it.
    bool paintsText(const std::string& window) {
        return waitUntil(
            kLongestStartMs,
            [&] {
                const Geometry g = geometry(window);
                const int cardX = (g.width - 400) / 2, cardY = (g.height - 372) / 2 - 20;
                const std::string band =
                    "300x20+" + std::to_string(cardX + 50) + "+" + std::to_string(cardY + 154);
                test::ProgramResult colours =
                    runProgram({"import", "-window", window, "-crop", band, "-format", "%k", "info:"}, 20000);
                return colours.exitCode == 0 && std::atoi(colours.output.c_str()) >= 8;
            },
            200);
    }
    void screenshot(const std::string& name) {
        std::string path = (std::filesystem::current_path() / name).string();
        EXPECT_EQ(runProgram({"import", "-window", "root", path}, 20000).exitCode, 0);
        std::printf("screenshot: %s\n", path.c_str());
    }
    std::string sql(const std::string& query) {
        test::ProgramResult r = runProgram({"sqlite3", database(), query}, 10000);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    }
    std::string database() const { return dir.file("data/Kivo/kivo.sqlite"); }

    test::TempDir dir;
    std::string runtime = dir.file("run");
};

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

// A PC whose user forgot the PIN: locked out, with a mailbox of its own (mail and a saved password), one
// whose saved password cannot be opened here, a mailbox on the linked Kivo server, and sync cursors.
class ResetTest : public ProgramTest {
protected:
    ResetTest() { test::TestCa::get().trust(); }

    void makeFixture(bool linked) {
        std::filesystem::create_directories(dir.file("data/Kivo"));
        Store store(database());
        Account own;
        own.label = own.email = own.username = "ann@example.org";
        own.imapHost = own.smtpHost = "mail.example.org";
        own.password = "own secret";
        ownId = store.saveAccount(own);
        MsgHead head;
        head.uid = 7;
        head.subject = "Kept";
        store.saveHeads(ownId, "INBOX", {head});
        Account foreign = own;
        foreign.id = 0;
        foreign.email = "bob@example.org";
        foreign.password = "copied";
        foreignId = store.saveAccount(foreign);
        Account onServer = own;
        onServer.id = 0;
        onServer.email = "team@example.org";
        onServer.kind = "server";
        onServer.remoteId = 12;
        store.saveAccount(onServer);
        key = server.issueKey("this PC");
        saveServerLink(store, ServerLink{server.url(), linked ? key : ""});
        store.setSetting("book.since", "41");
        store.setSetting("notes.since", "42");
        store.setSetting("cal.since", "43");
        PinLock(store).setPin("2468");
        store.setSetting("pin_failures", "5");
    }

    // Answers the question with the keys, then the closing notice with Return (when one comes).
    int runReset(const std::string& answer, const std::string& shot) {
        std::vector<std::string> before = windows();
        auto reset = start({"--reset-pin"});
        std::string question = newWindow(before, reset.get());
        EXPECT_NE(question, "");
        screenshot(shot);
        press(question, answer);
        EXPECT_TRUE(waitUntil(
            kLongestStartMs, [&] { return !shown(question); }, 50))
            << "the question stayed";
        if (answer != "Escape") {
            std::string notice = newWindow(before, reset.get());
            EXPECT_NE(notice, "");
            if (!notice.empty()) press(notice, "Return");
        }
        EXPECT_TRUE(reset->waitExit(kLongestStartMs));
        return exitCode(reset->status());
    }

    test::KivoServer server;
    std::string key;
    int64_t ownId = 0;
    int64_t foreignId = 0;
};

TEST_F(ResetTest, ResetOnALinkedPcUnlinksAndForgetsTheSecrets) {
    makeFixture(true);
    sql("UPDATE accounts SET password_enc=X'4b56533100' WHERE id=" + std::to_string(foreignId));
    EXPECT_EQ(runReset("alt+o", "program_test_reset_question.png"), 0);

    EXPECT_EQ(server.calls("device_unlink").size(), 1u);
    EXPECT_FALSE(server.knowsKey(key));
    EXPECT_EQ(sql("SELECT kind, count(*) FROM accounts GROUP BY kind"), "local|2\n");
    EXPECT_EQ(sql("SELECT count(*) FROM msgs WHERE account_id=" + std::to_string(ownId)), "1\n");
    EXPECT_EQ(sql("SELECT k, v FROM meta WHERE k IN ('link.url', 'link.key', 'book.since', 'notes.since', "
                  "'cal.since', 'pin_hash', 'pin_salt', 'pin_failures', 'pin_last_use') ORDER BY k"),
              "book.since|0\ncal.since|0\nlink.key|\nlink.url|" + server.url() +
                  "\nnotes.since|0\npin_failures|0\npin_hash|\npin_last_use|0\npin_salt|\n");
    Store store(database());
    for (const Account& a : store.accounts()) {
        EXPECT_EQ(a.password, "") << a.email;
        EXPECT_FALSE(a.passwordUnavailable) << a.email;
    }
    EXPECT_FALSE(loadServerLink(store));
}

TEST_F(ResetTest, ResetOnAnUnlinkedPcStaysOffTheNetwork) {
    makeFixture(false);
    EXPECT_EQ(runReset("alt+o", "program_test_reset_unlinked.png"), 0);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(sql("SELECT count(*) FROM accounts WHERE kind='server'"), "0\n");
    EXPECT_EQ(sql("SELECT v FROM meta WHERE k='pin_hash'"), "\n");
}

TEST_F(ResetTest, ACancelledResetChangesNothingEvenBesideARunningCopy) {
    makeFixture(true);
    auto running = start();
    ASSERT_TRUE(showsWindow(*running));
    const std::string query =
        "SELECT * FROM meta ORDER BY k; SELECT id, kind, hex(password_enc) FROM accounts";
    const std::string before = sql(query);
    EXPECT_EQ(runReset("Escape", "program_test_reset_beside_running.png"), 0);
    EXPECT_EQ(sql(query), before);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(stop(*running), 0);
}

}  // namespace
}  // namespace kivo
