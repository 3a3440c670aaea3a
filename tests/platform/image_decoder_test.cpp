#include "platform/image_decoder.h"

#include <gtest/gtest.h>

#include "platform/image_format.h"
#include "tests/support/read_file.h"

namespace kivo {
namespace {

std::string fixture(const std::string& name) {
    return test::readFile(std::string(KIVO_FIXTURES) + "/html/" + name);
}

TEST(ImageDecoder, DecodesTheAllowedFormatsByTheirBytes) {
    struct Case {
        const char* file;
        ImageFormat format;
    };
    const Case cases[] = {{"blue.gif", ImageFormat::gif},  {"blue.bmp", ImageFormat::bmp},
                          {"blue.ico", ImageFormat::ico},  {"blue.webp", ImageFormat::webp},
                          {"blue.jpg", ImageFormat::jpeg}, {"dot.png", ImageFormat::png}};
    for (const Case& c : cases) {
        std::string bytes = fixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(sniffImageFormat(bytes), c.format) << c.file;
        ImageHeader header;
        ASSERT_TRUE(readImageHeader(bytes, c.format, header)) << c.file;
        DecodedImage image;
        ASSERT_TRUE(decodeImage(bytes, ImageLimits(), image)) << c.file;
        EXPECT_EQ(image.width, header.width) << c.file;
        EXPECT_EQ(image.height, header.height) << c.file;
        ASSERT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height));
        std::uint32_t p = image.pixels[0];
        EXPECT_EQ(p >> 24, 0xFFu) << c.file;           // opaque
        EXPECT_GT(p & 0xFF, 0xE0u) << c.file;          // blue
        EXPECT_LT((p >> 16) & 0xFF, 0x20u) << c.file;  // no red
    }
}

TEST(ImageDecoder, RefusesOtherFormatsAndOversizedHeaders) {
    DecodedImage image;
    EXPECT_FALSE(decodeImage(fixture("blue.svg"), ImageLimits(), image));  // never handed to a loader
    EXPECT_FALSE(decodeImage("", ImageLimits(), image));
    EXPECT_FALSE(decodeImage("GIF89a", ImageLimits(), image));
    // 10,000 by 10,000 is over the area limit; refused from its header.
    EXPECT_FALSE(decodeImage(fixture("huge.png"), ImageLimits(), image));
    EXPECT_EQ(decodedImageBytes(fixture("huge.png"), ImageLimits()), -1);
    // 40,000 pixels wide (and 1 high) is over the side limit.
    std::string wide = fixture("dot.png");
    wide[16] = 0;
    wide[17] = 0;
    wide[18] = char(0x9C);
    wide[19] = 0x40;
    EXPECT_FALSE(decodeImage(wide, ImageLimits(), image));
    // A damaged picture decodes what it can or fails; it never crashes.
    std::string truncated = fixture("blue.jpg").substr(0, 100);
    decodeImage(truncated, ImageLimits(), image);
}

TEST(ImageDecoder, CountsTheFramesOfAnimations) {
    // A GIF with a 2 by 2 screen and three frames, one of them reaching 300 by 2.
    std::string gif("GIF89a\x02\x00\x02\x00\x00\x00\x00", 13);
    auto frame = [](int w) {
        std::string f("\x2C\0\0\0\0", 5);
        f += char(w & 0xFF);
        f += char(w >> 8);
        f += std::string("\x02\x00\x00\x02\x02\x44\x01\x00", 8);
        return f;
    };
    gif += frame(2) + frame(300) + frame(2) + ";";
    ImageHeader header;
    ASSERT_TRUE(readImageHeader(gif, ImageFormat::gif, header));
    EXPECT_EQ(header.frames, 3);
    EXPECT_EQ(header.width, 300);
    ImageLimits limits;
    limits.maxPixels = 1000;  // 300 by 2, three times over
    EXPECT_EQ(decodedImageBytes(gif, limits), -1);
}

}  // namespace
}  // namespace kivo
