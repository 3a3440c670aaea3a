/*
 * Checks how one address field of an ENVELOPE becomes a list of addresses. A row's text is parsed
 * into a value tree, converted, and compared with the expected list, order included.
 */
#include "net/imap_envelope.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

std::vector<Address> addressesOf(const std::string& field) {
    // The parser wraps what it reads in a root list, so the field itself is item 0.
    return envelopeAddresses(parseImapValue(field).at(0));
}

TEST(ImapEnvelope, ReadsAddressFields) {
    // The literal {4} takes the four bytes "Joe " with their space, and the name still comes out
    // as "Joe".
    struct Case {
        std::string field;
        std::vector<Address> addresses;
    } cases[] = {
        {"NIL", {}},
        {"((\"Ann Lee\" NIL \"ann\" \"example.com\"))", {{"Ann Lee", "ann@example.com"}}},
        {"((NIL NIL \"bob\" \"example.com\")(\"=?UTF-8?Q?J=C3=BCrgen?=\" NIL \"j\" \"example.de\"))",
         {{"", "bob@example.com"}, {"J\xC3\xBCrgen", "j@example.de"}}},
        {"((NIL NIL \"local\" NIL))", {{"", "local"}}},
        // A group: its start marker stays (the name as e-mail), its end marker goes.
        {"((NIL NIL \"team\" NIL)(NIL NIL \"a\" \"x.org\")(NIL NIL NIL NIL))",
         {{"", "team"}, {"", "a@x.org"}}},
        {"(junk (NIL NIL \"c\" \"y.org\"))", {{"", "c@y.org"}}},
        {"(({4}\r\nJoe  NIL \"joe\" \"z.org\"))", {{"Joe", "joe@z.org"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(addressesOf(c.field), c.addresses) << c.field;
}

}  // namespace
}  // namespace kivo
