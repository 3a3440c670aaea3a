/*
 * Checks which pictures in a mail get drawn and what they may cost in tiles, memory and decoding
 * budget. The tests but the last load HTML into an HtmlPicture, then look at pixels or at the
 * view's own image records; the last calls the decoder directly with a hand-set budget. Pixels
 * count only after a paint, which draws over white, so white at a sampled point means no picture
 * was drawn there.
 */
#include <sys/resource.h>

#include "core/base64.h"
#include "tests/ui/html/html_fixture.h"

namespace kivo {
namespace {

// The type says PNG whatever the bytes are: the GIF cases below show all the same, so the declared
// type need not match the content.
std::string dataUrl(const std::string& bytes, const char* marker = ";base64") {
    return std::string("data:image/png") + marker + "," + base64Encode(bytes);
}

// The picture's colour at the middle of the first img (laid out alone at the document's top-left).
std::uint32_t firstImagePixel(HtmlPicture& p) {
    p.paint();
    return p.at(5, 5);
}

TEST(HtmlImages, InlineAndDataPicturesShow) {
    std::string blue = htmlFixture("blue.gif");
    struct Case {
        std::string html;
        std::map<std::string, std::string> cid;
        bool shows;
    };
    const Case cases[] = {
        {"<img src='" + dataUrl(blue) + "' width=20 height=20>", {}, true},
        {"<img src='" + dataUrl(blue, ";BASE64") + "' width=20 height=20>", {}, false},  // exact case only
        {"<img src='data:image/png,rawbytes' width=20 height=20>", {}, false},
        {"<img src='cid:part1@x' width=20 height=20>", {{"part1@x", blue}}, true},
        {"<img src='cid:a%20b@x' width=20 height=20>", {{"a b@x", blue}}, true},  // percent-encoded id
        {"<img src='cid:missing' width=20 height=20>", {{"other", blue}}, false},
        {"<img src='data:image/svg+xml;base64," + base64Encode(htmlFixture("blue.svg")) +
             "' width=20 height=20>",
         {},
         false},
        {"<img src='" + dataUrl(htmlFixture("huge.png")) + "' width=20 height=20>", {}, false},
        // Longer on one side than the canvas draws (32,768 by 2): shown reduced.
        {"<img src='" + dataUrl(htmlFixture("wide.png")) + "' width=20 height=20>", {}, true},
    };
    for (const Case& c : cases) {
        HtmlPicture p(100, 100);
        // Without a margin the 20 by 20 picture starts in the corner and covers the sampled point
        // (5, 5).
        p.load("<body style='margin:0'>" + c.html, c.cid);
        std::uint32_t pixel = firstImagePixel(p);
        if (c.shows)
            EXPECT_EQ(pixel, 0x0000FFu) << c.html.substr(0, 60);
        else
            EXPECT_EQ(pixel, 0xFFFFFFu) << c.html.substr(0, 60);
    }
}

TEST(HtmlImages, BrokenPicturesHaveNoSizeAndAreNotTriedAgain) {
    HtmlPicture p(100, 100);
    p.load("<img src='cid:nothing'><img src=' cid:nothing '>");
    std::shared_ptr<HtmlImage> image = p.view.imageFor("cid:nothing");
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->failed);
    // Both tags share one record, since the spaces around the second address do not count, and the
    // lookup above added none.
    EXPECT_EQ(p.view.images->size(), 1u);
}

TEST(HtmlImages, RemotePicturesWaitForPermission) {
    HtmlPicture p(100, 100);
    p.load("<img src='https://images.example/a.png'><img src='//images.example/b.png'>", {}, false);
    EXPECT_EQ(p.view.remoteCount, 2);
    EXPECT_TRUE(p.view.requested.empty());
    EXPECT_TRUE(p.view.images->empty());
}

// At 400 pixels wide, 4,000 tiles of one pixel fill 4,000 / 400 = 10 rows.
TEST(HtmlImages, TilesStopAtTheirLimit) {
    HtmlPicture p(400, 400);
    std::string dot = dataUrl(htmlFixture("dot.png"));
    p.load("<div style=\"height:400px;background:url('" + dot + "')\"></div>");
    p.paint();
    EXPECT_EQ(p.at(10, 2), 0x0000FFu);    // the first rows are tiled
    EXPECT_EQ(p.at(10, 300), 0xFFFFFFu);  // 4,000 one-pixel tiles end ten rows down
    p.load("<div style=\"height:50px;background:url('" + dot + "') no-repeat 10px 10px\"></div>");
    p.paint();
    EXPECT_EQ(p.at(10, 10), 0x0000FFu);
    EXPECT_EQ(p.at(12, 10), 0xFFFFFFu);
}

// The highest resident size so far, in kilobytes on Linux. It never falls, so memory taken and
// freed again still shows.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(HtmlImages, AHugePictureNeverTakesItsMemory) {
    std::string huge = htmlFixture("huge.png");  // 10,000 by 10,000: 400 MB once decoded
    HtmlPicture p(200, 200);
    // Fonts and other first-use costs land in the peak before it is measured.
    p.load("<p>warm up</p>");
    p.paint();
    long before = peakKilobytes();
    p.load("<img src='" + dataUrl(huge) + "'><img src='cid:h'>", {{"h", huge}});
    p.paint();
    EXPECT_LT(peakKilobytes() - before, 64 * 1024);
    EXPECT_TRUE(p.view.imageFor("cid:h")->failed);
}

TEST(HtmlImages, TheDocumentsBudgetBoundsItsPictures) {
    ImageBudget budget;
    budget.left = 100;  // bytes
    HtmlImage image;
    decodeHtmlImage(htmlFixture("blue.gif"), budget, image);  // 4 by 4: 64 bytes kept, 128 while decoding
    EXPECT_TRUE(image.failed);
    // 100 bytes would hold the 64 kept but not the 128 needed while decoding; 200 holds both, and
    // 136 remain afterwards.
    budget.left = 200;
    HtmlImage second;
    decodeHtmlImage(htmlFixture("blue.gif"), budget, second);
    EXPECT_FALSE(second.failed);
    EXPECT_EQ(budget.left.load(), 200 - 64);
}

}  // namespace
}  // namespace kivo
