/*
 * Checks the parser that turns an IMAP response into a tree of nil, text and list values. Most
 * checks compare a printed form of the tree; the others walk it directly to test the nesting
 * bound, the limit on the number of values and the access to missing members. Malformed input
 * still gives a tree, while too many values raise an error.
 */
#include "net/imap_values.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/error_text.h"

namespace kivo {
namespace {

// NIL, "text" (escapes shown as they are), (list).
std::string dump(const ImapValue& value) {
    if (value.isNil()) return "NIL";
    if (value.isText()) return "\"" + value.text + "\"";
    std::string out = "(";
    for (size_t i = 0; i < value.items.size(); ++i) out += (i ? " " : "") + dump(value.items[i]);
    return out + ")";
}

TEST(ImapValues, ParsesResponsesIntoTrees) {
    // The root list is there even for empty input. Only a bare NIL, in any case, is nil: quoted or
    // sent as a literal it is text. A stray closing parenthesis is skipped, open lists end with
    // the input, and a literal longer than the input takes what is left.
    struct Case {
        std::string input, tree;
    } cases[] = {
        {"", "()"},
        {"* 1 FETCH (UID 7 FLAGS (\\Seen))\r\n",
         "(\"*\" \"1\" \"FETCH\" (\"UID\" \"7\" \"FLAGS\" (\"\\Seen\")))"},
        {"NIL nil Nil \"NIL\" {3}\r\nNIL", "(NIL NIL NIL \"NIL\" \"NIL\")"},
        {"\"a \\\"q\\\" \\\\ b\"", "(\"a \"q\" \\ b\")"},
        {"\"unterminated", "(\"unterminated\")"},
        {"\"ends in backslash\\", "(\"ends in backslash\\\")"},
        {"(a) b) c))", "((\"a\") \"b\" \"c\")"},
        {"((a (b", "(((\"a\" (\"b\"))))"},
        {"{5}\r\nhello world", "(\"hello\" \"world\")"},
        {"{5+}\nab)cd x", "(\"ab)cd\" \"x\")"},
        {"{3}\rabc", "(\"abc\")"},
        {"{99}\r\nshort", "(\"short\")"},
        {"{abc} {} {1x}", "(\"{abc}\" \"{}\" \"{1x}\")"},
        {"{4", "(\"{4\")"},
        {"BODY[HEADER.FIELDS (SUBJECT FROM)] {2}\r\nhi", "(\"BODY[HEADER.FIELDS (SUBJECT FROM)]\" \"hi\")"},
        {"a\tb c", "(\"a\tb\" \"c\")"},
        {"BODY[]<0> x]y", "(\"BODY[]<0>\" \"x]y\")"},
    };
    for (const auto& c : cases) EXPECT_EQ(dump(parseImapValue(c.input)), c.tree) << c.input;
}

TEST(ImapValues, NestingStopsAtTheBoundAndConsumesEveryParenthesis) {
    // Of the 150 opening parentheses, 99 make nested lists and the other 51 add no level. Their
    // closing partners must be consumed too, or "after" would not end up as the second item of the
    // root.
    const ImapValue root = parseImapValue(std::string(150, '(') + "deep" + std::string(150, ')') + " after");
    const ImapValue* list = &root;
    int depth = 0;
    while (!list->items.empty() && list->items[0].isList()) {
        list = &list->items[0];
        ++depth;
    }
    EXPECT_EQ(depth, 99);
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(list->items[0].text, "deep");
    ASSERT_EQ(root.items.size(), 2u);
    EXPECT_EQ(root.items[1].text, "after");
}

TEST(ImapValues, AnswersBeyondTheValueBudgetAreRefused) {
    std::string atoms;
    // Leaves room for two values: the list and its string below reach the limit exactly, and the
    // root then holds the atoms plus that one list.
    for (size_t i = 0; i + 2 < kImapMaxValues; ++i) atoms += "a ";
    // Every atom, string, literal and list counts; the root does not.
    EXPECT_EQ(parseImapValue(atoms + "(\"s\")").items.size(), kImapMaxValues - 1);
    // The list, the empty literal and the x are three values, one more than fits.
    EXPECT_EQ(test::errorText([&] { parseImapValue(atoms + "({0}\r\n x)"); }),
              "Server sent an oversized response");
    // A refused answer leaves nothing behind for the next.
    EXPECT_EQ(parseImapValue("(b)").items.at(0).items.at(0).text, "b");
}

TEST(ImapValues, MissingMembersAreTheSharedNil) {
    const ImapValue value = parseImapValue("a");
    // Addresses are compared, not contents: a missing member is one shared object, which is what
    // lets calls to at() be chained without a check at each level.
    EXPECT_EQ(&value.at(5), &ImapValue::none);
    EXPECT_EQ(&value.at(0).at(0), &ImapValue::none);
    EXPECT_EQ(&ImapValue::none.at(0), &ImapValue::none);
    EXPECT_TRUE(ImapValue::none.isNil());
}

}  // namespace
}  // namespace kivo
