// Folding typed text and names for matching: accents, capitals and compatibility forms.

#include "core/search_fold.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_locale.h"

namespace kivo::test {
namespace {

TEST(SearchFold, FoldsAccentsCaseAndCompatibilityForms) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"Plain ASCII 42", "plain ascii 42"},
        {"Zoë Ärger", "zoe arger"},
        {"ÉLISE", "elise"},
        {"e\xcc\x88", "e"},                // e followed by a combining diaeresis
        {"\xef\xac\x81nance", "finance"},  // the "fi" ligature
        {"\xe2\x91\xa0", "1"},             // a circled one
        {"Ørsted", "ørsted"},              // a letter of its own, not an accented o
        {"Straße", "straße"},
        {"Δημήτρης", "δημητρης"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(searchFold(c.in), c.out) << c.in;
}

TEST(SearchFold, IsTheSameInATurkishLocale) {
    ScopedLocale turkish("tr_TR.UTF-8");
    EXPECT_EQ(searchFold("INBOX İstanbul"), "inbox istanbul");
}

}  // namespace
}  // namespace kivo::test
