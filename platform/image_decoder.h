#pragma once
// Decoding pictures from mail into pixels (gdk-pixbuf). Only PNG, JPEG, GIF, BMP, ICO and WebP are ever
// handed to a decoder, chosen by the bytes themselves; the size the header announces is checked against
// the caller's limits before any decoding starts. Safe on any thread.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kivo {

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // premultiplied 0xAARRGGBB, row by row
};

struct ImageLimits {
    long maxSide = 32768;
    long long maxPixels = 64000000;  // width times height, every frame of an animation counted
};

// The first frame of the picture. False for other formats, a header over the limits, or a decoding
// failure.
bool decodeImage(std::string_view bytes, const ImageLimits& limits, DecodedImage& out);

// The memory a decoding of these bytes may take (the limits' check passed), in bytes; -1 when the bytes
// would not be decoded. Lets a caller book its budget before decoding.
long long decodedImageBytes(std::string_view bytes, const ImageLimits& limits);

}  // namespace kivo
