// Sealed secrets: what a sealed value looks like, that only this user's key opens it, and that the
// store's file never holds a password in the clear.

#include "core/seal.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "core/activity_log.h"

#include "tests/store/store_fixture.h"
#include "tests/support/error_text.h"
#include "tests/support/read_file.h"

namespace kivo::test {
namespace {

const std::string kUnsealText =
    "Couldn't decrypt the saved password (was the database copied from another user or computer?)";

std::string unsealError(const std::string& bytes) {
    return errorText([&] { unsealSecret(bytes); });
}

class SealTest : public StoreTest {
protected:
    // Plays another user (or the same file on another computer): another configuration folder.
    void becomeUser(const std::string& name) { setenv("XDG_CONFIG_HOME", dir.file(name).c_str(), 1); }
};

TEST_F(SealTest, SealedValuesOpenOnlyWithThisUsersKey) {
    for (const std::string& secret :
         {std::string(), std::string("hunter2"), std::string("a\0b\xff", 4), std::string(100000, 'p')}) {
        std::string sealed = sealSecret(secret);
        EXPECT_EQ(sealed.substr(0, 4), "KVS1");
        EXPECT_EQ(sealed.size(), 4 + 12 + secret.size() + 16);
        EXPECT_NE(sealSecret(secret), sealed);  // a fresh nonce every time
        EXPECT_EQ(unsealSecret(sealed), secret);
    }
    EXPECT_EQ(unsealSecret(""), "");

    std::string sealed = sealSecret("hunter2");
    std::string tampered = sealed;
    tampered[20] ^= 1;
    EXPECT_EQ(unsealError(tampered), kUnsealText);
    EXPECT_EQ(unsealError("not sealed at all, just text"), kUnsealText);
    EXPECT_EQ(unsealError(sealed.substr(0, 20)), kUnsealText);
    becomeUser("other");
    EXPECT_EQ(unsealError(sealed), kUnsealText);
}

TEST_F(SealTest, TheKeyFileIsPrivate) {
    sealSecret("x");
    struct stat folder {
    }, key{};
    ASSERT_EQ(stat(dir.file("config/kivo").c_str(), &folder), 0);
    ASSERT_EQ(stat(dir.file("config/kivo/seal.key").c_str(), &key), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(key.st_size, 32);
}

bool logSays(const std::string& words) {
    for (const LogEvent& e : recentEvents())
        if (e.msg.find(words) != std::string::npos) return true;
    return false;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A key file or folder that other users could read is made private again, and the log says so.
TEST_F(SealTest, AKeyReadableByOthersIsMadePrivateAgain) {
    std::string sealed = sealSecret("hunter2");
    const std::string folder = dir.file("config/kivo"), key = folder + "/seal.key";
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(key.c_str(), 0644), 0);
    EXPECT_EQ(unsealSecret(sealed), "hunter2");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(key), 0600u);
    EXPECT_TRUE(logSays("folder " + folder + " could be read by other users"));
    EXPECT_TRUE(logSays("file " + key + " could be read by other users"));
}

// A key file that is not this user's own regular file is never used, nor replaced.
TEST_F(SealTest, AKeyFileThatIsNotOursIsRefused) {
    const std::string key = dir.file("config/kivo/seal.key");
    std::string sealed = sealSecret("hunter2");
    const std::string kSealText = "Couldn't encrypt the password (DPAPI)";

    ASSERT_EQ(rename(key.c_str(), (key + ".real").c_str()), 0);
    ASSERT_EQ(symlink((key + ".real").c_str(), key.c_str()), 0);  // a link, even to the real key
    EXPECT_EQ(unsealError(sealed), kUnsealText);
    EXPECT_EQ(errorText([] { sealSecret("x"); }), kSealText);
    EXPECT_EQ(modeOf(key) & 0777, 0777u);  // still the link

    if (geteuid() != 0) GTEST_SKIP() << "handing the key to another user needs root";
    ASSERT_EQ(unlink(key.c_str()), 0);
    ASSERT_EQ(rename((key + ".real").c_str(), key.c_str()), 0);
    ASSERT_EQ(chown(key.c_str(), 4242, 4242), 0);
    EXPECT_EQ(unsealError(sealed), kUnsealText);
    EXPECT_EQ(errorText([] { sealSecret("x"); }), kSealText);
    ASSERT_EQ(chown(key.c_str(), 0, 0), 0);
    EXPECT_EQ(unsealSecret(sealed), "hunter2");
}

// Runs `body` in a child process that sees an empty machine id (a private mount namespace with an empty
// file over both places it is read from); the child's exit code comes back, or -1 when such a namespace
// cannot be made here.
int withoutMachineId(TempDir& dir, const std::function<int()>& body) {
    const std::string empty = dir.write("empty-machine-id", "");
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(100);
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
            if (access(path, F_OK) == 0 && mount(empty.c_str(), path, nullptr, MS_BIND, nullptr) != 0)
                _exit(100);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 99;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// Without a machine id sealing still works, bound to the key file alone, and the log says so; what was
// sealed then still opens once the machine id is back, while values sealed under the machine id never
// open without it.
TEST_F(SealTest, WithoutAMachineIdTheKeyFileAloneSeals) {
    std::string boundToMachine = sealSecret("machine-bound");
    const std::string blobFile = dir.file("sealed-without-id");
    int code = withoutMachineId(dir, [&] {
        try {
            std::string sealed = sealSecret("hunter2");
            if (unsealSecret(sealed) != "hunter2") return 1;
            if (!logSays("no machine id")) return 2;
            if (errorText([&] { unsealSecret(boundToMachine); }) != kUnsealText) return 3;
            dir.write("sealed-without-id", sealed);
            return 0;
        } catch (...) {
            return 4;
        }
    });
    if (code == -1) GTEST_SKIP() << "no private mount namespace here";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(unsealSecret(readFile(blobFile)), "hunter2");
    EXPECT_EQ(unsealSecret(boundToMachine), "machine-bound");
}

TEST_F(SealTest, PasswordsNeverReachTheFileInTheClear) {
    const std::string marker = "Marker-7f3a9c-password";
    Account a;
    a.label = "Work";
    a.password = marker;
    int64_t id = store->saveAccount(a);
    store->setPassword(id, marker + "-renewed");
    store->setSetting("link.key", "unrelated");
    for (const std::string& file : {path, path + "-wal"}) {
        std::string bytes = readFile(file);
        EXPECT_FALSE(bytes.empty()) << file;
        EXPECT_EQ(bytes.find("Marker-7f3a9c"), std::string::npos) << file;
    }
    EXPECT_EQ(store->account(id)->password, marker + "-renewed");
}

TEST_F(SealTest, ACopiedDatabaseKeepsItsPasswordsSealed) {
    Account a;
    a.label = "Work";
    a.password = "hunter2";
    int64_t id = store->saveAccount(a);
    std::string blob = raw().value("SELECT hex(password_enc) FROM accounts");

    becomeUser("elsewhere");
    auto copied = store->account(id);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->label, "Work");
    EXPECT_EQ(copied->password, "");
    EXPECT_TRUE(copied->passwordUnavailable);
    copied->label = "Renamed";
    store->saveAccount(*copied);  // no new password typed: the stored one stays
    EXPECT_EQ(raw().value("SELECT hex(password_enc) FROM accounts"), blob);
    EXPECT_EQ(store->accounts().at(0).label, "Renamed");

    becomeUser("config");
    EXPECT_EQ(store->account(id)->password, "hunter2");
    EXPECT_FALSE(store->account(id)->passwordUnavailable);

    // A password typed anew replaces what could not be read.
    becomeUser("elsewhere");
    copied->password = "typed-again";
    store->saveAccount(*copied);
    EXPECT_EQ(store->account(id)->password, "typed-again");
}

}  // namespace
}  // namespace kivo::test
