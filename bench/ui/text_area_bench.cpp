// Typing in a long message: one keystroke (insert a character, lay out again, place the caret, repaint the
// view into a picture) and one caret move down a line, in a 200 KB body, through the TextArea and through
// GTK's own GtkTextView doing the same in the same run (the peer). Needs a display: run it under
// xvfb-run. A keystroke should cost no more than GtkTextView's and stay under 8 ms.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/keys.h"
#include "platform/window.h"
#include "ui/surface.h"
#include "ui/text/text_area.h"
#include "ui/wide_text.h"

namespace {

using namespace kivo;

constexpr int kWidth = 640;
constexpr int kHeight = 800;

// About 200 KB of mail-like paragraphs.
std::string body() {
    const char* sentences[] = {
        "Thanks for the quick answer on the quarterly figures. ",
        "I have gone through the attached report and marked the parts that still need a look. ",
        "Could we move Thursday's meeting to half past ten, so that everyone from the Berlin office can "
        "join? ",
        "The numbers for March look better than we feared, but the travel budget is still over. ",
    };
    std::string out;
    for (int i = 0; out.size() < 200 * 1024; ++i) {
        out += sentences[i % 4];
        if (i % 3 == 2) out += "\n";
        if (i % 9 == 8) out += "\n";
    }
    return out;
}

FontSpec font() {
    FontSpec f;
    f.family = u"DejaVu Sans";
    f.size = 14;
    return f;
}

struct KivoArea {
    Canvas canvas;
    TextArea area;
    Rect view{0, 0, kWidth, kHeight};
    KivoArea() {
        Canvas::loadBuiltinFonts();
        canvas.useImage(kWidth, kHeight, 96);
        area.setText(toWide(body()));
        area.setCaret(area.text.size() / 2, false);
        paint();
    }
    // A frame: whole, or (as a window draws it) clipped to what the area says changed since the last one.
    void paint(bool damaged = false) {
        if (damaged) {
            Rect d = area.damage(canvas, true, true);
            std::vector<PixelRect> clip;
            if (d.width > 0 && d.height > 0) clip.push_back(canvas.coveringPixels(d));
            canvas.clipNextFrame(clip);
        }
        canvas.beginDraw();
        canvas.clear({1, 1, 1, 1});
        area.draw(canvas, view, font(), {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0.5f, 1, 0.3f}, true, true);
        canvas.endDraw();
    }
};

// Keystrokes come in runs: twenty letters typed, then taken back with twenty Backspaces, so the paragraph
// keeps its length however many run.
constexpr int kRun = 20;

void BM_TextAreaKeystroke(benchmark::State& state) {
    KivoArea k;
    int n = 0;
    for (auto _ : state) {
        if (n++ / kRun % 2)
            k.area.backspace(false);
        else
            k.area.insert(n % 6 == 0 ? u" " : u"e", true);
        k.paint(state.range(0) != 0);
    }
}

void BM_TextAreaLineDown(benchmark::State& state) {
    KivoArea k;
    for (auto _ : state) {
        k.area.moveLines(k.canvas, 1, false);
        if (k.area.caret >= k.area.text.size()) k.area.setCaret(0, false);
        k.paint(state.range(0) != 0);
    }
}

// The caret a line down within the view (ten lines down, then ten up): nothing scrolls.
void BM_TextAreaLineStep(benchmark::State& state) {
    KivoArea k;
    int n = 0;
    for (auto _ : state) {
        k.area.moveLines(k.canvas, n++ / 10 % 2 ? -1 : 1, false);
        k.paint(state.range(0) != 0);
    }
}

// The area in a real window of the same size on the X server, as the program shows it: keys delivered as
// the desktop delivers them, then the window's frame as GTK makes it (only what the window invalidated,
// drawn and sent to the X server, which is waited for).
class BenchOwner : public SurfaceOwner {
public:
    Theme theme;
    const Theme& currentTheme() const override { return theme; }
    Store* store() override { return nullptr; }
};

class AreaWindow : public Surface {
public:
    using Surface::Surface;
    TextArea body;
    void paint() override {
        if (!canvas.beginDraw()) return;
        hots.clear();
        canvas.clear({1, 1, 1, 1});
        textArea(body, {0, 0, kWidth, kHeight}, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0.5f, 1, 1}, font());
        canvas.endDraw();
    }
};

struct KivoWindow {
    BenchOwner owner;
    AreaWindow w{owner};
    KivoWindow() {
        Canvas::loadBuiltinFonts();
        w.body.setText(toWide(body()));
        w.body.setCaret(w.body.text.size() / 2, false);
        w.createWindow("Kivo text area bench", 0, 0, kWidth, kHeight, true);
        w.focusArea(&w.body);
        killWindowTimer(w.hwnd, kCaretTimer);  // no blink in between
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        frame();
    }
    void frame() {
        GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(nativeToplevel(w.hwnd)));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_updates(window, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        gdk_display_sync(gdk_display_get_default());
    }
    void key(int k) {
        WindowMessage m;
        m.code = MsgCode::keyDown;
        m.key = k;
        deliverMessage(w.hwnd, m);
    }
    void character(char16_t ch) {
        WindowMessage m;
        m.code = MsgCode::character;
        m.ch = ch;
        deliverMessage(w.hwnd, m);
    }
};

void BM_TextAreaKeystrokeOnScreen(benchmark::State& state) {
    KivoWindow k;
    int n = 0;
    for (auto _ : state) {
        if (n++ / kRun % 2)
            k.key(kKeyBackspace);
        else
            k.character(n % 6 == 0 ? u' ' : u'e');
        k.frame();
    }
}

void BM_TextAreaLineDownOnScreen(benchmark::State& state) {
    KivoWindow k;
    for (auto _ : state) {
        k.key(kKeyDown);
        if (k.w.body.caret >= k.w.body.text.size()) k.w.body.setCaret(0, false);
        k.frame();
    }
}

void BM_TextAreaLineStepOnScreen(benchmark::State& state) {
    KivoWindow k;
    int n = 0;
    for (auto _ : state) {
        k.key(n++ / 10 % 2 ? kKeyUp : kKeyDown);
        k.frame();
    }
}

// GtkTextView in a window of the same size, drawn into a picture.
struct GtkArea {
    GtkWidget* window;
    GtkWidget* view;
    GtkTextBuffer* buffer;
    cairo_surface_t* image;
    bool onScreen;
    explicit GtkArea(bool screen) : onScreen(screen) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
        view = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "textview { font: 14px \"DejaVu Sans\"; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        // In a scrolled window, as an editor shows it: the view is the window's size, not the text's.
        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_EXTERNAL);
        gtk_container_add(GTK_CONTAINER(scroller), view);
        gtk_container_add(GTK_CONTAINER(window), scroller);
        buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        std::string text = body();
        gtk_text_buffer_set_text(buffer, text.data(), static_cast<int>(text.size()));
        GtkTextIter middle;
        gtk_text_buffer_get_iter_at_offset(buffer, &middle, gtk_text_buffer_get_char_count(buffer) / 2);
        gtk_text_buffer_place_cursor(buffer, &middle);
        gtk_widget_show_all(window);
        gtk_widget_grab_focus(view);
        image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        settle();
        scrollToCursor();
        // Drawn into the picture, the window no longer paints itself on the display.
        if (!onScreen) gdk_window_freeze_updates(gtk_widget_get_window(window));
        paint();
    }
    ~GtkArea() {
        if (!onScreen) gdk_window_thaw_updates(gtk_widget_get_window(window));
        cairo_surface_destroy(image);
        gtk_widget_destroy(window);
    }
    // The view scrolled so that the cursor is in its middle, as ours starts. GtkTextView places lines it
    // has not laid out yet by estimate, so its own scroll-to-mark can leave the cursor far outside the view
    // (every keystroke then changes nothing on screen): the place is asked again until it holds.
    void scrollToCursor() {
        for (int tries = 0; tries < 20; ++tries) {
            GdkRectangle visible, cursor;
            cursorInView(visible, cursor);
            if (cursor.y >= visible.y + visible.height / 4 &&
                cursor.y + cursor.height <= visible.y + visible.height * 3 / 4)
                return;
            scrollTo(cursor.y - visible.height / 2);
            settle();
            gtk_container_check_resize(GTK_CONTAINER(window));
            settle();
        }
        std::fprintf(stderr, "GtkTextView would not show its cursor: its figures would draw nothing\n");
        std::exit(1);
    }
    // The view scrolled so that a cursor moved below it is on its last row, as an editor follows it.
    // GtkTextView leaves that to its frame clock's layout phase, which this loop never reaches.
    void followCursor() {
        GdkRectangle visible, cursor;
        cursorInView(visible, cursor);
        if (cursor.y + cursor.height > visible.y + visible.height)
            scrollTo(cursor.y + cursor.height - visible.height);
    }
    // The part of the text the view shows and the cursor's box, in the text's coordinates.
    void cursorInView(GdkRectangle& visible, GdkRectangle& cursor) {
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
        gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(view), &visible);
        gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view), &at, &cursor);
    }
    void scrollTo(double y) {
        gtk_adjustment_set_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)), y);
    }
    // Runs what GTK has queued: re-layout of changed lines and scrolling happen in its idle handlers.
    static void settle() {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }
    // A frame: sizes settled as GTK's layout phase does (the view refuses to draw before), then either the
    // whole window drawn into the picture, or GTK's own frame on the display: only what it invalidated,
    // drawn and sent to the X server, which is waited for.
    void paint() {
        settle();
        gtk_container_check_resize(GTK_CONTAINER(window));
        if (onScreen) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gdk_window_process_updates(gtk_widget_get_window(window), TRUE);
            G_GNUC_END_IGNORE_DEPRECATIONS
            gdk_display_sync(gdk_display_get_default());
            return;
        }
        cairo_t* cr = cairo_create(image);
        gtk_widget_draw(window, cr);
        cairo_destroy(cr);
        cairo_surface_flush(image);
    }
};

void BM_GtkTextViewKeystroke(benchmark::State& state) {
    GtkArea g(state.range(0) != 0);
    int n = 0;
    for (auto _ : state) {
        if (n++ / kRun % 2) {
            GtkTextIter at;
            gtk_text_buffer_get_iter_at_mark(g.buffer, &at, gtk_text_buffer_get_insert(g.buffer));
            gtk_text_buffer_backspace(g.buffer, &at, TRUE, TRUE);
        } else {
            gtk_text_buffer_insert_at_cursor(g.buffer, n % 6 == 0 ? " " : "e", 1);
        }
        g.paint();
    }
}

void BM_GtkTextViewLineDown(benchmark::State& state) {
    GtkArea g(state.range(0) != 0);
    for (auto _ : state) {
        g_signal_emit_by_name(g.view, "move-cursor", GTK_MOVEMENT_DISPLAY_LINES, 1, FALSE);
        g.followCursor();
        g.paint();
    }
}

void BM_GtkTextViewLineStep(benchmark::State& state) {
    GtkArea g(state.range(0) != 0);
    int n = 0;
    for (auto _ : state) {
        g_signal_emit_by_name(g.view, "move-cursor", GTK_MOVEMENT_DISPLAY_LINES, n++ / 10 % 2 ? -1 : 1,
                              FALSE);
        g.paint();
    }
}

// Growth check for pasted hostile text: one paragraph without a space, every letter carrying two marks,
// pasted and shown. Twice the text should take about twice the time.
void BM_TextAreaHostilePaste(benchmark::State& state) {
    std::u16string paste;
    while (paste.size() < static_cast<std::size_t>(state.range(0))) paste += u"a\u0301\u0302";
    for (auto _ : state) {
        state.PauseTiming();
        KivoArea k;
        k.area.setText(u"");
        k.paint();
        state.ResumeTiming();
        k.area.insert(paste, false);
        k.paint();
        k.area.insert(u"x", true);
        k.paint();
    }
}
BENCHMARK(BM_TextAreaHostilePaste)->Arg(1 << 18)->Arg(1 << 19)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TextAreaKeystroke)->ArgName("damaged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextAreaKeystrokeOnScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkTextViewKeystroke)->ArgName("screen")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextAreaLineDown)
    ->ArgName("damaged")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1000);
BENCHMARK(BM_TextAreaLineDownOnScreen)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_GtkTextViewLineDown)
    ->ArgName("screen")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1000);
BENCHMARK(BM_TextAreaLineStep)->ArgName("damaged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextAreaLineStepOnScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GtkTextViewLineStep)->ArgName("screen")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "text_area_bench needs a display: run it under xvfb-run\n");
        return 1;
    }
    // Without them no layout can be made and every figure would measure an empty area.
    if (!Canvas::loadBuiltinFonts()) {
        std::fprintf(stderr,
                     "text_area_bench needs the built-in fonts in resources/fonts: run scripts/setup\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
