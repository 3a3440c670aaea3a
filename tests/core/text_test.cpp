/*
 * Checks the byte-wise text helpers on literal input against exact results. The cases for letter
 * case, white space and digits sit in one shared function, which runs once in the program's own
 * locale and once under each hostile one, so a helper that let the locale classify a byte could be
 * caught. Trimming, splitting, joining and replacing are checked apart from that, in a single run.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_locale.h"

namespace kivo {
namespace {

using Words = std::vector<std::string>;

// The tables that a locale could disturb (case, white space, digits): run plainly and under hostile locales.
void expectLocaleFreeTables() {
    // Just A to Z and a to z change; \xC4 and \xD6 stay, though a Latin-1 locale calls them
    // letters. The iI pair is there because Turkish rules map both to other letters.
    EXPECT_EQ(lower("MiXeD iI \xC4\xD6 1-Z"), "mixed ii \xC4\xD6 1-z");
    EXPECT_EQ(upper("mixed iI \xE4\xF6 1-z"), "MIXED II \xE4\xF6 1-Z");
    EXPECT_TRUE(iequals("INBOX", "inbox"));
    EXPECT_TRUE(iequals("title", "TITLE"));
    EXPECT_FALSE(iequals("\xC4", "\xE4"));
    EXPECT_FALSE(iequals("ab", "abc"));
    EXPECT_TRUE(istartsWith("Content-Type: x", "content-type:"));
    EXPECT_FALSE(istartsWith("Con", "content"));
    EXPECT_TRUE(istartsWith("x", ""));
    EXPECT_EQ(ifind("Hello", "LL", 0), 2u);
    EXPECT_EQ(ifind("Hello", "", 5), 5u);
    EXPECT_EQ(ifind("Hello", "", 6), std::string::npos);
    EXPECT_EQ(ifind("aXbxc", "X", 2), 3u);
    EXPECT_EQ(ifind("abc", "abcd", 0), std::string::npos);
    EXPECT_EQ(ifind("I\xC4", "i\xE4", 0), std::string::npos);

    EXPECT_EQ(splitWords("  a\t b  "), (Words{"a", "b"}));
    EXPECT_EQ(splitWords("\va\fb\rc\nd"), (Words{"a", "b", "c", "d"}));
    // A locale may count \xA0 and \x85 as white space, but both also occur inside UTF-8
    // characters, which a split there would cut in two. The literal breaks before b because the
    // hex escape would swallow it.
    EXPECT_EQ(splitWords("a\xA0"
                         "b \x85"),
              (Words{"a\xA0"
                     "b",
                     "\x85"}));
    EXPECT_TRUE(splitWords(" \t ").empty());

    struct {
        const char* text;
        bool ok;
        uint64_t value;
    } numbers[] = {
        {"0", true, 0},
        {"00042", true, 42},
        {"18446744073709551609", true, 18446744073709551609ull},
        {"18446744073709551610", false, 0},
        {"18446744073709551615", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"+1", false, 0},
        {"-1", false, 0},
        {"1 ", false, 0},
        {" 1", false, 0},
        {"1.5", false, 0},
        {"1,5", false, 0},
        {"\xD9\xA1", false, 0},  // an Arabic-Indic digit
    };
    for (const auto& c : numbers) {
        // 777 shows that a failed parse leaves out untouched, and 7 that toUint returns its
        // fallback.
        uint64_t out = 777;
        EXPECT_EQ(parseUint(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 777) << c.text;
        EXPECT_EQ(toUint(c.text, 7), c.ok ? c.value : 7) << c.text;
    }
}

TEST(Text, CaseSpaceAndNumberTables) {
    expectLocaleFreeTables();
}

TEST(Text, CaseSpaceAndNumberTablesIgnoreTheLocale) {
    for (const char* name : test::kHostileLocales) {
        SCOPED_TRACE(name);
        test::ScopedLocale locale(name);
        // Without this check a missing locale could let the table pass with nothing new tested.
        ASSERT_TRUE(locale.ok()) << "locale " << name << " is missing (package locales-all)";
        expectLocaleFreeTables();
    }
}

TEST(Text, Trim) {
    struct {
        std::string_view text, set;
        const char* expected;
    } cases[] = {
        {" \t\r\n", kWhitespace, ""},    {"", kWhitespace, ""},    {"\r\n value \t", kWhitespace, "value"},
        {"\"a b\"", " \t\"'", "a b"},    {"' x '", " \t\"'", "x"}, {" a ", "", " a "},
        {"<a@x>,;", " \t<>,;\"", "a@x"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.text, c.set), c.expected) << c.text;
    EXPECT_EQ(trim("  both  "), "both");
    EXPECT_EQ(trimEnd("  \tend \r\n\t"), "  \tend");
    EXPECT_EQ(trimEnd(" \r\n"), "");
    EXPECT_EQ(trimEnd("a..", "."), "a");
}

TEST(Text, SplitJoinReplace) {
    // There is one more piece than there are delimiters, so empty text gives one empty piece.
    EXPECT_EQ(split("", ','), (Words{""}));
    EXPECT_EQ(split("a,", ','), (Words{"a", ""}));
    EXPECT_EQ(split(",a", ','), (Words{"", "a"}));
    EXPECT_EQ(split("a,,b", ','), (Words{"a", "", "b"}));
    EXPECT_EQ(join({}, ", "), "");
    EXPECT_EQ(join({"a"}, ", "), "a");
    EXPECT_EQ(join({"a", "", "b"}, ", "), "a, , b");
    // Replaced text is not searched again: three letters become six, where a rescan would never
    // end.
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAll("a;b;c", ";", ","), "a,b,c");
    EXPECT_EQ(replaceAll("xyxy", "xy", ""), "");
}

}  // namespace
}  // namespace kivo
