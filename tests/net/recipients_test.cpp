/*
 * Checks how typed text becomes a list of names and addresses, and which addresses are refused
 * with which message.
 */
#include "net/recipients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "tests/support/error_text.h"

namespace kivo {
namespace {

std::string failure(const std::string& text) {
    return test::errorText([&] { parseRecipients(text); });
}

TEST(ParseRecipients, ReadsTypedLists) {
    auto list =
        parseRecipients("Ann Lee <ann@example.test>; bob@example.test, \"Lee, Carol\" <carol@example.test>");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Ann Lee");
    EXPECT_EQ(list[0].email, "ann@example.test");
    EXPECT_EQ(list[1].email, "bob@example.test");
    EXPECT_EQ(list[2].name, "Lee, Carol");  // the comma in quotes splits the text but not the list
    EXPECT_EQ(list[2].email, "carol@example.test");
    EXPECT_TRUE(parseRecipients("").empty());
    // Separators and blanks alone are an empty list, not an error.
    EXPECT_TRUE(parseRecipients(" ;, \t").empty());
}

TEST(ParseRecipients, RefusesWhatIsNoAddress) {
    // A bare word without "@" makes the message quote the whole text; otherwise it names just the
    // address.
    EXPECT_EQ(failure("ann@example.test; bob"), "Invalid address in: ann@example.test; bob");
    EXPECT_EQ(failure("Bob <bob>"), "Invalid address: bob");
    EXPECT_EQ(failure("bob@"), "Invalid address: bob@");
    EXPECT_EQ(failure("@example.test"), "Invalid address: @example.test");
    EXPECT_EQ(failure("Ann <ann@exa mple.test>"), "Invalid address: ann@exa mple.test");
}

TEST(CheckAddress, RefusesBytesThatEndCommandsOrHeaders) {
    EXPECT_NO_THROW(checkAddress("ann@example.test"));
    // Only forbidden bytes matter here, so empty text passes; the shape of an address is
    // parseRecipients' concern.
    EXPECT_NO_THROW(checkAddress(""));
    // The last entry needs its length of 4, or the string would end at the NUL byte and be a plain
    // "a".
    for (std::string bad : std::vector<std::string>{"a@x\r", "a@x\nRCPT TO:<e@x>", "a@x>", "a<@x", "a @x",
                                                    "a\t@x", std::string("a\0@x", 4)}) {
        try {
            checkAddress(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), ("Invalid address: " + bad).c_str());
        }
    }
}

}  // namespace
}  // namespace kivo
