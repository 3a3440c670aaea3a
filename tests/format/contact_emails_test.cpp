/*
 * Checks how a contact's two address fields become one list: the main address leads, the others
 * are split at commas and semicolons, and entries without an address are dropped.
 */
#include "format/contact_emails.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

using Emails = std::vector<std::string>;

TEST(ContactEmails, PrimaryFirstTrimmedAndOnce) {
    auto of = [](std::string email, std::string other) {
        Contact c;
        c.email = std::move(email);
        c.otherEmails = std::move(other);
        return contactEmails(c);
    };
    EXPECT_EQ(of("<ann@x.org>", ""), (Emails{"ann@x.org"}));
    EXPECT_EQ(of("\"ann@x.org\"", ""), (Emails{"ann@x.org"}));
    EXPECT_EQ(of("Ann <ann@x.org>", ""), (Emails{"Ann <ann@x.org"}));  // only the ends are trimmed
    EXPECT_EQ(of("Ann@X.org", "b@x.org; ANN@x.org,,nobody , c@x.org"),
              (Emails{"Ann@X.org", "b@x.org", "c@x.org"}));
    EXPECT_EQ(of("not an address", "b@x.org;c@x.org"), (Emails{"b@x.org", "c@x.org"}));
    EXPECT_EQ(of("", ""), Emails{});
    EXPECT_EQ(of(" \t", "\r\n;,"), Emails{});
}

}  // namespace
}  // namespace kivo
