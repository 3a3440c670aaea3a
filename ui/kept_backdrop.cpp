#include "ui/kept_backdrop.h"

namespace kivo {

bool KeptBackdrop::paint(Canvas& canvas, Rect box, const BackdropKey& key,
                         const std::function<void()>& draw) {
    // A frame that records its marks leaves the picture as it is.
    if (canvas.recordingMarks()) {
        draw();
        return true;
    }
    bool kept = false;
    if (!canvas.placePicture(picture, box, kept)) {
        release();
        draw();
        return true;
    }
    bool drawn = false;
    if (!kept || shown != key.value()) {
        if (!canvas.beginPicture(picture, box)) {
            release();
            draw();
            return true;
        }
        draw();
        canvas.endPicture();
        shown = key.value();
        drawn = true;
    }
    canvas.drawOpaquePicture(picture, box);
    return drawn;
}

void KeptBackdrop::release() {
    picture.release();
    shown.clear();
}

}  // namespace kivo
