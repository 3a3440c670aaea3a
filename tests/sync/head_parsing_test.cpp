/*
 * Turns written-out FETCH lines and JSON objects into MsgHead values and checks their fields,
 * without a server or a store. A FETCH line goes through itemsOf() into a map from item name to
 * value, which parseFetchHead() reads; the UID is passed to it separately. JSON goes straight to
 * headFromJson(). Both ways are also given missing or unusable values, which must end in empty or
 * zero fields.
 */
#include "sync/head_parsing.h"

#include <gtest/gtest.h>

#include "core/date_time.h"

namespace kivo {
namespace {

// The items of one "* n FETCH (...)" line, as the IMAP client hands them over.
ImapItems itemsOf(const std::string& line) {
    ImapValue value = parseImapValue(line);
    ImapItems items;
    // Index 3 is the list in brackets, after "*", the number and FETCH. Names and values alternate
    // in it; a name left without a value at the end is dropped, and a repeated name keeps its last
    // value.
    const std::vector<ImapValue>& pairs = value.at(3).items;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) items[pairs[i].text] = pairs[i + 1];
    return items;
}

TEST(HeadParsing, FetchHead) {
    const ImapItems items = itemsOf(
        "* 1 FETCH (UID 7 FLAGS (\\seen \\FLAGGED $Junk) INTERNALDATE \"12-Mar-2024 10:20:30 +0000\" "
        "RFC822.SIZE 2048 ENVELOPE (\"Tue, 12 Mar 2024 10:20:30 +0100\" \"=?utf-8?Q?caf=C3=A9?= menu\" "
        "((\"Ann\" NIL \"ann\" \"example.com\")) NIL NIL ((NIL NIL \"bob\" \"example.org\")) NIL NIL NIL "
        "\"<m@x>\") "
        "BODYSTRUCTURE ((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)(\"application\" \"pdf\" NIL NIL NIL "
        "\"base64\" "
        "10) \"mixed\"))");
    MsgHead head = parseFetchHead(7, items);
    EXPECT_EQ(head.uid, 7u);
    EXPECT_EQ(head.subject, "caf\xC3\xA9 menu");
    EXPECT_EQ(head.from, (std::vector<Address>{{"Ann", "ann@example.com"}}));
    EXPECT_EQ(head.to, (std::vector<Address>{{"", "bob@example.org"}}));
    // The envelope's date wins over INTERNALDATE: 10:20:30 at +0100 is 09:20:30 UTC, while
    // INTERNALDATE would give 10:20:30.
    EXPECT_EQ(head.date, toUnixTime(2024, 3, 12, 9, 20, 30));
    EXPECT_EQ(head.size, 2048);
    EXPECT_TRUE(head.seen);
    EXPECT_TRUE(head.flagged);
    EXPECT_FALSE(head.answered);
    EXPECT_FALSE(head.draft);
    EXPECT_TRUE(head.attach);
    EXPECT_EQ(head.preview, "");

    // A NIL envelope date falls back to INTERNALDATE; with both unreadable the date is 0.
    MsgHead fallback = parseFetchHead(
        8,
        itemsOf("* 2 FETCH (UID 8 INTERNALDATE \"12-Mar-2024 10:20:30 -0700\" ENVELOPE (NIL NIL NIL NIL NIL "
                "NIL NIL NIL NIL NIL) FLAGS (\\Answered \\Draft))"));
    // 10:20:30 at -0700 is 17:20:30 UTC.
    EXPECT_EQ(fallback.date, toUnixTime(2024, 3, 12, 17, 20, 30));
    EXPECT_EQ(fallback.subject, "");
    EXPECT_TRUE(fallback.answered && fallback.draft && !fallback.seen);
    EXPECT_EQ(parseFetchHead(9, itemsOf("* 3 FETCH (UID 9 INTERNALDATE \"soon\" ENVELOPE (\"never\"))")).date,
              0);

    MsgHead empty = parseFetchHead(10, {});
    EXPECT_EQ(empty.uid, 10u);
    EXPECT_EQ(empty.size, 0);
    EXPECT_FALSE(empty.attach);
    EXPECT_TRUE(fetchItem({}, "ENVELOPE").isNil());
}

TEST(HeadParsing, HeadFromJson) {
    // Numbers and flags come in mixed forms, as strings, numbers and booleans, and have to read
    // alike. The missing "draft" counts as false.
    MsgHead head = headFromJson(Json::parse(
        R"({"uid":42,"subject":"Hi","from":[{"name":"Ann","email":"ann@x"}],"to":[{"email":"b@y"}],"date":1700000000,)"
        R"("size":"512","seen":"1","flagged":true,"answered":0,"attach":1,"preview":"Hello there"})"));
    EXPECT_EQ(head.uid, 42u);
    EXPECT_EQ(head.subject, "Hi");
    EXPECT_EQ(head.from, (std::vector<Address>{{"Ann", "ann@x"}}));
    EXPECT_EQ(head.to, (std::vector<Address>{{"", "b@y"}}));
    EXPECT_EQ(head.date, 1700000000);
    EXPECT_EQ(head.size, 512);
    EXPECT_TRUE(head.seen && head.flagged && head.attach);
    EXPECT_FALSE(head.answered || head.draft);
    EXPECT_EQ(head.preview, "Hello there");

    // A "from" of the wrong type gives an empty list and does not stop the parsing.
    MsgHead bare = headFromJson(Json::parse(R"({"from":"not a list"})"));
    EXPECT_TRUE(bare.from.empty());
    EXPECT_EQ(bare.uid, 0u);
    EXPECT_FALSE(bare.seen);
}

}  // namespace
}  // namespace kivo
