// Hostile mail: every trick of nesting, tables nested deep, a word without end, absurd font sizes and
// pictures. Each must show, and soon; none may crash.

#include "tests/ui/html/html_fixture.h"

#include "bench/support/timing.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "tests/support/repeat.h"
#include "ui/html/html_container.h"

namespace kivo {
namespace {

using test::repeat;

struct Hostile {
    const char* name;
    std::string html;
};

void PrintTo(const Hostile& hostile, std::ostream* out) {
    *out << hostile.name;
}

class HtmlHostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(HtmlHostile, ShowsSoonAndNeverCrashes) {
    const double started = bench::threadCpuMs();
    HtmlPicture p(800, 600);
    p.load("<p>visible</p>" + GetParam().html);
    p.paint();
    p.view.selectAll();
    p.view.selectedText();
    const double seconds = (bench::threadCpuMs() - started) / 1000;
    EXPECT_GT(p.height, 0);
    EXPECT_NE(p.run("visible"), nullptr);
    // A generous bound on this thread's own time with sanitizers (other programs on a loaded machine do
    // not count against it); the benchmark measures it properly.
    EXPECT_LT(seconds, 10.0) << GetParam().name;
}

std::string hugePngHeader() {
    // A PNG header announcing 100000 by 100000 pixels; nothing after it.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29);
    return png + std::string(4, '\0');
}

// Spans of thousands of distinct sizes and weights.
std::string fontZoo(int spans) {
    std::string html;
    for (int i = 0; i < spans; ++i)
        html += "<span style='font-size:" + std::to_string(1 + i % 397) +
                "px;font-weight:" + std::to_string(1 + (i * 37) % 999) + (i % 2 ? ";font-style:italic" : "") +
                "'>w</span>";
    return html;
}

const Hostile kHostile[] = {
    {"divs", repeat("<div>", 100000)},
    {"self-closed divs", repeat("<div/>", 20000)},
    {"stray end tags", repeat("<div></p></span></li></td>", 20000)},
    {"spans", repeat("<span>x", 3000)},
    {"formatting", repeat("<b><i>", 50000) + "x"},
    {"formatting reopened", repeat("<div><b a=1></div>x", 20000)},
    {"spans across divs", repeat("<span><div></span>", 20000)},
    {"tables", repeat("<table><tr><td>", 60) + "deep" + repeat("</td></tr></table>", 60)},
    {"tables without ends", repeat("<table><tr><td>x", 60)},
    {"long word", "<table><tr><td>" + std::string(100000, 'W') + "</td></tr></table>"},
    {"font sizes",
     "<p style='font-size:100000000px'>big</p><p style='font-size:-5px'>neg</p>"
     "<p style='font-size:1e30em'>em</p><font size=99999>f</font>"},
    {"font zoo", fontZoo(5000)},
    {"huge picture", "<img src='data:image/png;base64," + base64Encode(hugePngHeader()) + "'>"},
    {"tiles", "<div style=\"height:3000px;background:url('data:image/png;base64," +
                  base64Encode(htmlFixture("dot.png")) + "')\">t</div>"},
    {"deep lists", repeat("<ul><li>", 3000)},
    {"comments", repeat("<!--><div>", 50000)},
    {"tables made by a style sheet",
     "<style>.t{display:table}.c{display:table-cell}</style>" + repeat("<div class=t><div class=c>", 30)},
    {"inline tables made by style attributes", repeat("<span style='display:table'>", 40)},
    {"tables in a style below the depth bound",
     repeat("<div>", 120) + "<style>" + repeat("<table><tr><td>", 60) + "x</style>"},
};

// Each case named by its words, so a failure reads as what was tried.
std::string caseName(const ::testing::TestParamInfo<Hostile>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) name += isAsciiAlnum(*c) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Mail, HtmlHostile, ::testing::ValuesIn(kHostile), caseName);

TEST(HtmlFonts, ADocumentMakesFewFontsAndTheyGoWithIt) {
    HtmlPicture p(800, 600);
    p.load("<p>warm up</p>");
    p.paint();
    size_t before = p.canvas.fontsKept();
    p.load(fontZoo(600));
    p.paint();
    EXPECT_LE(p.canvas.fontsKept(), before + kMaxDocumentFonts);
    // Weights in hundreds: 450 is drawn as 500, as faces come.
    p.load("<span style='font-weight:450'>w</span>");
    p.paint();
    ASSERT_NE(p.run("w"), nullptr);
    // The next mail's fonts replace the last one's: the canvas does not keep collecting them.
    for (int i = 0; i < 3; ++i) {
        p.load(fontZoo(600 + i));
        p.paint();
    }
    EXPECT_LE(p.canvas.fontsKept(), before + kMaxDocumentFonts);
    {
        HtmlView other(p.canvas, {});
        other.setHtml(fontZoo(300), {}, false);
        other.layout(800);
    }
    EXPECT_LE(p.canvas.fontsKept(), before + kMaxDocumentFonts);
}

}  // namespace
}  // namespace kivo
