#include <algorithm>
#include <cstdio>

#include "core/version.h"
#include "platform/ui_thread.h"
#include "ui/parse_color.h"
#include "ui/surface.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

// Until the main window exists, Kivo opens a plain window with its logo.
class StartOwner : public SurfaceOwner {
public:
    StartOwner() {
        theme.id = "dark";
        theme[Role::sidebar] = parseColor("#0f1115");
        theme[Role::text] = parseColor("#e8eaf0");
        theme[Role::muted] = parseColor("#6b7280");
        theme.displayFont = u"Oswald";
        theme.bodyFont = u"DM Sans";
    }
    const Theme& currentTheme() const override { return theme; }
    Store* store() override { return nullptr; }

private:
    Theme theme;
};

class LogoWindow : public Surface {
public:
    using Surface::Surface;

    void paint() override {
        if (!canvas.beginDraw()) return;
        hots.clear();
        const Theme& t = theme();
        Rect c = clientRect();
        canvas.clear(t[Role::sidebar]);
        float h = std::min(200.0f, c.height * 0.45f);
        canvas.drawLogo((c.width - h * 1.3555167f) / 2, c.height / 2 - h * 0.75f, h, 1);
        canvas.drawText(u"Kivo", {0, c.height / 2 + h * 0.3f, c.width, 44}, headFont(30, 600, true),
                        t[Role::text], kAlignCentre, true, true, false);
        canvas.drawText(u"Version " + toWide(kVersion), {0, c.height / 2 + h * 0.3f + 44, c.width, 24},
                        bodyFont(13, 400), t[Role::muted], kAlignCentre, true, true, false);
        drawOverlays();
        canvas.endDraw();
    }
    void onDestroy() override { quitUiLoop(); }
};

}  // namespace
}  // namespace kivo

int main(int argc, char** argv) {
    using namespace kivo;
    if (!initUi()) {
        std::fprintf(stderr, "Kivo needs a graphical desktop (X11) to run.\n");
        return 1;
    }
    Canvas::loadBuiltinFonts();
    StartOwner owner;
    LogoWindow window(owner);
    if (!window.createWindow("Kivo", 200, 120, 720, 480, true)) return 1;
    runUiLoop();
    return 0;
}
