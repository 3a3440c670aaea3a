/*
 * Checks address lists in both directions: header or typed text is cut into names and addresses,
 * and one address is written back as text. The parser has a strict form, which drops entries that
 * are no address, and a form for senders, which also takes a bare local name. Both are run on the
 * same texts in one test to show where they differ.
 */
#include "format/address_list.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

using List = std::vector<Address>;

TEST(AddressList, Parse) {
    struct {
        std::string_view text;
        List expected;
    } cases[] = {
        {"", {}},
        {"  \r\n ", {}},
        {"Ann Lee <ann@example.com>", {{"Ann Lee", "ann@example.com"}}},
        {"<ann@example.com>", {{"", "ann@example.com"}}},
        {"\"Lee, Ann\" <ann@example.com>, bob@example.com",
         {{"Lee, Ann", "ann@example.com"}, {"", "bob@example.com"}}},
        {"Ann <ann,x@example.com>", {{"Ann", "ann,x@example.com"}}},
        {"\"Ann \\\"the boss\\\" Lee\" <ann@example.com>", {{"Ann \"the boss\" Lee", "ann@example.com"}}},
        {"a@x.org, b@x.org", {{"", "a@x.org"}, {"", "b@x.org"}}},
        {"a@x.org; b@x.org", {{"", "a@x.org"}, {"", "b@x.org"}}},
        {"a@x.org,, ;b@x.org", {{"", "a@x.org"}, {"", "b@x.org"}}},
        {"ann@example.com (Ann Lee)", {{"Ann Lee", "ann@example.com"}}},
        {"Ann Lee ann@example.com", {}},
        {"just words, more", {}},
        {"=?utf-8?Q?Z=C3=B6e?= <zoe@example.com>",
         {{"Z\xC3\xB6"
           "e",
           "zoe@example.com"}}},
        {"\"=?utf-8?Q?Z=C3=B6e?=\" <zoe@example.com>",
         {{"Z\xC3\xB6"
           "e",
           "zoe@example.com"}}},
        {"Ann <ann@example.com>,\r\n\tBob <bob@example.com>",
         {{"Ann", "ann@example.com"}, {"Bob", "bob@example.com"}}},
        {"A <x> B <b@example.com>", {{"A <x> B", "b@example.com"}}},
        {"Ann <>", {{"Ann", ""}}},
        {"'Ann' <ann@example.com>", {{"Ann", "ann@example.com"}}},
        {"Ann\\ Lee <a@x>", {{"Ann Lee", "a@x"}}},
        {"Ren\xE9 <rene@example.com>", {{"Ren\xC3\xA9", "rene@example.com"}}},
        // Groups keep every member; an empty group gives nothing.
        {"Team: a@x.org, b@x.org;", {{"", "a@x.org"}, {"", "b@x.org"}}},
        {"Team: Ann <a@x.org>, Bob <b@x.org>;", {{"Ann", "a@x.org"}, {"Bob", "b@x.org"}}},
        {"undisclosed-recipients:;", {}},
        {"\"Re: news\" <n@x.org>", {{"Re: news", "n@x.org"}}},
        // A backslash inside quotes escapes the next byte, a backslash too.
        {"\"a\\\\\" <a@b.c>, d@e.f", {{"a\\", "a@b.c"}, {"", "d@e.f"}}},
        {"\"x\\\\\\\"y\" <a@b.c>, d@e.f", {{"x\\\"y", "a@b.c"}, {"", "d@e.f"}}},
    };
    for (const auto& c : cases) {
        List got = parseAddressList(c.text);
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name) << c.text;
            EXPECT_EQ(got[i].email, c.expected[i].email) << c.text;
        }
    }
}

// A sender may be a bare local name ("From: foo", as Python's email package reads it); typed and other
// lists still drop what is no address.
TEST(AddressList, Sender) {
    // A single word is taken as a local name, but "Ann Lee" is two words and gives nothing in
    // either form. In "root (Cron Daemon)" the comment supplies the name.
    struct {
        std::string_view text;
        List sender, list;
    } cases[] = {
        {"foo", {{"", "foo"}}, {}},
        {"root (Cron Daemon)", {{"Cron Daemon", "root"}}, {}},
        {"Ann <ann@example.com>, bob",
         {{"Ann", "ann@example.com"}, {"", "bob"}},
         {{"Ann", "ann@example.com"}}},
        {"Ann Lee", {}, {}},
        {"(only a comment)", {}, {}},
        {"undisclosed-recipients:;", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseSender(c.text), c.sender) << c.text;
        EXPECT_EQ(parseAddressList(c.text), c.list) << c.text;
    }
}

// A name is trimmed first, then left out if it is empty or equals the address in any letter case.
// One with a comma, quote or square bracket is put in quotes, where each quote and backslash gets
// a backslash before it.
TEST(AddressList, AddressText) {
    struct {
        Address address;
        const char* text;
    } cases[] = {
        {{"", "a@x.org"}, "a@x.org"},
        {{"  ", "a@x.org"}, "a@x.org"},
        {{"A@X.org", "a@x.org"}, "a@x.org"},
        {{"Ann Lee", "a@x.org"}, "Ann Lee <a@x.org>"},
        {{" Ann ", "a@x.org"}, "Ann <a@x.org>"},
        {{"Lee, Ann", "a@x.org"}, "\"Lee, Ann\" <a@x.org>"},
        {{"Ann \"Boss\" \\ Lee", "a@x.org"}, "\"Ann \\\"Boss\\\" \\\\ Lee\" <a@x.org>"},
        {{"Team [x]", "a@x.org"}, "\"Team [x]\" <a@x.org>"},
    };
    for (const auto& c : cases) EXPECT_EQ(addressText(c.address), c.text) << c.text;
}

}  // namespace
}  // namespace kivo
