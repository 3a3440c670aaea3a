#include "core/imap_utf7.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(ImapUtf7, BothWays) {
    struct {
        const char* utf8;
        const char* utf7;
    } cases[] = {
        {"Entw\xC3\xBCrfe", "Entw&APw-rfe"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "&ZeVnLIqe-"},
        {"\xF0\x9F\x98\x80", "&2D3eAA-"},
        {"A&B", "A&-B"},
        {"INBOX", "INBOX"},
        {"Sent Items", "Sent Items"},
        {"", ""},
        {"~peter/mail/\xE5\x8F\xB0\xE5\x8C\x97/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeImapUtf7(c.utf8), c.utf7) << c.utf8;
        EXPECT_EQ(decodeImapUtf7(c.utf7), c.utf8) << c.utf7;
    }
}

// Only what a server may write decodes; any other name is shown as it came, whole, so that it never
// passes for another folder (an encoded "INBOX" beside the real one) or for no name at all.
TEST(ImapUtf7, DecodingIsStrictAndShowsAMalformedNameAsItCame) {
    struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"&AOQ-&-", "\xC3\xA4&"},                  // a run, then "&" as "&-"
        {"&-&-", "&&"},                            // "&-" is the only empty run
        {"&AOQAYQ-", "&AOQAYQ-"},                  // "a" inside a run: printable ASCII stands for itself
        {"&AGE-", "&AGE-"},                        // "a" alone
        {"&AEkATgBCAE8AWA-", "&AEkATgBCAE8AWA-"},  // an encoded "INBOX"
        {"INB&AE8-X", "INB&AE8-X"},
        {"&&-", "&&-"},            // "&" is no base64
        {"&AP w-", "&AP w-"},      // nor is a space
        {"&AP/=w-", "&AP/=w-"},    // nor base64's own "/" and "="
        {"&APx-", "&APx-"},        // bits left over that are not zero
        {"&APwA-", "&APwA-"},      // a character more than the units need
        {"&AA-x", "&AA-x"},        // less than one unit
        {"a&AGEA-b", "a&AGEA-b"},  // an odd byte
        {"&2D0-", "&2D0-"},        // a high surrogate alone
        {"&2D0A5A-", "&2D0A5A-"},  // a high surrogate before no low one
        {"&2D3YPQ-", "&2D3YPQ-"},  // two high surrogates
        {"&3gA-", "&3gA-"},        // a low surrogate alone
        {"&AGE", "&AGE"},          // no closing "-"
        {"Trash&", "Trash&"},
        {"Entw&APw-rfe &AGE", "Entw&APw-rfe &AGE"},  // the whole name, not only its bad part
        {"Entw\xC3\xBCrfe", "Entw\xC3\xBCrfe"},      // raw UTF-8 from a lax server is shown as it is
    };
    for (const auto& c : cases) EXPECT_EQ(decodeImapUtf7(c.in), c.out) << c.in;
}

TEST(ImapUtf7, EncodingReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(encodeImapUtf7("a\xFF"
                             "b"),
              "a&,,0-b");
    EXPECT_EQ(encodeImapUtf7("a\xC3"), "a&,,0-");  // cut short at the end
    EXPECT_EQ(encodeImapUtf7("\x7F"), "&AH8-");
    EXPECT_EQ(encodeImapUtf7("a\tb"), "a&AAk-b");
}

// A shown name never holds a control character, however the server wrote it: each stands as U+FFFD.
TEST(ImapUtf7, DecodedNamesHoldNoControlCharacters) {
    const std::string kReplacement = "\xEF\xBF\xBD";
    struct {
        std::string_view in;
        std::string out;
    } cases[] = {
        {"Work&AAA-Old", "Work" + kReplacement + "Old"},                             // NUL
        {"a&AAk-b", "a" + kReplacement + "b"},                                       // TAB
        {"x&AA0ACg-y", "x" + kReplacement + kReplacement + "y"},                     // CR LF
        {"&AH8-", kReplacement},                                                     // DEL
        {"&AIUAnw-", kReplacement + kReplacement},                                   // C1 controls
        {std::string_view("a\0b\x1b", 4), "a" + kReplacement + "b" + kReplacement},  // sent as bytes
        {"Trash&\r", "Trash&" + kReplacement},
        {"&AKA-", "\xC2\xA0"},  // no-break space is no control
    };
    for (const auto& c : cases) EXPECT_EQ(decodeImapUtf7(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kivo
