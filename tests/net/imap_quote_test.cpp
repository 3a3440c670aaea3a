/*
 * Checks the text that goes into IMAP commands: string arguments on one side, UID sets on the
 * other. The set tests cover both directions, from a list of UIDs to its shortest text and from
 * such a text back to the UIDs.
 */
#include "net/imap_quote.h"

#include <gtest/gtest.h>

#include "net/imap_seqset.h"

namespace kivo {
namespace {

TEST(ImapQuote, QuotesOrSendsAsLiteral) {
    // Plain ASCII is quoted, with a backslash before each quote and backslash. Non-ASCII bytes,
    // line breaks and NUL force a literal, whose text stays unchanged. The NUL row gives its
    // length, as the string would otherwise end at "nul".
    struct Case {
        std::string text, sent;
        bool literal;
    } cases[] = {
        {"", "\"\"", false},
        {"INBOX", "\"INBOX\"", false},
        {"Sent Items", "\"Sent Items\"", false},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", false},
        {"Entw&APw-rfe", "\"Entw&APw-rfe\"", false},
        {"p\xC3\xA4ss", "p\xC3\xA4ss", true},
        {"line\r\nbreak", "line\r\nbreak", true},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8), true},
    };
    for (const auto& c : cases) {
        ImapArg arg = imapString(c.text);
        EXPECT_EQ(arg.text, c.sent) << c.text;
        EXPECT_EQ(arg.literal, c.literal) << c.text;
    }
}

TEST(ImapSeqset, WritesRunsOfUids) {
    struct Case {
        std::vector<uint64_t> uids;
        std::string set;
    } cases[] = {
        {{}, ""},
        {{7}, "7"},
        {{7, 8}, "7:8"},
        {{9, 3, 5, 4, 10, 1, 9}, "1,3:5,9:10"},
        {{7, 5, 6, 6}, "5:7"},
        {{18446744073709551615u, 1}, "1,18446744073709551615"},
    };
    for (auto& c : cases) {
        // The call sorts the vector it is given, so it gets a copy. Duplicates merge: 7,5,6,6 is
        // written as 5:7.
        std::vector<uint64_t> uids = c.uids;
        EXPECT_EQ(uidSet(uids), c.set);
        EXPECT_TRUE(std::is_sorted(uids.begin(), uids.end()));
    }
}

TEST(ImapSeqset, ListsTheUidsOfASetInTheOrderWritten) {
    struct Case {
        std::string set;
        // Bounds the UIDs listed, not the ranges: "3:5,9" holds four, so it passes with 5 and is
        // refused with 3.
        size_t most;
        std::vector<uint64_t> uids;  // empty: refused
    } cases[] = {
        {"7", 5, {7}},
        {"3:5,9", 5, {3, 4, 5, 9}},
        {"9,5:3", 5, {9, 5, 4, 3}},
        {"1:4294967295", 5, {}},  // past `most`, and nothing is written out for it
        {"3:5,9", 3, {}},
        {"3:*", 5, {}},
        {"0", 5, {}},
        {"3,,4", 5, {}},
        {"x", 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        std::vector<uint64_t> out;
        EXPECT_EQ(listUids(c.set, c.most, out), !c.uids.empty());
        if (!c.uids.empty()) {
            EXPECT_EQ(out, c.uids);
        }
    }
}

}  // namespace
}  // namespace kivo
