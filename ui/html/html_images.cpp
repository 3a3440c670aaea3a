// Pictures of the HTML view: inline parts ("cid:"), data URLs and remote pictures, and drawing them into
// background layers (img elements are drawn as background layers too).

#include <algorithm>
#include <cmath>

#include "core/base64.h"
#include "core/percent_encoding.h"
#include "core/text.h"
#include "ui/html/html_container.h"
#include "ui/html/html_view.h"
#include "ui/html/remote_image_pool.h"

namespace kivo {

namespace {

// Tiles one call may draw: a 1-pixel picture repeated over a large area would otherwise take forever.
constexpr int kMaxTiles = 4000;

}  // namespace

// Books by compare-and-swap, so callers sharing the counter cannot together take more than is
// left. A failed exchange reloads `now`, and the loop tests the fresh value again. With 100 left,
// take(60) leaves 40; a second take(60) returns false and changes nothing.
bool ImageBudget::take(long long bytes) {
    long long now = left.load();
    while (now >= bytes)
        if (left.compare_exchange_weak(now, now - bytes)) return true;
    return false;
}

// A picture longer than the canvas draws on one side is kept reduced by a whole factor (each new pixel the
// mean of a square of old ones); its size for layout stays what the picture says.
void fitForDrawing(DecodedImage& px) {
    int factor = 1;
    // Finds the smallest whole factor that brings both sides within the limit. Were the limit
    // 4000, a side of 10000 would get factor 3 and become 3333, the one column left over being
    // dropped.
    while (px.width / factor > Canvas::kMaxPictureSide || px.height / factor > Canvas::kMaxPictureSide)
        ++factor;
    if (factor == 1) return;
    // A thin picture's short side can divide down to 0, as 2 / 3 does; one row or column is kept
    // then.
    int w = std::max(1, px.width / factor), h = std::max(1, px.height / factor);
    std::vector<std::uint32_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            int count = 0;
            // The bounds on the old picture matter when a side was raised to 1 and the square
            // reaches past the edge. `count` holds the pixels really summed, so the mean stays
            // right there.
            for (int j = 0; j < factor && y * factor + j < px.height; ++j)
                for (int i = 0; i < factor && x * factor + i < px.width; ++i, ++count) {
                    std::uint32_t p =
                        px.pixels[size_t(y * factor + j) * size_t(px.width) + size_t(x * factor + i)];
                    // The four bytes of a pixel are summed apart, so none carries into its
                    // neighbour, and each mean returns to its own place whatever the channel
                    // order.
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            std::uint32_t v = 0;
            for (int c = 0; c < 4; ++c) v |= (sum[c] / std::uint32_t(count)) << (8 * c);
            out[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    px.pixels = std::move(out);
    px.width = w;
    px.height = h;
}

// Booking comes before decoding, so a picture too large for the budget is refused before its
// pixels exist. After success, what exceeds four bytes per kept pixel is returned: of 96,000,000
// booked, a picture reduced to 3000 x 2000 keeps 24,000,000 and gives back 72,000,000.
void decodeHtmlImage(std::string_view bytes, ImageBudget& budget, HtmlImage& image) {
    long long need = decodedImageBytes(bytes, kMailImageLimits);
    // The sign is tested first because a negative amount would pass take() and raise the budget.
    if (need < 0 || !budget.take(need)) {
        image.failed = true;
        return;
    }
    if (!decodeImage(bytes, kMailImageLimits, image.pixels)) {
        budget.giveBack(need);
        image.failed = true;
        return;
    }
    // Copied before the reduction below overwrites the pixel dimensions, since get_image_size()
    // reports these to the layout.
    image.width = static_cast<std::uint32_t>(image.pixels.width);
    image.height = static_cast<std::uint32_t>(image.pixels.height);
    fitForDrawing(image.pixels);
    // Only the picture itself stays.
    budget.giveBack(std::max(0LL, need - static_cast<long long>(image.pixels.pixels.size()) * 4));
}

// Loading, measuring and drawing must all pass through here, or they would look under different
// keys. Null gives an empty string, which load_image() skips.
std::string normalizeImageUrl(const char* src) {
    if (!src) return "";
    std::string url = trim(src, " \t\r\n");
    if (url.compare(0, 2, "//") == 0) url = "https:" + url;
    return url;
}

// The pointer is copied under the lock, so the caller's picture outlives a change to the map. Null
// means nothing is stored yet; a failed picture is a non-null entry.
std::shared_ptr<HtmlImage> HtmlView::imageFor(const std::string& url) {
    std::lock_guard<std::mutex> lock(*imageLock);
    auto it = images->find(url);
    return it == images->end() ? nullptr : it->second;
}

void HtmlContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) {
    std::string url = normalizeImageUrl(src);
    if (url.empty() || view.imageFor(url)) return;  // a broken picture is not tried again
    // Takes the lock for the insertion alone, so decoding does not hold up others who need the
    // map.
    auto store = [&](std::shared_ptr<HtmlImage> image) {
        std::lock_guard<std::mutex> lock(*view.imageLock);
        (*view.images)[url] = std::move(image);
    };
    if (istartsWith(url, "cid:")) {
        std::string id = url.substr(4);
        auto it = view.cidImages.find(id);
        // The id as written goes first, so one that really contains a percent sign is matched
        // before its decoded form.
        if (it == view.cidImages.end()) it = view.cidImages.find(percentDecode(id));
        auto image = std::make_shared<HtmlImage>();
        if (it == view.cidImages.end())
            image->failed = true;
        else
            decodeHtmlImage(it->second, *view.budget, *image);
        store(std::move(image));
    } else if (istartsWith(url, "data:image/")) {
        auto image = std::make_shared<HtmlImage>();
        size_t comma = url.find(',');
        if (comma == std::string::npos || url.substr(0, comma).find(";base64") == std::string::npos)
            image->failed = true;
        else
            decodeHtmlImage(base64Decode(std::string_view(url).substr(comma + 1)), *view.budget, *image);
        store(std::move(image));
    } else if (istartsWith(url, "http://") || istartsWith(url, "https://")) {
        // Nothing is stored for a remote picture here, so one skipped while remote pictures are
        // off can still be fetched by a later call.
        if (view.allowRemote) view.startFetch(url);
    }
}

void HtmlContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*,
                                   litehtml::size& sz) {
    std::shared_ptr<HtmlImage> image = view.imageFor(normalizeImageUrl(src));
    if (image && !image->failed) {
        sz.width = static_cast<int>(image->width);
        sz.height = static_cast<int>(image->height);
    } else {
        sz.width = 0;
        sz.height = 0;
    }
}

void HtmlContainer::drawImage(const litehtml::background_paint& bg) {
    std::shared_ptr<HtmlImage> image = view.imageFor(normalizeImageUrl(bg.image.c_str()));
    if (!image || image->failed || image->pixels.pixels.empty()) return;
    const DecodedImage& px = image->pixels;
    const litehtml::position& clip = bg.clip_box;
    float w = static_cast<float>(bg.image_size.width > 0 ? bg.image_size.width : int(image->width));
    float h = static_cast<float>(bg.image_size.height > 0 ? bg.image_size.height : int(image->height));
    float x0 = static_cast<float>(bg.position_x), y0 = static_cast<float>(bg.position_y);
    float left = float(clip.x), top = float(clip.y), right = float(clip.right()),
          bottom = float(clip.bottom());
    view.canvas->pushClip({left, top, right - left, bottom - top});
    if (bg.repeat == litehtml::background_repeat_no_repeat) {
        view.canvas->drawPixels(px.pixels.data(), px.width, px.height, {x0, y0, w, h});
    } else {
        // Tiles cover the clip box from the picture's position outwards, in the directions the layer repeats.
        bool across = bg.repeat == litehtml::background_repeat_repeat ||
                      bg.repeat == litehtml::background_repeat_repeat_x;
        bool down = bg.repeat == litehtml::background_repeat_repeat ||
                    bg.repeat == litehtml::background_repeat_repeat_y;
        // Steps back or forward by whole tiles to the last start at or before the clip's edge.
        // With x0 50, left 5 and w 20, ceil(2.25) is 3 and the start is -10; with x0 10 and left
        // 95, ceil(-4.25) is -4 and the start is 90.
        float startX = across ? x0 - std::ceil((x0 - left) / w) * w : x0;
        float startY = down ? y0 - std::ceil((y0 - top) / h) * h : y0;
        // In a direction without repetition the end lies one tile after the start, so that loop
        // runs once.
        float endX = across ? right : x0 + w;
        float endY = down ? bottom : y0 + h;
        int tiles = 0;
        for (float ty = startY; ty < endY && tiles < kMaxTiles; ty += h)
            for (float tx = startX; tx < endX && tiles < kMaxTiles; tx += w, ++tiles)
                view.canvas->drawPixels(px.pixels.data(), px.width, px.height, {tx, ty, w, h});
    }
    view.canvas->popClip();
}

void HtmlView::startFetch(const std::string& url) {
    if (requested.count(url) || requested.size() >= 200) return;
    // Recorded before the job is queued, because imageFor() stays null while the fetch runs and a
    // repeated load would queue it again. Entries are not removed here, so failed fetches count
    // towards the 200 as well.
    requested.insert(url);
    RemoteImageJob job;
    job.url = url;
    job.images = images;
    job.imageLock = imageLock;
    job.alive = alive;
    job.budget = budget;
    job.onImageReady = onImageReady;
    RemoteImagePool::instance().add(std::move(job));
}

}  // namespace kivo
