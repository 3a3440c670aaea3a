#pragma once
// An HTML view drawing into a picture: load, lay out, draw, and look at pixels and runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tests/support/read_file.h"
#include "ui/canvas.h"
#include "ui/html/html_view.h"

namespace kivo {

struct HtmlPicture {
    Canvas canvas;
    HtmlView view;
    int widthPx;
    int heightPx;
    float height = 0;  // of the laid out document, view units

    HtmlPicture(int w, int h, std::function<void()> onImageReady = {})
        : view(canvas, std::move(onImageReady)), widthPx(w), heightPx(h) {
        EXPECT_TRUE(Canvas::loadBuiltinFonts());
        EXPECT_TRUE(canvas.useImage(w, h, 96));
    }

    void load(const std::string& html, std::map<std::string, std::string> cid = {}, bool remote = false) {
        view.setHtml(html, std::move(cid), remote);
        height = view.layout(static_cast<float>(widthPx));
    }

    // Draws the document at (x, y) over a white picture.
    void paint(float x = 0, float y = 0) {
        ASSERT_TRUE(canvas.beginDraw());
        canvas.clear({1, 1, 1, 1});
        view.draw(x, y, {0, 0, float(widthPx), float(heightPx)});
        canvas.endDraw();
    }

    std::uint32_t at(int x, int y) const { return canvas.pixel(x, y) & 0xFFFFFF; }

    // The first run whose text is exactly `text`; null when none.
    const TextRun* run(const std::string& text) const {
        for (const TextRun& r : view.runs)
            if (r.text == text) return &r;
        return nullptr;
    }
};

inline std::string htmlFixture(const std::string& name) {
    return test::readFile(std::string(KIVO_FIXTURES) + "/html/" + name);
}

}  // namespace kivo
