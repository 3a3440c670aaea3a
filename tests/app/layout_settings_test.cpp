/*
 * Checks the text form in which the sidebar width, the list widths and the reading pane switches
 * of folders are stored, written from maps and read back into them. Reading fills variables the
 * caller has already set, so damaged text can leave a default standing.
 */
#include "app/layout_settings.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(LayoutSettings, WritesTheStoredForm) {
    std::map<std::string, float> widths{{folderKey(3, "INBOX"), 412.9f}};
    // Widths lose their fraction instead of being rounded: 264.7 becomes 264 and 412.9 becomes
    // 412.
    EXPECT_EQ(writeWidths(264.7f, widths), "264;3|INBOX=412");
    EXPECT_EQ(writePanes({{folderKey(3, "Archive"), false}}), "3|Archive=0;");
    EXPECT_EQ(writeWidths(264, {}), "264");
    EXPECT_EQ(writePanes({}), "");
}

TEST(LayoutSettings, FolderNamesWithSeparatorsComeBackWhole) {
    // "%3B" is here because it would come back as ";" if the percent sign itself were not escaped.
    const std::string names[] = {"INBOX", "a;b", "x=y", "100%", "%3B", "Ünïcode/Ünter", "=;%=", ""};
    std::map<std::string, float> widths;
    std::map<std::string, bool> panes;
    float w = 300;
    for (const std::string& name : names) {
        widths[folderKey(7, name)] = w;
        // The width grows by 11, so it is even and odd in turn (300, 311, 322) and the panes get
        // both values.
        panes[folderKey(7, name)] = static_cast<int>(w) % 2 == 0;
        w += 11;
    }
    float sidebar = 0;
    std::map<std::string, float> widthsBack;
    std::map<std::string, bool> panesBack;
    readWidths(writeWidths(233, widths), sidebar, widthsBack);
    readPanes(writePanes(panes), panesBack);
    EXPECT_EQ(sidebar, 233);
    EXPECT_EQ(widthsBack, widths);
    EXPECT_EQ(panesBack, panes);
    // The separators never appear raw inside a stored key.
    EXPECT_EQ(writeWidths(233, {{"7|a;b=c", 300}}), "233;7|a%3Bb%3Dc=300");
}

TEST(LayoutSettings, ReadsWhatItCan) {
    struct {
        const char* widths;
        float sidebar;
        std::map<std::string, float> lists;
    } cases[] = {
        {"", 264, {}},
        {";3|INBOX=500", 264, {{"3|INBOX", 500}}},
        {"wide;3|INBOX=500", 264, {{"3|INBOX", 500}}},
        {"-5", 264, {}},
        {"99999999999999999999999", 264, {}},
        {"310;3|INBOX=abc;4|Sent=", 310, {{"3|INBOX", 400}, {"4|Sent", 400}}},
        {"310;no equals;3|INBOX=320;3|INBOX=330", 310, {{"3|INBOX", 330}}},
        {"310;3|a=b=350", 310, {{"3|a=b", 350}}},  // an old unescaped "=" splits at the last one
    };
    for (const auto& c : cases) {
        // Starts at the default, which must survive a first part that is empty, not a number,
        // negative or too large. An unreadable list width becomes 400 instead, and a repeated key
        // keeps its last value.
        float sidebar = 264;
        std::map<std::string, float> lists;
        readWidths(c.widths, sidebar, lists);
        EXPECT_EQ(sidebar, c.sidebar) << c.widths;
        EXPECT_EQ(lists, c.lists) << c.widths;
    }
    std::map<std::string, bool> panes;
    // Only "1" among these values reads as true; "yes" gives false, and the entry without "=" is
    // dropped.
    readPanes("3|INBOX=1;3|Sent=0;3|Junk=yes;noequals;", panes);
    EXPECT_EQ(panes, (std::map<std::string, bool>{{"3|INBOX", true}, {"3|Junk", false}, {"3|Sent", false}}));
}

}  // namespace
}  // namespace kivo
