/*
 * Recognises a picture's format by its signature and reads the announced size straight from the
 * header bytes. A caller sniffs first and passes the format to readImageHeader, which resets the
 * result and picks that format's reader. The readers check lengths before fetching numbers through
 * the byte helpers, which check nothing themselves. The icon reader sniffs again for each entry,
 * since one may hold a PNG or a bare bitmap.
 */
#include "platform/image_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kivo {

namespace {

// Bytes pass through uint8_t so that one of 0x80 or more is not sign-extended where char is
// signed.
std::uint32_t be16(std::string_view b, size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint8_t(b[at + 1]);
}
std::uint32_t be32(std::string_view b, size_t at) {
    return (be16(b, at) << 16) | be16(b, at + 2);
}
std::uint32_t le16(std::string_view b, size_t at) {
    return std::uint8_t(b[at]) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}
std::uint32_t le24(std::string_view b, size_t at) {
    return le16(b, at) | (std::uint32_t(std::uint8_t(b[at + 2])) << 16);
}
std::uint32_t le32(std::string_view b, size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// IHDR must be the first chunk: 8 signature bytes and a 4-byte length put its name at 12 and its
// sizes at 16 and 20.
bool pngSize(std::string_view b, ImageHeader& h) {
    if (b.size() < 24 || b.compare(12, 4, "IHDR") != 0) return false;
    h.width = be32(b, 16);
    h.height = be32(b, 20);
    return true;
}

// Walks the segments after the two-byte start marker until a frame header gives the size; running
// out of bytes first is a failure.
bool jpegSize(std::string_view b, ImageHeader& h) {
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (std::uint8_t(b[at]) != 0xFF) return false;
        std::uint8_t marker = std::uint8_t(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        std::uint32_t length = be16(b, at + 2);
        // C4, C8 and CC lie within the range of the frame markers but do not start a frame.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return false;
            h.height = be16(b, at + 5);
            h.width = be16(b, at + 7);
            return true;
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
        // followed by one at 20.
        if (length < 2) return false;
        at += 2 + length;
    }
    return false;
}

// The logical screen and every frame's rectangle; the decoder keeps every frame of an animation.
bool gifSize(std::string_view b, ImageHeader& h) {
    if (b.size() < 13) return false;
    h.width = le16(b, 6);
    h.height = le16(b, 8);
    h.frames = 0;
    size_t at = 13;
    // A colour table has 3 bytes for each of 2^(n+1) colours, n being the low three bits: n = 7
    // skips 3 << 8 = 768 bytes.
    if (std::uint8_t(b[10]) & 0x80) at += 3u << ((std::uint8_t(b[10]) & 7) + 1);
    while (at < b.size()) {
        std::uint8_t block = std::uint8_t(b[at]);
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {       // extension: label, then data sub-blocks
            // The sub-blocks that follow are skipped by the loop shared with images below.
            at += 2;
        } else if (block == 0x2C) {  // image: descriptor, colour table, LZW size, data sub-blocks
            // A cut-off file keeps the size and frames found so far.
            if (at + 10 > b.size()) break;
            long right = long(le16(b, at + 1)) + long(le16(b, at + 5));
            long bottom = long(le16(b, at + 3)) + long(le16(b, at + 7));
            // A frame may reach past the screen: one 100 wide at left 10 makes a 50-wide screen
            // count as 110.
            h.width = std::max(h.width, right);
            h.height = std::max(h.height, bottom);
            ++h.frames;
            std::uint8_t flags = std::uint8_t(b[at + 9]);
            at += 10;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            at += 1;
        } else {
            break;
        }
        while (at < b.size() && b[at] != 0) at += 1 + std::uint8_t(b[at]);
        // Steps over the empty sub-block that ends the chain.
        ++at;
    }
    // Zero frames would make a pixel total multiplied by the frame count zero, whatever the size.
    h.frames = std::max(h.frames, 1L);
    return true;
}

// `dib` is where the bitmap header starts: 14 in a file, behind the file header, or the entry's
// offset in an icon.
bool bmpSize(std::string_view b, size_t dib, ImageHeader& h, bool icon) {
    if (b.size() < dib + 16) return false;
    std::uint32_t size = le32(b, dib);
    if (size == 12) {
        h.width = le16(b, dib + 4);
        h.height = le16(b, dib + 6);
    } else {
        // These fields are signed; a negative height marks rows stored from the top down, so only
        // the magnitude counts.
        h.width = std::labs(long(std::int32_t(le32(b, dib + 4))));
        h.height = std::labs(long(std::int32_t(le32(b, dib + 8))));
    }
    if (icon) h.height /= 2;  // an icon's bitmap holds its mask below the picture
    return true;
}

bool icoSize(std::string_view b, ImageHeader& h) {
    if (b.size() < 6) return false;
    std::uint32_t count = le16(b, 4);
    if (count == 0 || b.size() < 6 + 16 * size_t(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        size_t entry = 6 + 16 * size_t(i);
        // One byte cannot hold 256, so 0 stands for it.
        long w = std::uint8_t(b[entry]) ? std::uint8_t(b[entry]) : 256;
        long hh = std::uint8_t(b[entry + 1]) ? std::uint8_t(b[entry + 1]) : 256;
        size_t offset = le32(b, entry + 12);
        ImageHeader inner;
        std::string_view data = offset < b.size() ? b.substr(offset) : std::string_view();
        // An offset past the end gives empty data, which bmpSize then refuses, leaving the
        // directory's size in force.
        if (sniffImageFormat(data) == ImageFormat::png ? pngSize(data, inner)
                                                       : bmpSize(b, offset, inner, true)) {
            // The picture itself may be larger than its directory entry says, so the larger value
            // counts.
            w = std::max(w, inner.width);
            hh = std::max(hh, inner.height);
        }
        // Width and height grow separately: entries of 16x32 and 32x16 give 32x32.
        h.width = std::max(h.width, w);
        h.height = std::max(h.height, hh);
    }
    return true;
}

bool webpSize(std::string_view b, ImageHeader& h) {
    if (b.size() < 30) return false;
    if (b.compare(12, 4, "VP8 ") == 0) {
        // The size is the low 14 bits; the two above them are a scaling hint.
        h.width = le16(b, 26) & 0x3FFF;
        h.height = le16(b, 28) & 0x3FFF;
        return true;
    }
    if (b.compare(12, 4, "VP8L") == 0) {
        // Both sizes are stored less one, 14 bits each: 0xC063 holds 99 and 3, so 100x4.
        std::uint32_t bits = le32(b, 21);
        h.width = long(bits & 0x3FFF) + 1;
        h.height = long((bits >> 14) & 0x3FFF) + 1;
        return true;
    }
    if (b.compare(12, 4, "VP8X") == 0) {
        h.width = long(le24(b, 24)) + 1;
        h.height = long(le24(b, 27)) + 1;
        // An animation keeps its frames: count them.
        if (std::uint8_t(b[20]) & 0x02) {
            h.frames = 0;
            size_t at = 12;
            while (at + 8 <= b.size()) {
                if (b.compare(at, 4, "ANMF") == 0) ++h.frames;
                // A chunk is 8 header bytes and a payload padded to even length: sizes 5 and 6
                // both advance by 14. Widening to size_t first keeps the + 1 from wrapping where
                // size_t is 64 bits.
                at += 8 + ((size_t(le32(b, at + 4)) + 1) & ~size_t(1));
            }
            h.frames = std::max(h.frames, 1L);
        }
        return true;
    }
    return false;
}

}  // namespace

ImageFormat sniffImageFormat(std::string_view b) {
    if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ImageFormat::png;
    if (b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) return ImageFormat::jpeg;
    if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
        return ImageFormat::gif;
    if (b.size() >= 18 && b.compare(0, 2, "BM") == 0) return ImageFormat::bmp;
    // The explicit length is needed because the signature starts with a zero byte, which would end
    // a plain C string.
    if (b.size() >= 6 && b.compare(0, 4, std::string_view("\0\0\1\0", 4)) == 0) return ImageFormat::ico;
    if (b.size() >= 16 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0)
        return ImageFormat::webp;
    return ImageFormat::unknown;
}

bool readImageHeader(std::string_view bytes, ImageFormat format, ImageHeader& header) {
    // Clears an earlier result and sets one frame, which the readers that count no frames leave as
    // it is.
    header = ImageHeader();
    switch (format) {
        case ImageFormat::png:
            return pngSize(bytes, header);
        case ImageFormat::jpeg:
            return jpegSize(bytes, header);
        case ImageFormat::gif:
            return gifSize(bytes, header);
        case ImageFormat::bmp:
            return bmpSize(bytes, 14, header, false);
        case ImageFormat::ico:
            return icoSize(bytes, header);
        case ImageFormat::webp:
            return webpSize(bytes, header);
        default:
            return false;
    }
}

}  // namespace kivo
