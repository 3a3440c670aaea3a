// Sealed secrets: what a sealed value looks like, that only this user's key opens it, and that the
// store's file never holds a password in the clear.

#include "core/seal.h"

#include <sys/stat.h>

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
