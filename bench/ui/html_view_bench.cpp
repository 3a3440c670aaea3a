// Loading, laying out and drawing (the first 800 by 1000 screen) of mails at 800 DIPs wide, through the
// HtmlView, and the same HTML through bare litehtml (createFromUTF8, render, draw) with a trivial container
// that measures text by its length and draws nothing, in the same run. Run it with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true on a shared machine. Goal: the view
// costs at most 1.5 times the bare figure.
//
//   newsletter 1 MiB: table-laid, styled HTML with links, lists and pictures
//   plain: 3,000 paragraphs of text, as the reader makes of a plain-text mail
//   newsletter 100 KB: the same kind of mail at 100 KB (text-heavy: about 31,000 px tall)
//   service newsletter 100 KB: as mailing services write them, mostly inline styles, tracking links and
//     layout tables (about 5,000 px tall); goal: setHtml to the first painted frame under 30 ms (median)
//   font zoo: 20,000 spans of distinct sizes and weights (hostile); goal: under 2 s and 1 GiB (peakMiB is
//     the process's peak, so run it alone: --benchmark_filter=HtmlView/3)

#include <benchmark/benchmark.h>
#include <litehtml/litehtml.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench/ui/bench_mail.h"
#include "ui/canvas.h"
#include "ui/html/html_master_css.h"
#include "ui/html/html_view.h"

namespace {

using namespace kivo;

using bench::newsletter;
using bench::Words;

std::string plainMail() {
    Words w;
    std::string html = "<div style='font-family:monospace;white-space:pre-wrap'>";
    for (int i = 0; i < 3000; ++i) html += "<p>" + w.sentence(10 + int(w.next() % 40)) + "</p>";
    return html + "</div>";
}

// A newsletter as mailing services write it: most of its bytes are inline styles, tracking links and
// layout tables around short stories, with a phone layout in a media query; about 100 KB, a few screens.
std::string serviceNewsletter(size_t bytes) {
    Words w;
    const std::string text =
        "font-family:Helvetica,Arial,sans-serif;font-size:16px;line-height:24px;color:#333333;"
        "mso-line-height-rule:exactly;-webkit-text-size-adjust:100%;";
    auto link = [&](int n) {
        std::string token;
        for (int i = 0; i < 12; ++i) token += w.word();
        return "https://click.news.example/ls/click?upn=" + token + "-2BX" + std::to_string(n) +
               "-3D&amp;c=" + std::to_string(w.next() % 100000);
    };
    std::string html =
        "<!DOCTYPE html><html><head><meta "
        "charset='utf-8'><style>body{margin:0;padding:0}table{border-collapse:"
        "collapse}@media only screen and (max-width:620px){.full{width:100%!important}.stack{display:block!"
        "important;width:100%!important}}</style></head><body style='margin:0;background:#f1f1f1'>"
        "<div style='display:none;max-height:0;overflow:hidden'>" +
        w.sentence(20) +
        "</div>"
        "<table width='100%' cellpadding='0' cellspacing='0' border='0' bgcolor='#f1f1f1'><tr><td "
        "align='center'>"
        "<table class='full' width='600' cellpadding='0' cellspacing='0' border='0' bgcolor='#ffffff'>"
        "<tr><td style='padding:20px 30px'><a href='" +
        link(0) +
        "'><img src='cid:logo' width='160' height='40' "
        "style='display:block;border:0' alt='News'></a></td></tr>";
    int item = 0;
    while (html.size() < bytes) {
        ++item;
        html +=
            "<tr><td style='padding:0 30px 24px 30px'><table width='100%' cellpadding='0' cellspacing='0' "
            "border='0'><tr><td class='stack' width='180' valign='top' style='padding-right:20px'><a href='" +
            link(item) +
            "'><img src='cid:thumb' width='180' height='120' style='display:block;border:0;"
            "width:100%;height:auto' alt=''></a></td><td class='stack' valign='top' style='" +
            text +
            "'><h2 style='margin:0 0 8px 0;font-family:Georgia,serif;font-size:20px;line-height:26px;color:"
            "#111111;font-weight:normal'><a href='" +
            link(item) +
            "' style='color:#111111;text-decoration:"
            "none'>" +
            w.sentence(7) + "</a></h2><p style='margin:0 0 12px 0;" + text + "'>" + w.sentence(30) +
            "</p><table cellpadding='0' cellspacing='0' border='0'><tr><td bgcolor='#0a66c2' style='border-"
            "radius:4px;padding:8px 16px'><a href='" +
            link(item) +
            "' style='font-family:Helvetica,Arial,"
            "sans-serif;font-size:14px;color:#ffffff;text-decoration:none;font-weight:bold'>Read more</a>"
            "</td></tr></table></td></tr></table></td></tr>";
    }
    html +=
        "<tr><td style='padding:20px 30px;background:#fafafa;font-family:Helvetica,Arial,sans-serif;"
        "font-size:12px;line-height:18px;color:#888888'>" +
        w.sentence(25) + "<br><a href='" + link(0) +
        "' style='color:#888888'>Unsubscribe</a></td></tr></table></td></tr></table></body></html>";
    return html;
}

// Hostile: 20,000 spans of distinct sizes and weights, about 1 MiB.
std::string fontZoo() {
    std::string html;
    for (int i = 0; i < 20000; ++i)
        html += "<span style='font-size:" + std::to_string(1 + i % 397) +
                "px;font-weight:" + std::to_string(1 + (i * 37) % 999) + (i % 2 ? ";font-style:italic" : "") +
                "'>word " + std::to_string(i) + "</span> ";
    return html;
}

const std::string& mail(int which) {
    static const std::string news = newsletter(1024 * 1024);
    static const std::string plain = plainMail();
    static const std::string typical = newsletter(100 * 1024);
    static const std::string zoo = fontZoo();
    static const std::string service = serviceNewsletter(100 * 1024);
    const std::string* mails[] = {&news, &plain, &typical, &zoo, &service};
    return *mails[which];
}

const char* mailName(int which) {
    const char* names[] = {"newsletter 1 MiB", "plain", "newsletter 100 KB", "font zoo 20,000 spans",
                           "service newsletter 100 KB"};
    return names[which];
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// Text is measured as 0.55 em a byte (about what the view's fonts give), so both lay out alike.
class BareContainer : public litehtml::document_container {
public:
    litehtml::uint_ptr create_font(const char*, int size, int, litehtml::font_style, unsigned,
                                   litehtml::font_metrics* fm) override {
        if (fm) {
            fm->ascent = size;
            fm->descent = size / 4;
            fm->height = size + size / 4;
            fm->x_height = size / 2;
        }
        return litehtml::uint_ptr(size);
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const char* text, litehtml::uint_ptr font) override {
        return int(std::strlen(text) * font * 55 / 100);
    }
    void draw_text(litehtml::uint_ptr, const char*, litehtml::uint_ptr, litehtml::web_color,
                   const litehtml::position&) override {}
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 15; }
    const char* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
    void load_image(const char*, const char*, bool) override {}
    void get_image_size(const char*, const char*, litehtml::size& sz) override { sz = litehtml::size(); }
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
    void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&,
                      bool) override {}
    void set_caption(const char*) override {}
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
    void del_clip() override {}
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, 800, 100000);
    }
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = 800;
        media.height = 1000;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture = "US";
    }
};

void BM_BareLitehtml(benchmark::State& state) {
    const std::string& html = mail(int(state.range(0)));
    BareContainer container;
    litehtml::context context;
    context.load_master_stylesheet(htmlMasterCss().c_str());
    for (auto _ : state) {
        auto doc = litehtml::document::createFromUTF8(html.c_str(), &container, &context);
        doc->render(800);
        litehtml::position clip(0, 0, 800, 1000);
        doc->draw(0, 0, 0, &clip);
        benchmark::DoNotOptimize(doc->height());
        state.counters["height"] = doc->height();
        state.counters["width"] = doc->width();
        // Tearing the document down is not part of showing it.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetLabel(mailName(int(state.range(0))));
}

void BM_HtmlView(benchmark::State& state) {
    const std::string& html = mail(int(state.range(0)));
    Canvas::loadBuiltinFonts();
    Canvas canvas;
    canvas.useImage(800, 1000, 96);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<HtmlView>(canvas, std::function<void()>{});
        view->fromText = state.range(0) == 1;
        view->paneWidth = 800;  // the pane is known before the mail, as in the reader
        state.ResumeTiming();
        view->setHtml(html, {}, false);
        float height = view->layout(800);
        canvas.beginDraw();
        view->draw(0, 0, {0, 0, 800, 1000});
        canvas.endDraw();
        benchmark::DoNotOptimize(height);
        state.counters["height"] = height / view->scale;
        state.counters["width"] = view->width;
        // Tearing the view and its document down is not part of showing the mail.
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["peakMiB"] = peakMiB();
    state.SetLabel(mailName(int(state.range(0))));
}

BENCHMARK(BM_BareLitehtml)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlView)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
