// From a click on a cached row to the reader's first painted frame, against the floor of the same HTML
// through the bare HTML view (setHtml, layout, the first screen drawn), in the same run. The reader's
// side reads the cached body from the store (Session::cachedMessage, which parses it), builds the body
// (Surface::buildHtml) and paints the whole reader (header, body, attachments) into a 900 by 1000
// picture. Three mails: a plain letter, a 1 MiB HTML newsletter and a mail with 50 inline pictures. Run
// with --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true on a shared machine. Goal:
// within 1.3 times the floor, and the plain mail under 50 ms.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/ui/bench_mail.h"
#include "core/account.h"
#include "core/base64.h"
#include "format/text_to_html.h"
#include "platform/window.h"
#include "store/store.h"
#include "sync/session.h"
#include "ui/canvas.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"
#include "ui/surface_owner.h"

namespace {

using namespace kivo;

Theme benchTheme() {
    Theme t;
    t.id = "dark";
    // Every role gets the dark ground first; the roles set below must come after this loop or it
    // would overwrite them.
    for (Color& c : t.colors) c = {0.1f, 0.1f, 0.12f, 1};
    t[Role::text] = {0.9f, 0.9f, 0.92f, 1};
    t[Role::accent] = {0.13f, 0.83f, 0.93f, 1};
    t.displayFont = u"Oswald";
    t.bodyFont = u"DM Sans";
    t.readingFont = u"DM Sans";
    return t;
}

// The least a Surface needs from its owner here: a theme, no store and no remote pictures. The
// benchmark reads the mail through its own Session, not through this owner.
class BenchOwner : public SurfaceOwner {
public:
    Theme theme = benchTheme();
    const Theme& currentTheme() const override { return theme; }
    Store* store() override { return nullptr; }
    bool remoteImagesAllowed() override { return false; }
};

// A reader without a real window: it holds the state itself, points the Surface's reader at it,
// and paints only when the benchmark calls paint().
class ReaderWindow : public Surface {
public:
    explicit ReaderWindow(SurfaceOwner& o) : Surface(o) { reader = &state; }
    ~ReaderWindow() override { state.clear(); }
    ReaderState state;
    ReaderOptions options;
    void paint() override {
        if (!canvas.beginDraw()) return;
        // Emptied before drawReader, so each frame starts with an empty list, however many
        // iterations run on the same window.
        hots.clear();
        canvas.clear(theme()[Role::background]);
        // The size must match the picture given to useImage in Reader().
        drawReader({0, 0, 900, 1000}, state, options);
        canvas.endDraw();
    }
};

// Draws twelve overlapping bars and returns them as PNG bytes. The colours follow from the seed
// alone, so every run has the same pictures: seed 1 starts with red 37, green 17, blue 0.
std::string picture(int seed) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 120);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < 12; ++i) {
        cairo_set_source_rgb(cr, (seed * 37 + i * 11) % 256 / 255.0, (seed * 17 + i * 29) % 256 / 255.0,
                             (i * 53) % 256 / 255.0);
        cairo_rectangle(cr, i * 16, (i * 7) % 60, 40, 60);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    std::string png;
    // Cairo hands over the PNG in pieces. The callback must be a plain function pointer, so the
    // lambda captures nothing and gets the string through the closure argument.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(s);
    return png;
}

// Ends without the empty line that closes the headers: each mail adds its own Content-Type and
// then that line.
const std::string kHead =
    "From: Ann Example <ann@example.org>\r\nTo: Bo <bo@example.org>, Cy <cy@example.org>\r\n"
    "Subject: The weekly letter\r\nDate: Tue, 3 Mar 2026 10:00:00 +0000\r\nMessage-ID: <w@example.org>\r\n"
    "MIME-Version: 1.0\r\n";

std::string plainMail() {
    bench::Words w;
    std::string body;
    // An empty line follows every fifth line (i = 4, 9 and so on), which makes eight paragraphs of
    // five lines.
    for (int i = 0; i < 40; ++i) body += w.sentence(14) + "\r\n" + (i % 5 == 4 ? "\r\n" : "");
    return kHead + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

std::string newsletterMail() {
    return kHead + "Content-Type: text/html; charset=utf-8\r\n\r\n" + bench::newsletter(1 << 20);
}

// The HTML part comes first, then the 50 pictures. Picture i is shown by cid:p0@x, cid:p1@x and so
// on, and its part must carry the same id in angle brackets, or the link finds nothing.
std::string picturesMail() {
    bench::Words w;
    std::string html = "<html><body><h1>Photos of the week</h1>";
    for (int i = 0; i < 50; ++i)
        html += "<p>" + w.sentence(12) + "</p><img src=\"cid:p" + std::to_string(i) +
                "@x\" width=200 height=120>";
    html += "</body></html>";
    std::string raw = kHead +
                      "Content-Type: multipart/related; boundary=b\r\n\r\n--b\r\n"
                      "Content-Type: text/html; charset=utf-8\r\n\r\n" +
                      html + "\r\n";
    for (int i = 0; i < 50; ++i)
        raw += "--b\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <p" +
               std::to_string(i) + "@x>\r\n\r\n" + base64Encode(picture(i)) + "\r\n";
    return raw + "--b--\r\n";
}

// The numbering is shared with kNames and the ranges of both benchmarks; a new mail has to be
// added in all of these places.
std::string sourceOf(int which) {
    return which == 0 ? plainMail() : which == 1 ? newsletterMail() : picturesMail();
}

// A store holding the mail in its body cache, as a synchronised folder has it.
struct CachedFolder {
    // The process id keeps two runs at the same time out of each other's database.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kivo-reader-bench-" + std::to_string(getpid()));
    std::unique_ptr<Store> store;
    Account account;
    explicit CachedFolder(const std::string& raw) {
        std::filesystem::create_directories(dir);
        store = std::make_unique<Store>((dir / "kivo.sqlite").string());
        account.email = "bo@example.org";
        account.imapHost = "127.0.0.1";
        account.id = store->saveAccount(account);
        // Read back, so that the session works with the account as the store returns it.
        account = *store->account(account.id);
        store->saveFolderState(account.id, "INBOX", {1, 100, 1, 1, 0});
        // The folder name and uid 42 are what Reader() asks the session for; they must stay the
        // same in both places, or the message is not found.
        store->saveBody(account.id, "INBOX", 1, 42, raw);
    }
    ~CachedFolder() {
        // The store is closed first, so the database is no longer in use when its directory is
        // removed.
        store.reset();
        std::filesystem::remove_all(dir);
    }
};

const char* kNames[] = {"plain", "newsletter 1 MiB", "50 inline pictures"};

// Store, session and window are made once, outside the timing; an iteration is one click. The
// session is declared after the folder whose store it is given, so it is destroyed before that
// store.
void Reader(benchmark::State& state) {
    int which = static_cast<int>(state.range(0));
    state.SetLabel(kNames[which]);
    CachedFolder folder(sourceOf(which));
    Session session(*folder.store, folder.account);
    BenchOwner owner;
    ReaderWindow w(owner);
    createHeadlessWindow(&w, 900, 1000, 96);
    w.canvas.useImage(900, 1000, 96);
    w.options.accent = owner.theme[Role::accent];
    for (auto _ : state) {
        // The click: the pane is reset from the row, then the cached message arrives and is shown.
        w.state.clear();
        w.state.uid = 42;
        w.state.loading = true;
        // Inside the loop on purpose: reading and parsing the cached body are part of what the
        // reader is timed for.
        std::optional<Message> m = session.cachedMessage("INBOX", 42);
        if (!m) state.SkipWithError("not cached");
        w.state.message = std::make_unique<Message>(std::move(*m));
        w.state.loading = false;
        // The message must be in the state before this call, and the body built before paint(), so
        // that the first frame shows the mail.
        w.buildHtml(w.state, false);
        w.paint();
        benchmark::DoNotOptimize(w.state.bodyHeight);
    }
}

// The lower bound for Reader(): the message is parsed, plain text turned into HTML and the inline
// pictures decoded once before the loop, so only the view's own work is timed.
void Floor(benchmark::State& state) {
    int which = static_cast<int>(state.range(0));
    state.SetLabel(kNames[which]);
    Message m;
    m.raw = sourceOf(which);
    parseMessage(m);
    std::string html = m.html.empty() ? textToHtmlView(m.text, readerTextStyle(benchTheme())) : m.html;
    std::map<std::string, std::string> pictures;
    for (const auto& [cid, path] : m.inlineImages) pictures[cid] = attachmentData(m, path);
    Canvas canvas;
    canvas.useImage(900, 1000, 96);
    for (auto _ : state) {
        // A new view in each iteration, so no layout is reused; its destruction at the end of the
        // body is timed too.
        HtmlView view(canvas, [] {});
        // Set before setHtml and equal to the width given to layout(), so the view knows its final
        // width from the start.
        view.paneWidth = 812;
        view.setHtml(html, pictures, false);
        float h = view.layout(812);
        canvas.beginDraw();
        // Drawn at an offset into the 900 by 1000 picture: starting at y = 150, at most 850 pixels
        // of the mail's height are painted.
        view.draw(22, 150, {0, 0, 900, 1000});
        canvas.endDraw();
        benchmark::DoNotOptimize(h);
    }
}

// Wall-clock time, as the user waits for it, not the CPU time. The same index means the same mail
// in both, so Reader/1 is compared with Floor/1: a floor of 30 ms allows the reader 39 ms.
BENCHMARK(Reader)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Floor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The fonts are loaded once, before any benchmark runs, which is why this has its own main;
    // without them nothing is measured and the exit status is 1.
    if (!kivo::Canvas::loadBuiltinFonts()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
