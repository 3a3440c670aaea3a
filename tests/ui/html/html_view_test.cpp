#include "tests/ui/html/html_fixture.h"

#include <gmock/gmock.h>

#include <cmath>

#include "ui/html/html_container.h"

namespace kivo {
namespace {

// Colours as the picture stores them (0xRRGGBB).
bool near(std::uint32_t pixel, std::uint32_t want, int tolerance = 24) {
    for (int shift = 0; shift < 24; shift += 8) {
        int a = int((pixel >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

// Whether any pixel inside the rectangle (view units at 96 DPI) has roughly the colour.
bool anyPixel(const HtmlPicture& p, const TextRun& r, std::uint32_t colour) {
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x)
            if (near(p.at(x, y), colour, 60)) return true;
    return false;
}

TEST(HtmlView, PaintsTheNewsletterFixture) {
    HtmlPicture p(600, 480);
    p.load(htmlFixture("newsletter.html"), {{"logo@kivo", htmlFixture("logo.png")}});
    p.paint();
    // Looked at by hand: build/…/html_newsletter.png.
    p.canvas.savePng("html_newsletter.png");

    EXPECT_TRUE(near(p.at(3, 3), 0xF0F0F0));         // the outer block's grey background
    EXPECT_TRUE(near(p.at(11, 200), 0x3366CC, 60));  // the card's blue border, left side
    EXPECT_TRUE(near(p.at(300, 200), 0xFFFFFF));     // inside the card
    const TextRun* green = p.run("Green");
    ASSERT_NE(green, nullptr);
    EXPECT_TRUE(near(p.at(int(green->left) - 2, int(green->top) + 2), 0x00AA00));  // the cell's background
    const TextRun* title = p.run("Weekly");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(anyPixel(p, *title, 0xCC0000));  // red heading text
    const TextRun* link = p.run("link");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(anyPixel(p, *link, 0x1A5FD0));  // the program's link colour wins over the defaults
    // The inline picture (a 40 by 20 red PNG) is drawn where its text's line begins.
    const TextRun* picture = p.run("picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(near(p.at(int(picture->left) - 20, int(picture->bottom) - 8), 0xFF0000));
}

TEST(HtmlView, DrawsAtTheOriginAndWithinTheClip) {
    HtmlPicture p(300, 200);
    p.load("<div style='background:#0000ff;height:50px'></div>");
    ASSERT_TRUE(p.canvas.beginDraw());
    p.canvas.clear({1, 1, 1, 1});
    p.view.draw(20, 30, {0, 0, 300, 60});  // the clip cuts the block at y 60
    p.canvas.endDraw();
    EXPECT_TRUE(near(p.at(25, 35), 0x0000FF));
    EXPECT_TRUE(near(p.at(10, 35), 0xFFFFFF));  // left of the origin
    EXPECT_TRUE(near(p.at(25, 25), 0xFFFFFF));  // above the origin
    EXPECT_TRUE(near(p.at(25, 70), 0xFFFFFF));  // below the clip
}

TEST(HtmlView, ShrinksMailWiderThanThePane) {
    struct Case {
        float pane;
        bool fromText;
        float width;  // laid out at
        float scale;
    };
    // Never below 0.75, where text gets hard to read: the rest is scrolled sideways.
    for (Case c : {Case{1000, false, 1200, 1000.0f / 1200}, Case{500, false, 500 / 0.75f, 0.75f},
                   Case{200, false, 200 / 0.75f, 0.75f}, Case{50, false, 50, 1}, Case{500, true, 500, 1}}) {
        HtmlPicture p(600, 100);
        p.view.fromText = c.fromText;
        p.view.setHtml("<table width=1200 cellspacing=0><tr><td>wide</td></tr></table>", {}, false);
        float height = p.view.layout(c.pane);
        EXPECT_NEAR(p.view.width, c.width, 0.5) << c.pane;
        EXPECT_NEAR(p.view.scale, c.scale, 0.001) << c.pane;
        EXPECT_NEAR(p.view.contentWidth(), c.fromText ? 1200 : std::max(c.pane, 1200 * c.scale), 1) << c.pane;
        EXPECT_GT(height, 0);
    }
    // White space the engine set beyond the content, and hidden elements, are not content.
    HtmlPicture p(600, 100);
    p.load("<div style='width:590px'>text <span style='display:none'>" + std::string(300, 'x') +
           "</span></div>");
    EXPECT_EQ(p.view.scale, 1.0f);
}

std::string selected(HtmlPicture& p) {
    p.paint();
    return p.view.selectedText();
}

TEST(HtmlView, SelectAllCopiesCleanText) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<p>First paragraph</p><p>Second one</p>", "First paragraph\n\nSecond one"},
        {"<div>line one<br>line two</div>", "line one\nline two"},
        {"<table cellspacing=8><tr><td>left</td><td>right</td></tr></table>", "left right"},
        {"<ul><li>apple</li><li>pear</li></ul>", "\u2022 apple\n\u2022 pear"},
        {"<ol><li>apple</li><li>pear</li></ol>", "1. apple\n2. pear"},
        {"<table><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr></table>", "a1 b1\na2 b2"},
        {"<p>  spaced   words  </p>", "spaced words"},
        {"<div style='display:table'><div style='display:table-cell'>left</div>"
         "<div style='display:table-cell;padding-left:8px'>right</div></div>",
         "left right"},
    };
    for (const Case& c : cases) {
        HtmlPicture p(400, 300);
        p.load(c.html);
        p.view.selectAll();
        EXPECT_EQ(selected(p), c.text) << c.html;
    }
}

TEST(HtmlView, MailTooDeepToParseShowsItsTextWithReferencesRead) {
    std::string html;
    for (int i = 0; i < 2000; ++i) html += "<div>";
    html += "Tom &amp; Jerry &lt;b&gt; caf&eacute;";
    HtmlPicture p(400, 300);
    p.load(html);
    p.view.selectAll();
    EXPECT_THAT(selected(p), ::testing::HasSubstr("Tom & Jerry <b> caf\u00e9"));
}

TEST(HtmlView, DragSelectsFromWordToWord) {
    HtmlPicture p(400, 200);
    p.load("<p>one two three four</p>");
    p.paint();
    const TextRun* two = p.run("two");
    const TextRun* three = p.run("three");
    ASSERT_TRUE(two && three);
    float y = (two->top + two->bottom) / 2;
    p.view.beginSelection(two->left + 1, y);
    EXPECT_FALSE(p.view.extendSelection(two->left + 2, y + 1));  // within 2 units: still a click
    EXPECT_TRUE(p.view.extendSelection(three->right - 1, y));
    EXPECT_EQ(selected(p), "two three");
}

TEST(HtmlView, DoubleClickSelectsOneWordAndNotASpace) {
    HtmlPicture p(400, 200);
    p.load("<p>alpha beta gamma</p>");
    p.paint();
    const TextRun* beta = p.run("beta");
    ASSERT_NE(beta, nullptr);
    const TextRun* space = nullptr;
    for (const TextRun& r : p.view.runs)
        if (r.text == " ") space = &r;
    if (space) {
        EXPECT_FALSE(p.view.selectWordAt((space->left + space->right) / 2, (space->top + space->bottom) / 2));
    }
    EXPECT_TRUE(p.view.selectWordAt((beta->left + beta->right) / 2, (beta->top + beta->bottom) / 2));
    EXPECT_EQ(selected(p), "beta");
}

TEST(HtmlView, HighlightJoinsTheWordsOfALine) {
    HtmlPicture p(400, 100);
    p.load("<p>alpha beta</p><p>gamma</p>");
    p.view.selectionColor = {1, 0, 0, 1};
    p.view.selectAll();
    p.paint();
    const TextRun* alpha = p.run("alpha");
    const TextRun* beta = p.run("beta");
    ASSERT_TRUE(alpha && beta);
    int y = int(alpha->top) + 1;
    // The gap between the words is highlighted too.
    EXPECT_TRUE(near(p.at(int((alpha->right + beta->left) / 2), y), 0xFF0000));
    // Right of the last word of the line it is not.
    EXPECT_TRUE(near(p.at(int(beta->right) + 20, y), 0xFFFFFF));
}

TEST(HtmlView, ListMarkersAreNumbered) {
    struct Case {
        const char* html;
        std::vector<std::string> markers;
    };
    std::string many = "<ol type=a>";
    for (int i = 0; i < 28; ++i) many += "<li>x</li>";
    many += "</ol>";
    const Case cases[] = {
        {"<ol><li>x</li><li>y</li><li>z</li></ol>", {"1.", "2.", "3."}},
        {"<ol style='list-style-type:upper-alpha'><li>x</li><li>y</li></ol>", {"A.", "B."}},
        {"<ol type=i><li>x</li><li>y</li></ol>", {"i.", "ii."}},
        // The layout engine numbers these itself, as browsers do.
        {"<ol style='list-style-type:upper-roman'><li>x</li><li>y</li></ol>", {"I.", "II."}},
        {many.c_str(), {}},
    };
    for (const Case& c : cases) {
        HtmlPicture p(400, 900);
        p.load(c.html);
        p.paint();
        std::vector<std::string> markers;
        for (const TextRun& r : p.view.runs)
            if (r.text.size() >= 2 && r.text.back() == '.') markers.push_back(r.text);
        if (c.markers.empty()) {
            // Letters run a to z, then aa, ab, as browsers count.
            ASSERT_EQ(markers.size(), 28u);
            EXPECT_EQ(markers[25], "z.");
            EXPECT_EQ(markers[26], "aa.");
        } else {
            EXPECT_EQ(markers, c.markers) << c.html;
        }
    }
}

TEST(HtmlView, ResolvesFontFamilies) {
    ASSERT_TRUE(Canvas::loadBuiltinFonts());
    struct Case {
        const char* list;
        const char* family;
    };
    const Case cases[] = {
        {"\"Helvetica Neue\", Arial, sans-serif", "Arial"},
        {"'Courier New', monospace", "monospace"},  // Courier New is not installed here
        {"", "sans-serif"},
        {"cursive, fantasy", "sans-serif"},
        {"Times New Roman", "serif"},
        {"NoSuchFont, DM Sans, serif", "DM Sans"},  // a family built into the program
        {" dejavu sans ", "dejavu sans"},           // installed: taken as written
        {"-apple-system, BlinkMacSystemFont, Roboto", "sans-serif"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveFontFamily(c.list), c.family) << c.list;
}

TEST(HtmlView, FontsAreClampedAndDecorated) {
    HtmlPicture p(400, 100);
    HtmlContainer container(p.view);
    litehtml::font_metrics fm;
    auto font = container.create_font("DM Sans", 1000000, 1000, litehtml::fontStyleNormal,
                                      litehtml::font_decoration_underline, &fm);
    auto* f = reinterpret_cast<HtmlFont*>(font);
    EXPECT_EQ(f->spec.size, float(kMaxFontSize));
    EXPECT_EQ(f->spec.weight, 900);
    EXPECT_EQ(f->decoration, kUnderline);
    EXPECT_TRUE(fm.draw_spaces);
    container.delete_font(font);
    font = container.create_font("DM Sans", 0, 50, litehtml::fontStyleItalic, 0, &fm);
    f = reinterpret_cast<HtmlFont*>(font);
    EXPECT_EQ(f->spec.size, 1.0f);
    EXPECT_EQ(f->spec.weight, 100);
    EXPECT_TRUE(f->spec.italic);
    container.delete_font(font);
}

TEST(HtmlView, MediaQueriesAnswerForThePaneWidth) {
    // Two columns that a phone-sized screen stacks.
    const std::string html =
        "<style>.col{display:inline-block;width:280px} @media "
        "(max-width:700px){.col{display:block;width:auto}}"
        "</style><div class=col>left</div><div class=col>right</div>";
    auto sideBySide = [](HtmlPicture& p) {
        p.paint();
        const TextRun *l = p.run("left"), *r = p.run("right");
        return l && r && l->top == r->top;
    };
    HtmlPicture p(1200, 300);
    p.load(html);  // made at the view's first width, laid out at 1200
    EXPECT_TRUE(sideBySide(p));
    p.height = p.view.layout(500);
    EXPECT_FALSE(sideBySide(p));
    // The next mail, made while the view still had the narrow pane, then laid out wide.
    p.view.setHtml(html, {}, false);
    p.height = p.view.layout(1200);
    EXPECT_TRUE(sideBySide(p));
    // A newsletter whose phone rules widen its tables, made narrow and laid out wide, is not left wider
    // than the pane by what those rules did.
    p.view.setHtml(
        test::readFile(std::string(KIVO_SOURCE_DIR) + "/bench/ui/html_corpus/01-newsletter-two-column.html"),
        {}, false);
    p.view.layout(500);
    p.view.layout(800);
    EXPECT_EQ(p.view.scale, 1.0f);
}

TEST(HtmlView, StyleSheetsWrappedInCommentMarkersApply) {
    // As mail written in word processors wraps them: the first rule counts too.
    HtmlPicture p(600, 200);
    p.load("<style><!--\np.x { margin: 0; line-height: 20px }\n--></style><p class=x>a</p><p class=x>b</p>");
    EXPECT_FLOAT_EQ(p.height, 40);
}

TEST(HtmlView, RightToLeftLinesReadFromTheRight) {
    HtmlPicture p(500, 120);
    p.load(
        "<div dir=rtl>\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d8\u05d5\u05d1</div>"
        "<div>abc \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd def</div>"
        "<div dir=rtl>\u0645\u0631\u0641\u0642 \u062a\u0642\u0631\u064a\u0631_2024.pdf "
        "\u0627\u0644\u064a\u0648\u0645</div>");
    p.paint();
    auto left = [&](const char* word, float top) {
        for (const TextRun& r : p.view.runs)
            if (r.text == word && std::fabs(r.top - top) < 1) return r.left;
        ADD_FAILURE() << word;
        return -1.0f;
    };
    const char *shalom = "\u05e9\u05dc\u05d5\u05dd", *olam = "\u05e2\u05d5\u05dc\u05dd",
               *tov = "\u05d8\u05d5\u05d1";
    // A right-to-left paragraph: the first word at the right, aligned right.
    float line = p.run(shalom)->top;
    EXPECT_GT(left(shalom, line), left(olam, line));
    EXPECT_GT(left(olam, line), left(tov, line));
    EXPECT_GT(left(shalom, line), 400);
    // Hebrew inside an English line: the English stays in place, the Hebrew words swap.
    float mixed = p.run("abc")->top;
    EXPECT_LT(left("abc", mixed), left(olam, mixed));
    EXPECT_LT(left(olam, mixed), left(shalom, mixed));
    EXPECT_LT(left(shalom, mixed), left("def", mixed));
    // An attachment name sits between the words around it as in a browser: after the first word, leftwards.
    const TextRun* file = p.run("\u062a\u0642\u0631\u064a\u0631_2024.pdf");
    ASSERT_NE(file, nullptr);
    EXPECT_LT(file->left, left("\u0645\u0631\u0641\u0642", file->top));
    EXPECT_GT(file->left, left("\u0627\u0644\u064a\u0648\u0645", file->top));
    // Copied, the text keeps the order it was written in.
    p.view.selectAll();
    EXPECT_THAT(p.view.selectedText(), ::testing::StartsWith(std::string(shalom) + " " + olam + " " + tov));
}

TEST(HtmlView, CentreCentresItsTables) {
    HtmlPicture p(600, 100);
    p.load("<center><table width=200 cellspacing=0 cellpadding=0><tr><td>x</td></tr></table></center>");
    p.paint();
    // The table spans 200 to 400 and the text is centred in it (at 0 to 200 before).
    ASSERT_NE(p.run("x"), nullptr);
    EXPECT_GT(p.run("x")->left, 250);
    EXPECT_LT(p.run("x")->right, 350);
}

TEST(HtmlView, AbsurdFontSizesAreBoundedBeforeLayout) {
    // Line heights and lengths in em come from the bounded size, not the one asked for.
    for (const char* html :
         {"<div style='font-size:999999px;line-height:1'>x</div><p>after</p>",
          "<div style='font-size:99999em'><p style='margin:1em 0'>x</p></div><p>after</p>",
          "<div style='font-size:999999px'><div style='font-size:50%'>x</div></div><p>after</p>",
          "<ol><li style='font-size:999999px;line-height:1'>x</li></ol><p>after</p>"}) {
        HtmlPicture p(600, 400);
        p.load(html);
        EXPECT_LT(p.height, 6 * kMaxFontSize) << html;
        p.paint(0, 0);
        p.view.selectAll();
        EXPECT_THAT(p.view.selectedText(), ::testing::EndsWith("after")) << html;
    }
}

TEST(HtmlView, LineBreaksOnALineOfTheirOwnMakeBlankLines) {
    auto heightOf = [](const std::string& html) {
        HtmlPicture p(600, 400);
        p.load("<div style='font-size:15px;line-height:20px'>" + html + "</div>");
        return p.height;
    };
    const std::pair<const char*, int> cases[] = {
        {"line one<br>line two", 2},
        {"line one<br><br>line three", 3},
        {"line one<br>\n<br>\nline three", 3},
        {"<div>a</div><div><br></div><div>b</div>", 3},
        {"<div>a<br></div><div>b</div>", 2},
        {"<b>a</b><br><br><i>b</i>", 3},
        {"a<span><br></span>b", 2},
        {"<br>a", 2},
        {"<p style='margin:0'>a<br>b<br>c</p>", 3},
    };
    for (const auto& [html, lines] : cases) EXPECT_FLOAT_EQ(heightOf(html), 20.0f * lines) << html;
    // Copied, a blank line is a blank line.
    HtmlPicture p(600, 200);
    p.load("line one<br><br>line three");
    p.paint();
    p.view.selectAll();
    EXPECT_EQ(p.view.selectedText(), "line one\n\nline three");
}

TEST(HtmlView, LongWordsBreakInsteadOfWideningTheMail) {
    HtmlPicture p(400, 300);
    std::string word(300, 'w');
    p.load("<table><tr><td>" + word + "</td></tr></table><p>https://example.org/" + word + "</p>");
    EXPECT_EQ(p.view.scale, 1);
    p.paint();
    int pieces = 0;
    for (const TextRun& r : p.view.runs) {
        EXPECT_LE(r.right, 400) << r.text;
        pieces += r.text.find("www") != std::string::npos;
    }
    EXPECT_GT(pieces, 10);
    // Copied, the pieces come back whole (each wrapped line is a line of the copy).
    p.view.selectAll();
    std::string copied = p.view.selectedText();
    std::erase(copied, '\n');
    EXPECT_EQ(copied, word + "https://example.org/" + word);
}

TEST(HtmlView, TransformsTextByUnicodeRules) {
    HtmlPicture p(400, 200);
    p.load(
        "<p style='text-transform:uppercase'>straße</p><p style='text-transform:capitalize'>élan vital</p>"
        "<p style='text-transform:lowercase'>ÉCOLE</p>");
    p.paint();
    EXPECT_NE(p.run("STRASSE"), nullptr);
    EXPECT_NE(p.run("Élan"), nullptr);
    EXPECT_NE(p.run("Vital"), nullptr);
    EXPECT_NE(p.run("école"), nullptr);
}

TEST(HtmlView, CountsRemoteReferencesAndRemovesActiveElements) {
    struct Case {
        const char* html;
        int remote;
        std::string text;  // all of it selected and copied
    };
    const Case cases[] = {
        {"<img src='https://a.example/x.png'><img src=//b.example/y.png>"
         "<div style=\"background:url( 'http://c.example/z.png')\">t</div><img src=\"cid:q\">",
         3, "t"},
        {"<p>a<script>document.write('x')</script>b</p>", 0, "ab"},
        {"<p>a<SCRIPT type=x>oops</script >b</p>", 0, "ab"},
        {"<p>a<script>b", 0, "a"},
        {"<p>a<link rel=stylesheet href=x.css>b</p>", 0, "ab"},
        {"<p>a<linkx>b</linkx></p>", 0, "ab"},
        {"<p>a<scripts>b</scripts></p>", 0, "ab"},
        {"<p>a<iframe src=x>in</iframe><noscript>n</noscript>b</p>", 0, "ab"},
        // A void element, and plug-ins: their tags go, their fallback and everything after them stay.
        {"<p>a<embed src=movie.swf>b</p><p>after</p>", 0, "ab\n\nafter"},
        {"<p>a<object data=x.swf><param name=q value=1>fallback</object>b</p>", 0, "afallbackb"},
        {"<p>a<object data=x.swf>b</p><p>after</p>", 0, "ab\n\nafter"},
        {"<p>a<applet code=x>old</applet>b</p>", 0, "aoldb"},
    };
    for (const Case& c : cases) {
        HtmlPicture p(400, 200);
        p.load(c.html);
        EXPECT_EQ(p.view.remoteCount, c.remote) << c.html;
        p.view.selectAll();
        EXPECT_EQ(selected(p), c.text) << c.html;
    }
}

TEST(HtmlView, LinksReportTheirAddress) {
    HtmlPicture p(400, 200);
    std::string clicked;
    p.view.onLink = [&](const std::string& url) { clicked = url; };
    p.load("<p>go <a href='https://example.org/a?b=1'>there <span>now</span></a> or not</p>");
    p.paint();
    const TextRun* now = p.run("now");
    const TextRun* go = p.run("go");
    ASSERT_TRUE(now && go);
    float x = (now->left + now->right) / 2, y = (now->top + now->bottom) / 2;
    EXPECT_EQ(p.view.linkAt(x, y), "https://example.org/a?b=1");
    EXPECT_EQ(p.view.linkAt((go->left + go->right) / 2, y), "");
    p.view.mouseMove(x, y);
    EXPECT_EQ(p.view.cursor, "pointer");
    p.view.mouseDown(x, y);
    p.view.mouseUp(x, y);
    EXPECT_EQ(clicked, "https://example.org/a?b=1");
    p.view.mouseLeave();
    EXPECT_EQ(p.view.cursor, "auto");
}

TEST(HtmlView, WithoutADocumentEverythingIsEmpty) {
    HtmlPicture p(100, 100);
    EXPECT_EQ(p.view.layout(100), 0);
    EXPECT_FALSE(p.view.mouseMove(1, 1));
    EXPECT_EQ(p.view.linkAt(1, 1), "");
    p.view.selectAll();
    EXPECT_EQ(p.view.selectedText(), "");
    p.paint();
    EXPECT_TRUE(p.view.runs.empty());
}

}  // namespace
}  // namespace kivo
