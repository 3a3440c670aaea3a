// A real window at GTK scale 1 and 2 and at an overridden DPI: one DIP comes out as dpi/96 device pixels
// on the screen, and a click lands on the DIP it was aimed at. Each scale runs in a copy of this program
// of its own, since GTK reads its scale once per process.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/image_decoder.h"
#include "platform/ui_thread.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/ui/test_owner.h"
#include "ui/surface.h"

namespace kivo {
namespace {

constexpr int kTarget = 80;
const Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1};

// Red all over, a blue square at (100, 100) of 50 DIPs and a green one in the bottom-right corner.
class ScaleWindow : public Surface {
public:
    using Surface::Surface;
    int paints = 0;
    int clicks = 0;

    void paint() override {
        if (!canvas.beginDraw()) return;
        hots.clear();
        Rect c = clientRect();
        canvas.clear(kRed);
        canvas.fillRect({100, 100, 50, 50}, kBlue);
        addHot({100, 100, 50, 50}, kTarget);
        canvas.fillRect({c.width - 20, c.height - 20, 20, 20}, kGreen);
        canvas.endDraw();
        ++paints;
    }
    void click(const HotRect& h) override {
        if (h.kind == kTarget) ++clicks;
    }
    void minSize(int& width, int& height) override {
        width = 200;
        height = 150;
    }
};

int runWhilePumping(const std::string& command) {
    std::atomic<bool> done{false};
    int rc = -1;
    std::thread t([&] {
        rc = std::system(command.c_str());
        done = true;
    });
    pumpUi(20000, [&] { return done.load(); });
    t.join();
    pumpUi(150);
    return rc;
}

// Runs only inside the copies the test below starts.
TEST(ScaledWindowChild, DrawsAndTakesClicksInDips) {
    const char* dpiText = std::getenv("KIVO_SCALE_CHILD");
    if (!dpiText) GTEST_SKIP() << "started by DrawsEveryDipAtTheScreensScale";
    const float dpi = std::strtof(dpiText, nullptr);
    const float s = dpi / 96;
    ASSERT_TRUE(initUi()) << "needs an X server";
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    TestOwner owner;
    ScaleWindow w(owner);
    const int widthPx = 720, heightPx = 540;  // device pixels
    ASSERT_NE(w.createWindow("scale", 0, 0, widthPx, heightPx, true), 0u);
    pumpUi(5000, [&] { return w.paints > 0; });
    ASSERT_GT(w.paints, 0);
    ASSERT_FLOAT_EQ(w.canvas.dpi, dpi);
    Rect client = w.clientRect();
    EXPECT_NEAR(client.width, widthPx / s, 1);
    EXPECT_NEAR(client.height, heightPx / s, 1);

    std::string path = (std::filesystem::temp_directory_path() /
                        ("kivo_scale_" + std::to_string(int(dpi)) + "_" + std::to_string(getpid()) + ".png"))
                           .string();
    ASSERT_EQ(runWhilePumping("import -window root " + path), 0);
    DecodedImage shot;
    ASSERT_TRUE(decodeImage(test::readFile(path), ImageLimits{}, shot));
    std::filesystem::remove(path);
    // A screen pixel as 0xRRGGBB.
    auto px = [&](float x, float y) {
        return shot.pixels[size_t(std::lround(y)) * size_t(shot.width) + size_t(std::lround(x))] & 0xFFFFFF;
    };
    // The blue square spans (100..150) DIPs: its inside and the red just outside it.
    EXPECT_EQ(px(102 * s, 102 * s), 0x0000FFu);
    EXPECT_EQ(px(148 * s, 148 * s), 0x0000FFu);
    EXPECT_EQ(px(96 * s, 125 * s), 0xFF0000u);
    EXPECT_EQ(px(154 * s, 125 * s), 0xFF0000u);
    // The whole window is drawn: the green corner is in the window's own bottom-right device pixels.
    EXPECT_EQ(px(widthPx - 3, heightPx - 3), 0x00FF00u);
    EXPECT_EQ(px(widthPx - 25 * s, heightPx - 3), 0xFF0000u);

    // A click on the square's device pixels reaches it.
    ASSERT_EQ(runWhilePumping("xdotool mousemove " + std::to_string(int(140 * s)) + " " +
                              std::to_string(int(140 * s)) + " click 1"),
              0);
    EXPECT_EQ(w.clicks, 1);
}

TEST(ScaledWindow, DrawsEveryDipAtTheScreensScale) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    struct Case {
        const char* gdkScale;
        const char* dpiOverride;  // empty: none
        const char* dpi;
    } cases[] = {{"1", "", "96"}, {"2", "", "192"}, {"1", "144", "144"}, {"2", "144", "144"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("GDK_SCALE=") + c.gdkScale + " KIVO_DPI=" + c.dpiOverride);
        std::vector<std::string> argv = {"env", "-u", "KIVO_DPI", std::string("GDK_SCALE=") + c.gdkScale,
                                         std::string("KIVO_SCALE_CHILD=") + c.dpi};
        if (*c.dpiOverride) argv.push_back(std::string("KIVO_DPI=") + c.dpiOverride);
        argv.insert(argv.end(), {self, "--gtest_filter=ScaledWindowChild.*"});
        test::ProgramResult r = test::runProgram(argv, 60000);
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
}

}  // namespace
}  // namespace kivo
