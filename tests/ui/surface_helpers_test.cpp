#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <array>
#include <cstdlib>
#include <ctime>

#include "tests/ui/test_owner.h"
#include "ui/dates.h"
#include "ui/initials.h"
#include "ui/parse_color.h"
#include "ui/surface.h"
#include "ui/wide_text.h"
#include "ui/window_placement.h"

namespace kivo {
namespace {

class PlainSurface : public Surface {
public:
    using Surface::Surface;
    void paint() override {}
};

std::array<int, 4> edges(const PixelRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// Where a new window at 96 DPI goes when it restores the placement kept with this normal rectangle.
PixelRect restoredFrom(const PixelRect& kept) {
    TestOwner owner;
    PlainSurface s(owner);
    createHeadlessWindow(&s, 600, 400, 96);
    WindowPlacement p;
    p.normal = kept;
    owner.store()->setSetting("ui_kept", encodePlacement(p));
    EXPECT_TRUE(s.restorePlacement("ui_kept", 0, false));
    ShowState state;
    PixelRect r;
    EXPECT_TRUE(getWindowPlacement(s.hwnd, state, r));
    return r;
}

TEST(Initials, TakeTheFirstLettersOfTwoWords) {
    struct C {
        const char* name;
        const char* address;
        const char16_t* expected;
    } cases[] = {
        {"Ada Lovelace", "ada@example.org", u"AL"},
        {"", "ada.lovelace@example.org", u"AL"},
        {"", "ada@example.org", u"A"},
        {"Jean-Luc Picard", "", u"JL"},  // the hyphen starts a word and the scan stops at two
        {"\xC3\x89mile \xC3\x96zt\xC3\xBCrk", "", u"\u00c9\u00d6"},
        {"\xC3\xA9mile zola", "", u"\u00c9Z"},
        {" ._-", "x@y", u"?"},
        {"", "", u"?"},
        {"(Team) 42 days", "", u"T4"},
    };
    for (const C& c : cases) EXPECT_EQ(initials({c.name, c.address}), c.expected) << c.name << c.address;
}

TEST(ParseColor, ReadsHashAndSixDigits) {
    Color c = parseColor("#22d3ee");
    EXPECT_FLOAT_EQ(c.r, 34 / 255.0f);
    EXPECT_FLOAT_EQ(c.g, 211 / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 238 / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 1);
    for (const char* bad : {"22d3ee", "#22d3e", "#22d3eee", ""}) {
        Color d = parseColor(bad);
        EXPECT_FLOAT_EQ(d.r, 1) << bad;
        EXPECT_FLOAT_EQ(d.g, 59 / 255.0f) << bad;
        EXPECT_FLOAT_EQ(d.b, 43 / 255.0f) << bad;
    }
    // Reading stops at the first non-digit; what was read counts.
    Color partial = parseColor("#12zzzz");
    EXPECT_FLOAT_EQ(partial.b, 0x12 / 255.0f);
}

TEST(Fonts, FollowTheTheme) {
    TestOwner owner;
    PlainSurface s(owner);
    FontSpec h = s.headFont(13, 600, true);
    EXPECT_EQ(h.family, u"Oswald");
    EXPECT_FLOAT_EQ(h.size, 14);
    EXPECT_FLOAT_EQ(h.letterSpacing, 1.2f);
    EXPECT_FLOAT_EQ(s.headFont(13, 600, false).letterSpacing, 0);
    owner.theme.displayFont = u"Space Mono";
    EXPECT_FLOAT_EQ(s.headFont(13, 600, true).size, 13);
    FontSpec b = s.bodyFont(14, 500);
    EXPECT_EQ(b.family, u"DM Sans");
    EXPECT_FALSE(b.caps);
    EXPECT_FLOAT_EQ(b.letterSpacing, 0);
}

TEST(Placement, EncodesTheRecordAsHex) {
    WindowPlacement p;
    p.showCmd = 3;
    p.normal = {100, 50, 1380, 850};
    std::string text = encodePlacement(p);
    ASSERT_EQ(text.size(), 88u);
    EXPECT_EQ(text.substr(0, 24), "2c0000000000000003000000");
    EXPECT_EQ(text.substr(56, 8), "64000000");
    WindowPlacement back;
    ASSERT_TRUE(decodePlacement(text, back));
    EXPECT_EQ(back.showCmd, 3u);
    EXPECT_EQ(back.normal.left, 100);
    EXPECT_EQ(back.normal.bottom, 850);
    EXPECT_FALSE(decodePlacement(text.substr(1), back));
    EXPECT_FALSE(decodePlacement(text.substr(0, 87) + "g", back));
    EXPECT_TRUE(decodePlacement(std::string(88, 'F'), back));
    EXPECT_EQ(back.length, 44u);
    EXPECT_EQ(back.normal.left, -1);
}

TEST(Placement, StaysOnTheWorkArea) {
    PixelRect work{0, 0, 1280, 800};
    PixelRect off = keepOnWorkArea({3000, 2000, 3800, 2600}, work);
    EXPECT_EQ(off.left, 480);
    EXPECT_EQ(off.top, 200);
    EXPECT_EQ(off.right - off.left, 800);
    PixelRect big = keepOnWorkArea({-100, -100, 1900, 1500}, work);
    EXPECT_EQ(big.left, 0);
    EXPECT_EQ(big.top, 0);
    EXPECT_EQ(big.right, 2000);
}

TEST(Placement, FitsOnTheWorkArea) {
    // The least size of these windows is 600 by 460.
    struct {
        PixelRect r, work, fitted;
    } cases[] = {
        // Too low on a 900-pixel screen below a 30-pixel panel: shortened to the work area's bottom.
        {{150, 150, 1050, 930}, {0, 30, 1440, 900}, {150, 150, 1050, 900}},
        // So low that it would be shorter than its least height: moved up, its size kept.
        {{150, 600, 1050, 1380}, {0, 30, 1440, 900}, {150, 440, 1050, 900}},
        // Taller than the work area: shortened to it.
        {{150, 50, 1050, 830}, {0, 0, 1366, 768}, {150, 50, 1050, 768}},
        // Wider and taller than the work area of a second monitor: as large as it.
        {{1800, -40, 3900, 1200}, {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}},
        // On it already: left alone.
        {{2000, 50, 2900, 830}, {1920, 0, 3200, 1024}, {2000, 50, 2900, 830}},
    };
    for (const auto& c : cases) {
        const PixelRect got = fitOnWorkArea(c.r, c.work, 600, 460);
        EXPECT_EQ(got.left, c.fitted.left);
        EXPECT_EQ(got.top, c.fitted.top);
        EXPECT_EQ(got.right, c.fitted.right);
        EXPECT_EQ(got.bottom, c.fitted.bottom);
    }
}

// A window kept on a monitor that is gone lies off the work area of every monitor left: it comes back on
// the nearest one at its own size, smaller only where the work area is. The least size here is 560 by 420.
TEST(Placement, AWindowOffTheWorkAreaComesBackAtItsOwnSize) {
    const PixelRect wide{0, 0, 1920, 1050}, laptop{0, 27, 1366, 768}, right{1920, 0, 3200, 1024};
    struct {
        const char* where;
        PixelRect r, work, fitted;
    } cases[] = {
        {"640x480 right of the screen", {1980, 100, 2620, 580}, wide, {1280, 100, 1920, 580}},
        {"640x480 below it", {300, 1200, 940, 1680}, wide, {300, 570, 940, 1050}},
        {"640x480 left of it", {-1000, 200, -360, 680}, wide, {0, 200, 640, 680}},
        {"640x480 above it", {100, -900, 740, -420}, laptop, {100, 27, 740, 507}},
        {"800x600 right of and below it", {2500, 1500, 3300, 2100}, wide, {1120, 450, 1920, 1050}},
        {"600x440 just past its corner", {1920, 1050, 2520, 1490}, wide, {1320, 610, 1920, 1050}},
        {"1200x900, taller than the laptop's", {2200, 1300, 3400, 2200}, laptop, {166, 27, 1366, 768}},
        {"2000x1200, larger than the monitor's", {4000, 100, 6000, 1300}, right, {1920, 0, 3200, 1024}},
        {"640x480 left of the second monitor", {300, 100, 940, 580}, right, {1920, 100, 2560, 580}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edges(fitOnWorkArea(c.r, c.work, 560, 420)), edges(c.fitted)) << c.where;
    // Restored from the settings onto this display's work area (1280 by 800).
    EXPECT_EQ(edges(restoredFrom({3000, 2000, 3640, 2480})), edges({640, 320, 1280, 800}));
}

TEST(Placement, RestoresCascadedWindows) {
    TestOwner owner;
    PlainSurface s(owner);
    createHeadlessWindow(&s, 600, 400, 96);
    WindowPlacement p;
    p.showCmd = 2;  // minimised comes back normal
    p.normal = {100, 100, 700, 500};
    owner.store()->setSetting("ui_msgwin", encodePlacement(p));
    ASSERT_TRUE(s.restorePlacement("ui_msgwin", 2));
    ShowState state;
    PixelRect r;
    ASSERT_TRUE(getWindowPlacement(s.hwnd, state, r));
    EXPECT_EQ(state, ShowState::normal);
    EXPECT_EQ(r.left, 156);
    EXPECT_EQ(r.top, 156);
    EXPECT_EQ(r.right - r.left, 600);
    ASSERT_TRUE(s.restorePlacement("ui_msgwin", 8));  // the ninth window starts over
    getWindowPlacement(s.hwnd, state, r);
    EXPECT_EQ(r.left, 100);

    s.savePlacement("ui_saved");
    EXPECT_EQ(owner.store()->getSetting("ui_saved", ""), encodePlacement(p).replace(16, 8, "01000000"));
    owner.store()->setSetting("ui_bad", "not a placement");
    EXPECT_FALSE(s.restorePlacement("ui_bad", 0));
    EXPECT_FALSE(s.restorePlacement("ui_missing", 0));
}

// A placement kept at one display scale comes back the same size in logical pixels at another, and a
// window too large for the screen (one kept in the device pixels of a larger scale) is fitted to its work
// area (1280 by 800 here).
TEST(Placement, IsKeptInLogicalPixelsAndFitsTheScreen) {
    struct {
        int savedAt, restoredAt;  // DPI
        PixelRect saved;          // device pixels at savedAt
        PixelRect restored;       // device pixels at restoredAt
    } cases[] = {
        {96, 192, {40, 30, 640, 380}, {80, 60, 1280, 760}},
        {192, 96, {80, 60, 1280, 800}, {40, 30, 640, 400}},
        {96, 96, {100, 100, 700, 500}, {100, 100, 700, 500}},
        {192, 192, {0, 0, 1200, 800}, {0, 0, 1200, 800}},
    };
    for (const auto& c : cases) {
        TestOwner owner;
        PlainSurface a(owner), b(owner);
        createHeadlessWindow(&a, 600, 400, c.savedAt);
        applyWindowPlacement(a.hwnd, ShowState::normal, c.saved, false);
        a.savePlacement("ui_w");
        createHeadlessWindow(&b, 600, 400, c.restoredAt);
        ASSERT_TRUE(b.restorePlacement("ui_w", 0, false));
        ShowState state;
        PixelRect r;
        ASSERT_TRUE(getWindowPlacement(b.hwnd, state, r));
        EXPECT_EQ(r.left, c.restored.left) << c.savedAt << " " << c.restoredAt;
        EXPECT_EQ(r.top, c.restored.top);
        EXPECT_EQ(r.right, c.restored.right);
        EXPECT_EQ(r.bottom, c.restored.bottom);
    }
    // Kept before in device pixels at scale 2: larger than the screen, and drawn in to it.
    EXPECT_EQ(edges(restoredFrom({200, 100, 2248, 1460})), edges({200, 100, 1280, 800}));
}

class Dates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en", "US"), status);
    }
};

TEST_F(Dates, ShortLabelsByAge) {
    const std::int64_t now = 1718372400;  // Friday 14 June 2024, 13:40 UTC
    EXPECT_EQ(shortDate(0, now), u"");
    std::u16string earlier = shortDate(now - 3600, now);
    EXPECT_NE(earlier.find(u"12:40"), std::u16string::npos);
    EXPECT_EQ(shortDate(now - 13 * 3600 - 40 * 60 - 60, now), u"Yesterday");  // 23:59 yesterday
    EXPECT_EQ(shortDate(now - 5 * 86400, now), u"Sun");
    EXPECT_EQ(shortDate(now - 8 * 86400, now), u"Jun 6");
    EXPECT_EQ(shortDate(now - 365 * 86400, now), u"6/15/23");
    EXPECT_EQ(shortDate(now + 86400, now), u"Jun 15");  // tomorrow
    std::u16string full = longDate(now);
    EXPECT_EQ(full.substr(0, 19), u"Fri, Jun 14, 2024, ");
    EXPECT_EQ(longDate(0), u"");
}

// The labels follow the system's zone rules, also where the date library's own copy of them is out of
// date: Mexico City has kept standard time (UTC-6) all year since 2022.
TEST_F(Dates, FollowTheSystemZoneRules) {
    setenv("TZ", "America/Mexico_City", 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/Mexico_City"));
    const std::int64_t now = 1719856800;  // 1 July 2024, 18:00 UTC: 12:00 in Mexico City
    std::u16string earlier = shortDate(now - 3600, now);
    std::u16string full = longDate(1719792000);  // 1 July 2024, 00:00 UTC: 18:00 on 30 June there
    setenv("TZ", "UTC", 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    EXPECT_NE(earlier.find(u"11:00"), std::u16string::npos) << toUtf8(earlier);
    EXPECT_EQ(full.substr(0, 19), u"Sun, Jun 30, 2024, ") << toUtf8(full);
    EXPECT_NE(full.find(u"6:00"), std::u16string::npos) << toUtf8(full);
}

}  // namespace
}  // namespace kivo
