#include "platform/image_decoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/image_format.h"

namespace kivo {

namespace {

const char* loaderName(ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return "png";
        case ImageFormat::jpeg:
            return "jpeg";
        case ImageFormat::gif:
            return "gif";
        case ImageFormat::bmp:
            return "bmp";
        case ImageFormat::ico:
            return "ico";
        case ImageFormat::webp:
            return "webp";
        default:
            return nullptr;
    }
}

// Premultiplied 0xAARRGGBB from gdk-pixbuf's RGB(A) bytes.
void convert(GdkPixbuf* pixbuf, DecodedImage& out) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    out.width = w;
    out.height = h;
    out.pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const guchar* row = data + size_t(y) * size_t(stride);
        std::uint32_t* dst = out.pixels.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x, row += channels) {
            std::uint32_t a = alpha ? row[3] : 255;
            std::uint32_t r = (row[0] * a + 127) / 255, g = (row[1] * a + 127) / 255,
                          b = (row[2] * a + 127) / 255;
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

bool withinLimits(const ImageHeader& h, const ImageLimits& limits) {
    if (h.width <= 0 || h.height <= 0 || h.width > limits.maxSide || h.height > limits.maxSide) return false;
    long long area = static_cast<long long>(h.width) * h.height;
    return area <= limits.maxPixels && area * h.frames <= limits.maxPixels;
}

// The format and announced size of bytes a decoder may be handed; false for any other bytes.
bool admitted(std::string_view bytes, const ImageLimits& limits, ImageFormat& format, ImageHeader& header) {
    format = sniffImageFormat(bytes);
    return loaderName(format) && readImageHeader(bytes, format, header) && withinLimits(header, limits);
}

}  // namespace

long long decodedImageBytes(std::string_view bytes, const ImageLimits& limits) {
    ImageFormat format;
    ImageHeader header;
    if (!admitted(bytes, limits, format, header)) return -1;
    // The decoder's own frames (4 bytes a pixel each) and our converted copy of the first.
    return static_cast<long long>(header.width) * header.height * 4 * (header.frames + 1);
}

bool decodeImage(std::string_view bytes, const ImageLimits& limits, DecodedImage& out) {
    out = DecodedImage();
    ImageFormat format;
    ImageHeader header;
    if (!admitted(bytes, limits, format, header)) return false;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName(format), nullptr);
    if (!loader) return false;
    // A truncated or damaged picture still shows what was decoded, as a browser's does: the results of
    // writing and closing only say whether all of it was.
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) {
        int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
        ImageHeader decoded;
        decoded.width = w;
        decoded.height = h;
        if (gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_n_channels(pixbuf) >= 3 &&
            withinLimits(decoded, limits))
            convert(pixbuf, out);
    }
    g_object_unref(loader);
    return !out.pixels.empty();
}

}  // namespace kivo
