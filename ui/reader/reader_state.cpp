/*
 * Holds what a reader does without drawing: wiping the shown message and writing colours and
 * attachment sizes as text.
 */
#include "ui/reader/reader_state.h"

#include <cstdio>

#include "ui/wide_text.h"

namespace kivo {

void ReaderState::clear() {
    invite.reset();
    message.reset();
    view.reset();
    viewUid = 0;
    viewFromText = false;
    layoutWidth = 0;
    bodyHeight = 0;
    scroll = 0;
    loading = false;
    bodyPressed = false;
    error.clear();
}

// Clamping to 0..255 keeps two digits per channel, so buffer just fits; 0.5 gives 127.5, rounded
// to 128, "80".
std::string hexColor(float r, float g, float b) {
    auto channel = [](float c) {
        int v = static_cast<int>(c * 255 + 0.5f);
        return v < 0 ? 0 : v > 255 ? 255 : v;
    };
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", channel(r), channel(g), channel(b));
    return buffer;
}

// For 1572864 bytes the result is "1 MB", or "2 MB" with nearestMegabyte.
std::u16string attachmentSizeText(uint64_t size, bool nearestMegabyte) {
    std::string text;
    if (size <= 1048576) {
        uint64_t kb = size < 2048 ? 1 : size / 1024;
        text = std::to_string(kb) + " KB";
    } else {
        text = std::to_string((nearestMegabyte ? size + 524288 : size) / 1048576) + " MB";
    }
    return toWide(text);
}

}  // namespace kivo
