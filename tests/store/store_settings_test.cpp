// Settings: text pairs read with the caller's default.

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

using StoreSettingsTest = StoreTest;

TEST_F(StoreSettingsTest, ReadsWithDefaultAndWritesOneRowPerKey) {
    EXPECT_EQ(store->getSetting("ui_theme", "dark"), "dark");
    // The default stands in only for a missing key; an empty value that was stored comes back
    // empty.
    store->setSetting("ui_theme", "");
    EXPECT_EQ(store->getSetting("ui_theme", "dark"), "");
    store->setSetting("ui_theme", "light");
    store->setSetting("ui_theme", "sepia");
    EXPECT_EQ(store->getSetting("ui_theme", "dark"), "sepia");
    EXPECT_EQ(raw().number("SELECT count(*) FROM meta WHERE k='ui_theme'"), 1);
    // The explicit length 3 keeps the zero byte; built from the literal alone, the string would
    // end after "a".
    std::string binary("a\0b", 3);
    store->setSetting("bytes", binary);
    EXPECT_EQ(store->getSetting("bytes", ""), binary);
}

}  // namespace
}  // namespace kivo::test
