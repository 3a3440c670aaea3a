/*
 * Checks full Unicode case mapping, where a result may be longer than its input (ß becomes SS) and
 * broken bytes come out as U+FFFD.
 */
#include "core/unicode_case.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_locale.h"

namespace kivo {
namespace {

TEST(UnicodeCase, MapsEveryScriptTheSameInEveryLocale) {
    struct Case {
        const char* text;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {"Straße", "STRASSE", "straße"},
        {"İstanbul", "İSTANBUL", "i\u0307stanbul"},  // the root locale's mapping, not Turkish
        {"ÉCOLE été", "ÉCOLE ÉTÉ", "école été"},
        {"Ωμέγα", "ΩΜΈΓΑ", "ωμέγα"},
        {"", "", ""},
        {"abc\xff", "ABC\xef\xbf\xbd", "abc\xef\xbf\xbd"},  // a broken byte becomes U+FFFD
    };
    for (const char* locale : {"C", "tr_TR.UTF-8"}) {
        test::ScopedLocale scoped(locale);
        for (const Case& c : cases) {
            EXPECT_EQ(unicodeUpper(c.text), c.upper) << c.text << " " << locale;
            EXPECT_EQ(unicodeLower(c.text), c.lower) << c.text << " " << locale;
        }
    }
}

}  // namespace
}  // namespace kivo
