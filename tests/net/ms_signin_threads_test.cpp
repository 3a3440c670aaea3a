// Renewals from many threads at once: the lane, the watcher and a send thread of one mailbox often sign
// in at the same moment.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/net/ms_signin_fixture.h"

namespace kivo {
namespace {

class SignInThreadsTest : public test::MsSignInTest {};

TEST_F(SignInThreadsTest, ThreadsAskingAtOnceCauseExactlyOneRenewal) {
    test::IdentityOptions options = identity->options();
    options.tokenDelayMs = 300;  // the first renewal is still on its way while the others ask
    identity->setOptions(options);
    const Account account = microsoftAccount("ann@example.org", 0);
    Account other = microsoftAccount("bob@example.org", 0);

    constexpr int kThreads = 8;
    std::vector<std::string> secrets(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            Account copy = account;  // each thread its own copy, as lanes and watchers have
            try {
                secrets[i] = signInSecret(*store, copy);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    }
    // A plain password passes while the renewal is under way.
    Account plain;
    plain.password = "hunter2";
    EXPECT_EQ(signInSecret(*store, plain), "hunter2");
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(identity->refreshRequests(), 1);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(errors[i], "");
        EXPECT_EQ(secrets[i], secrets[0]);
    }
    EXPECT_EQ(secrets[0],
              "xoauth2-token:" + parseOAuthBlob(storedPassword(account.id)).get("access").asString());

    // Another mailbox renews on its own.
    signInSecret(*store, other);
    EXPECT_EQ(identity->refreshRequests(), 2);
}

}  // namespace
}  // namespace kivo
