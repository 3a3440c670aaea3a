#pragma once
// Pixels a caller keeps from frame to frame (a text area keeps its view's): drawn into like a frame
// (Canvas::beginPicture .. endPicture), moved when what they show scrolls (Canvas::scrollPicture) and laid
// over a frame at their place (Canvas::drawPicture), so a scroll draws only the band that comes into
// sight. Made like the frame's own surface (pixels in memory, or on the X server). Copies start empty.

#include "platform/window.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kivo {

class KeptPicture {
public:
    KeptPicture() = default;
    KeptPicture(const KeptPicture&) {}
    KeptPicture& operator=(const KeptPicture&) {
        release();
        return *this;
    }
    ~KeptPicture() { release(); }
    // Lets the pixels go: the next placing makes them anew.
    void release();
    bool valid() const { return surface != nullptr; }

private:
    friend class Canvas;
    cairo_surface_t* surface = nullptr;
    cairo_surface_t* spare = nullptr;  // what a move draws into; the two then change places
    PixelRect box;                     // the frame's device pixels the picture covers
    double scale = 0;                  // the frame's scale it was made at
};

}  // namespace kivo
