// Locking while a mailbox's work waits on a server that says nothing: the PIN screen never waits for a
// network call, and the stopped lanes and watchers end on their own threads within moments.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/pin/pin_lock.h"
#include "sync/account_lanes.h"
#include "tests/app/mail_view_fixture.h"
#include "tests/servers/scripted_peer.h"
#include "tests/support/wait_until.h"

namespace kivo {
namespace {

using test::folder;

class AppLock : public test::MailViewTest {};

TEST_F(AppLock, ThePinScreenShowsAtOnceWithAJobStuckOnASilentServer) {
    // The server takes the connections and never says a word: a job waits 30 seconds for its greeting.
    test::ScriptedPeer silent({test::peer::pause(60000)});
    const int64_t id = addMailbox("Work", "me@example.test");
    Account account = *store().account(id);
    account.imapPort = silent.port();
    store().saveAccount(account);
    addFolders(id, {folder("INBOX")});
    PinLock(store()).setPin("2468");
    App& a = unlocked();
    ASSERT_FALSE(a.locked);
    // The main lane's synchronisation of the inbox waits for the greeting. This job on the opening lane
    // does not listen for a stop at all: it ends only when the test lets it (or after 20 seconds).
    std::atomic<bool> started{false}, release{false}, ended{false};
    a.laneFor(id).postOpen(
        [&](Session&) {
            started = true;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!release && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ended = true;
        },
        {});
    ASSERT_TRUE(test::waitUntil(10000, [&] { return started.load(); }));
    ASSERT_TRUE(silent.waitAccepted(10000));

    // The calendar's first run, which the unlock started, ends first: only the mail lanes are stuck here.
    a.stopCalSync();

    // The lock hands the lanes over instead of waiting for them: it returns with that job still running.
    a.lock();
    EXPECT_FALSE(ended.load()) << "the lock waited for a running job";
    release = true;
    EXPECT_TRUE(a.locked);
    EXPECT_TRUE(a.lanes.empty());
    EXPECT_TRUE(a.watchers.empty());
    paint();
    EXPECT_TRUE(a.pinField.placed);

    // The stuck call was cut short: the lanes and the watcher are gone long before its time-out.
    EXPECT_TRUE(test::waitUntil(5000, [&] { return a.retired.running() == 0; }));
    settle();
    EXPECT_TRUE(a.toastText.empty()) << "a job cut short by the lock is not an error";
}

}  // namespace
}  // namespace kivo
