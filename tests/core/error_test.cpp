/*
 * Throws the error types and catches them through a base reference, checking that message, fields
 * and type survive.
 */
#include "core/error.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Errors, LinkErrorKeepsItsFieldsAndMessageWhenCaughtAsABase) {
    try {
        throw LinkError("This PC was unlinked from the server", 401, false, true);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "This PC was unlinked from the server");
        // The catch is by reference, so nothing is sliced off and the cast still reaches the
        // fields of LinkError.
        auto* link = dynamic_cast<const LinkError*>(&e);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->status, 401);
        EXPECT_FALSE(link->transient);
        EXPECT_TRUE(link->unlinked);
    }
}

TEST(Errors, EachLayerIsAnError) {
    // The throw uses the argument's own static type, so one not derived from Error would escape
    // this handler and fail the test.
    auto layerOf = [](auto thrown) {
        try {
            throw thrown;
        } catch (const Error& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(layerOf(NetError("Read timed out")), "Read timed out");
    EXPECT_EQ(layerOf(ImapError("IMAP SELECT failed: no")), "IMAP SELECT failed: no");
    EXPECT_EQ(layerOf(SmtpError("SMTP error 550: no")), "SMTP error 550: no");
}

}  // namespace
}  // namespace kivo
