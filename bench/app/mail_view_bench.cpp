// The main window's mail view: one whole frame at 1440 by 900 DIPs into a picture, at scale 1 and 2, with
// a folder of 200 rows shown and 6 mailboxes of 40 folders in the sidebar; and the frame painted again for
// one blink of the search box's caret. Beside them, the floor: the rows the frame shows drawn as a bare
// Pango and Cairo list (a fill, a line and the three texts of each row, one layout per text). Run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true on a shared machine.
// Goals: the frame within 1.5 times the floor and under 8 ms at scale 1 (medians); the blink a small
// fraction of the frame.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/support/bench_store.h"
#include "bench/support/headless_app.h"
#include "platform/resource_dir.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "ui/dates.h"
#include "ui/wide_text.h"

namespace {

using namespace kivo;

constexpr int kWidth = 1440, kHeight = 900;

// A data folder of its own, made once: 6 mailboxes of 40 folders, 200 rows in the first inbox.
struct Data : bench::BenchStore {
    Data() : BenchStore("mail-view-bench") {
        for (int m = 0; m < 6; ++m) {
            const int64_t id = addMailbox(m + 1);
            std::vector<Folder> folders;
            auto add = [&](std::string name, std::vector<std::string> flags = {}) {
                Folder f;
                f.name = f.display = std::move(name);
                f.delim = '/';
                f.flags = std::move(flags);
                folders.push_back(f);
            };
            add("INBOX");
            add("Sent", {"\\Sent"});
            add("Drafts", {"\\Drafts"});
            add("Trash", {"\\Trash"});
            add("Junk", {"\\Junk"});
            for (int i = 0; folders.size() < 40; ++i)
                add(i % 4 == 0 ? "INBOX/Team " + std::to_string(i) : "Projects/Client " + std::to_string(i));
            store->saveFolders(id, folders);
            for (const Folder& f : folders) {
                FolderState s;
                s.messages = s.exists = 1000 + static_cast<uint64_t>(f.name.size()) * 37;
                s.unseen = f.name.size() % 5 == 0 ? 0 : f.name.size() * 3;
                store->saveFolderState(id, f.name, s);
            }
            if (m == 0) store->saveHeads(id, "INBOX", rows());
        }
    }
    static std::vector<MsgHead> rows() {
        std::vector<MsgHead> out;
        for (int n = 1; n <= 200; ++n) {
            MsgHead h;
            h.uid = static_cast<uint64_t>(n);
            h.subject = "Quarterly figures for the northern region, draft " + std::to_string(n);
            h.from = {{"Ada Lovelace " + std::to_string(n % 17), "ada" + std::to_string(n) + "@example.org"}};
            h.to = {{"Reader", "reader@example.test"}};
            h.date = 1700000000 + n * 3600;
            h.seen = n % 4 != 0;
            h.flagged = n % 9 == 0;
            h.attach = n % 5 == 0;
            out.push_back(h);
        }
        return out;
    }
};

Data& data() {
    static Data d;
    return d;
}

// An unlocked main window on a headless window, painting into a picture at the scale.
std::unique_ptr<App> mainWindow(int scale) {
    std::unique_ptr<App> app = bench::headlessApp(*data().store, kWidth, kHeight, scale);
    return app;
}

void BM_MailViewFrame(benchmark::State& state) {
    std::unique_ptr<App> app = mainWindow(static_cast<int>(state.range(0)));
    for (auto _ : state) app->paint();
    state.counters["rows"] = static_cast<double>(app->rows.size());
}

// A blink asks for the caret's box alone to be drawn again: the window's frame context comes clipped to
// it, as GTK hands it over.
void BM_CaretBlink(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    std::unique_ptr<App> app = mainWindow(scale);
    app->focusField(&app->searchField);
    app->paint();
    const Rect box = app->searchField.textRect;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth * scale, kHeight * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, std::floor((box.x - 1) * scale), std::floor((box.y - 1) * scale),
                    std::ceil((box.width + 2) * scale), std::ceil((box.height + 2) * scale));
    cairo_clip(cr);
    for (auto _ : state) {
        app->caretOn = !app->caretOn;
        app->canvas.setFrame(cr);
        app->paint();
        app->canvas.setFrame(nullptr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The floor: the rows the main window shows (rows of 70 from y 164 in a list 400 wide at x 264), each a
// fill, a line and its names, date and subject through bare Pango and Cairo.
struct BarePango {
    PangoFontMap* map;
    PangoContext* context;
    BarePango() {
        FcConfig* config = FcInitLoadConfigAndFonts();
        for (const char* f : {"SpaceMono_400Regular.ttf", "SpaceMono_700Bold.ttf", "DMSans_400Regular.ttf",
                              "DMSans_600SemiBold.ttf", "DMSans_700Bold.ttf"})
            FcConfigAppFontAddFile(
                config, reinterpret_cast<const FcChar8*>(resourcePath(std::string("fonts/") + f).c_str()));
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        context = pango_font_map_create_context(map);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, o);
        cairo_font_options_destroy(o);
        pango_context_set_round_glyph_positions(context, FALSE);
    }
    void text(cairo_t* cr, const std::string& s, const char* family, double size, int weight, double x,
              double y, double w, double h) {
        PangoFontDescription* d = pango_font_description_new();
        pango_font_description_set_family(d, family);
        pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
        pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, d);
        pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
        pango_layout_set_width(layout, static_cast<int>(w * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        cairo_move_to(cr, x, y + (h - logical.height / double(PANGO_SCALE)) / 2);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        pango_font_description_free(d);
    }
};

void BM_BareListFloor(benchmark::State& state) {
    static BarePango bare;
    const int scale = static_cast<int>(state.range(0));
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth * scale, kHeight * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    const std::vector<MsgHead> rows = Data::rows();
    const double x = 264, w = 400, top = 164, rowH = 70;
    int shown = 0;
    for (auto _ : state) {
        shown = 0;
        cairo_set_source_rgb(cr, 0.04, 0.05, 0.09);
        cairo_paint(cr);
        for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
            const double y = top + shown * rowH;
            if (y > kHeight) break;
            ++shown;
            const MsgHead& m = rows[i];
            cairo_set_source_rgb(cr, 0.06, 0.08, 0.12);
            cairo_rectangle(cr, x, y, w, rowH);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.15, 0.17, 0.22);
            cairo_move_to(cr, x, y + rowH - 0.5);
            cairo_line_to(cr, x + w, y + rowH - 0.5);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
            const std::string date = toUtf8(shortDate(m.date));
            bare.text(cr, m.from[0].name, "DM Sans", 15, m.seen ? 400 : 700, x + 52, y + 10, w - 140, 26);
            bare.text(cr, date, "Space Mono", 11.5, 400, x + w - 80, y + 10, 64, 26);
            bare.text(cr, m.subject, "DM Sans", 14, m.seen ? 400 : 600, x + 52, y + 36, w - 74, 24);
        }
        cairo_surface_flush(surface);
    }
    state.counters["rows"] = shown;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

BENCHMARK(BM_BareListFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MailViewFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CaretBlink)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    initUi();
    Canvas::loadBuiltinFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
