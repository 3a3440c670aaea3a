// The canvas without its built-in fonts (a program copied without them, or an unpacked font that is
// damaged): it draws in the system's fonts and says in the activity log which files are missing. Its own
// program, since the fonts are loaded once per process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/activity_log.h"
#include "tests/support/temp_dir.h"
#include "ui/canvas.h"

namespace kivo {
namespace {

TEST(CanvasFonts, WithoutTheBuiltinFontsTheSystemsDrawAndTheMissingFilesAreLogged) {
    test::TempDir dir;
    dir.write("fonts/DMSans_400Regular.ttf", "not a font");  // unreadable; the other nine are missing
    const std::string folder = dir.file("fonts");
    ASSERT_FALSE(Canvas::fontsReady());
    EXPECT_TRUE(Canvas::loadBuiltinFonts(folder));
    EXPECT_TRUE(Canvas::fontsReady());

    const std::vector<LogEvent> log = recentEvents();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, "warn");
    EXPECT_NE(log[0].msg.find(folder), std::string::npos) << log[0].msg;
    for (const char* name : {"DMSans_400Regular.ttf", "Oswald_700Bold.ttf", "SpaceMono_400Regular.ttf"})
        EXPECT_NE(log[0].msg.find(name), std::string::npos) << name << " in " << log[0].msg;

    // The theme's families still draw text, in the system's stand-ins.
    Canvas canvas;
    ASSERT_TRUE(canvas.useImage(240, 40, 96));
    ASSERT_TRUE(canvas.beginDraw());
    FontSpec font;
    font.family = u"DM Sans";
    font.size = 20;
    EXPECT_GT(canvas.measureText(u"Inbox", font), 20);
    canvas.drawText(u"Inbox", {0, 0, 240, 40}, font, {1, 1, 1, 1}, kAlignLeft, true, false, false);
    canvas.endDraw();
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x) inked += (canvas.pixel(x, y) >> 24) != 0;
    EXPECT_GT(inked, 100);
    // Loading again finds the collection there and logs nothing more.
    EXPECT_TRUE(Canvas::loadBuiltinFonts(folder));
    EXPECT_EQ(recentEvents().size(), 1u);
}

}  // namespace
}  // namespace kivo
