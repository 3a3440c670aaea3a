#pragma once
// Pictures of an HTML document: inline parts of the message ("cid:"), base64 data URLs ("data:image/")
// and remote pictures ("http://", "https://"), decoded into pixels and shared between the view's image map
// and the fetches that fill it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/image_decoder.h"

namespace kivo {

struct HtmlImage {
    DecodedImage pixels;  // empty until decoded
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool failed = false;
};

// The decoded bytes one document may hold, booked before each decoding from the size the picture's header
// announces. Shared with the document's fetches.
struct ImageBudget {
    std::atomic<long long> left{256LL * 1024 * 1024};

    bool take(long long bytes);
    void giveBack(long long bytes) { left += bytes; }
};

// The limits of every picture in mail.
inline constexpr ImageLimits kMailImageLimits{32768, 64000000};

// The text an image is stored and looked up under: trimmed of spaces, tabs, CR and LF; "//" gets
// "https:" in front.
std::string normalizeImageUrl(const char* src);

// Decodes bytes into the image, within the picture limits and the budget; on failure `failed` is set.
// The bytes booked stay booked for as long as the document keeps the image.
void decodeHtmlImage(std::string_view bytes, ImageBudget& budget, HtmlImage& image);

}  // namespace kivo
