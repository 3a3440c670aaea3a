/*
 * Pins which character references decode to UTF-8 and which stay as written, that long runs of
 * ampersands cost little, and that no name stands twice in the table.
 */
#include "core/html_entities.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(HtmlEntities, Decode) {
    struct {
        std::string_view in;
        // What is not a complete, known reference is copied through. "&#4294967361;" is 2^32 + 65,
        // which would turn into "A" if the number wrapped at 32 bits.
        std::string_view out;
    } cases[] = {
        {"Fish &amp; Chips", "Fish & Chips"},
        {"&AMP;", "&AMP;"},
        {"&#233;", "\xC3\xA9"},
        {"&#xE9;", "\xC3\xA9"},
        {"&#XE9;", "\xC3\xA9"},
        {"&#0000000233;", "\xC3\xA9"},
        {"&#0;", "&#0;"},
        {"&#x110000;", "&#x110000;"},
        {"&#4294967361;", "&#4294967361;"},
        {"&#x100000041;", "&#x100000041;"},
        {"&#x;", "&#x;"},
        {"&#;", "&#;"},
        {"&;", "&;"},
        {"a&", "a&"},
        {"& ", "& "},
        {"&#12a;", "&#12a;"},
        {"&hellip;", "\xE2\x80\xA6"},
        {"&nbsp;", "\xC2\xA0"},
        {"&amp &lt;", "&amp <"},
        {"&verylongname;", "&verylongname;"},
        {"&#xD800;", "\xED\xA0\x80"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&lt;b&gt;&quot;&apos;&euro;", "<b>\"'\xE2\x82\xAC"},
        {"&unknown; &ccedil;", "&unknown; \xC3\xA7"},
        {"&&amp;", "&&"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeEntities(c.in), c.out) << c.in;
}

// A page full of bare ampersands stays as it is without a hang.
TEST(HtmlEntities, BareAmpersandsAreReadInOnePass) {
    // 4 << 20 is 4,194,304 ampersands, so searching from each one to the distant semicolon would
    // take quadratic time.
    std::string page(4 << 20, '&');
    page += "&amp;";
    EXPECT_EQ(decodeEntities(page), std::string(4 << 20, '&') + "&");
}

TEST(HtmlEntities, TableNamesAreUnique) {
    // Each pair is compared once; with a repeated name the result would depend on which entry a
    // lookup met first.
    for (size_t i = 0; i < kNamedEntities.size(); ++i)
        for (size_t j = i + 1; j < kNamedEntities.size(); ++j)
            EXPECT_NE(kNamedEntities[i].name, kNamedEntities[j].name);
}

}  // namespace
}  // namespace kivo
