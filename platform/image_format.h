#pragma once
// The picture formats the program decodes, told apart by their first bytes (never by a name or a type the
// sender gave), and the pixel size their headers announce, read before anything is decoded.

#include <string_view>

namespace kivo {

enum class ImageFormat { unknown, png, jpeg, gif, bmp, ico, webp };

ImageFormat sniffImageFormat(std::string_view bytes);

// The largest picture the header announces (for an icon, its largest entry; for an animation, its canvas
// and every frame), and for animations the number of frames. False when the header cannot be read.
struct ImageHeader {
    long width = 0;
    long height = 0;
    long frames = 1;
};
bool readImageHeader(std::string_view bytes, ImageFormat format, ImageHeader& header);

}  // namespace kivo
