// One 1280 by 800 frame of 500 short labels in three fonts: through the Canvas, and the same labels drawn
// with bare Pango and Cairo calls (one shared context, a font description and a layout per label), in the
// same run. The Canvas should cost at most 1.2 times the bare frame.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <string>
#include <vector>

#include "platform/resource_dir.h"
#include "ui/canvas.h"
#include "ui/wide_text.h"

namespace {

using namespace kivo;

// Holds the text in both forms, UTF-8 for Pango and UTF-16 for the Canvas, so neither frame pays
// for the conversion. The font is an index into kFaces.
struct Label {
    std::string text;
    std::u16string wide;
    int font;
    float x, y;
};

struct Face {
    const char* family;
    float size;
    int weight;
};

// Both frames take their fonts from this table. The bare frame finds these families through the
// files that BarePango adds, so a changed face needs its file there too.
const Face kFaces[3] = {{"DM Sans", 14, 400}, {"Oswald", 13, 600}, {"Space Mono", 12, 400}};

// Lays the labels out in 5 columns, 256 pixels apart, and 100 rows, 8 pixels apart, so
// neighbouring rows overlap. Label 7 is "Yesterday 7" in font 1 at x 512, y 8. The number makes
// each text different within a frame, but the same 500 come back in the next one.
std::vector<Label> labels() {
    const char* words[] = {"Quarterly report",
                           "Re: lunch on Friday?",
                           "Invoice 2024-117",
                           "Inbox",
                           "Ada Lovelace",
                           "Meeting notes",
                           "12:40",
                           "Yesterday"};
    std::vector<Label> out;
    for (int i = 0; i < 500; ++i) {
        Label l;
        l.text = std::string(words[i % 8]) + " " + std::to_string(i);
        l.wide = toWide(l.text);
        l.font = i % 3;
        l.x = static_cast<float>((i % 5) * 256);
        l.y = static_cast<float>((i / 5) * 8);
        out.push_back(std::move(l));
    }
    return out;
}

void BM_CanvasFrame(benchmark::State& state) {
    Canvas::loadBuiltinFonts();
    Canvas canvas;
    canvas.useImage(1280, 800, 96);
    std::vector<Label> ls = labels();
    // The font specs are prepared once, outside the timing, whereas the bare frame builds a font
    // description for each label.
    FontSpec specs[3];
    for (int i = 0; i < 3; ++i) {
        specs[i].family = toWide(kFaces[i].family);
        specs[i].size = kFaces[i].size;
        specs[i].weight = kFaces[i].weight;
    }
    for (auto _ : state) {
        canvas.beginDraw();
        canvas.clear({1, 1, 1, 1});
        for (const Label& l : ls)
            canvas.drawText(l.wide, {l.x, l.y, 240, 20}, specs[l.font], {0.1f, 0.1f, 0.1f, 1}, kAlignLeft,
                            true, true, false);
        canvas.endDraw();
    }
}

// The font map and context that the labels share. The fonts go into a Fontconfig configuration of
// its own, which is filled before the map receives it.
struct BarePango {
    PangoFontMap* map;
    PangoContext* context;
    BarePango() {
        FcConfig* config = FcInitLoadConfigAndFonts();
        for (const char* f : {"DMSans_400Regular.ttf", "Oswald_600SemiBold.ttf", "SpaceMono_400Regular.ttf"})
            FcConfigAppFontAddFile(
                config, reinterpret_cast<const FcChar8*>(resourcePath(std::string("fonts/") + f).c_str()));
        // The FreeType backend is requested by name because the cast below needs a
        // Fontconfig-based map, and the default map can be of another kind on some platforms.
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        context = pango_font_map_create_context(map);
        cairo_font_options_t* o = cairo_font_options_create();
        // With metric hinting and, further down, position rounding off, glyph advances stay
        // fractional instead of snapping to whole pixels.
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, o);
        cairo_font_options_destroy(o);
        pango_context_set_round_glyph_positions(context, FALSE);
    }
};

void BM_BarePangoFrame(benchmark::State& state) {
    // Static, because the benchmark library may call this function several times while it settles
    // the iteration count; the fonts are loaded on the first call, before the timed loop.
    static BarePango bare;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 800);
    cairo_t* cr = cairo_create(surface);
    std::vector<Label> ls = labels();
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Label& l : ls) {
            const Face& f = kFaces[l.font];
            // The description and the layout are created and freed for each label inside the loop,
            // so their cost is part of the bare frame.
            PangoFontDescription* d = pango_font_description_new();
            pango_font_description_set_family(d, f.family);
            pango_font_description_set_weight(d, static_cast<PangoWeight>(f.weight));
            // An absolute size is in device units rather than points, so the resolution does not
            // scale it: 14 becomes 14 * 1024 = 14336 Pango units.
            pango_font_description_set_absolute_size(d, f.size * PANGO_SCALE);
            PangoLayout* layout = pango_layout_new(bare.context);
            pango_layout_set_font_description(layout, d);
            pango_layout_set_text(layout, l.text.data(), static_cast<int>(l.text.size()));
            // Ellipsizing needs a width to cut at. 240 is the same as the Canvas box and leaves 16
            // pixels before the next column.
            pango_layout_set_width(layout, 240 * PANGO_SCALE);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            // Centres the text in the 20-pixel box. A logical height of 18432 units is 18 pixels,
            // so the text starts 1 pixel below the label's y; a text taller than 20 would start
            // above it.
            cairo_move_to(cr, l.x, l.y + (20 - logical.height / double(PANGO_SCALE)) / 2);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            pango_font_description_free(d);
        }
        // Completes any pending drawing inside the timed iteration.
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Each benchmark runs for at least two seconds, which steadies the ratio between the two frames.
BENCHMARK(BM_BarePangoFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
