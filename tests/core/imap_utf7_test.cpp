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

TEST(ImapUtf7, DecodingPassesWhatItCannotReadThrough) {
    struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"&AGE", "&AGE"},  // no closing "-"
        {"Trash&", "Trash&"},
        {"&AP w-", "\xC3\xBC"},                  // bytes outside the alphabet are skipped
        {"&AP/=w-", "\xC3\xBC"},                 // base64's own "/" and "=" among them
        {"&2D0-", "\xED\xA0\xBD"},               // a lone high surrogate keeps its three-byte form
        {"&AA-x", "x"},                          // fewer than two bytes add nothing
        {"Entw\xC3\xBCrfe", "Entw\xC3\xBCrfe"},  // raw UTF-8 from a lax server is shown as it is
        {"&-&-", "&&"},
        {"a&AGEA-b",
         "aa"
         "b"},  // a last odd byte is dropped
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
