/*
 * Keeps a drawn backdrop as a picture and copies it to the frame while its key and place hold. The
 * paint methods go through refresh, which redraws the picture only when needed, and fall back to
 * drawing straight when it fails. paintListed and paintOver get their key by running the drawing
 * once with its calls listed.
 */
#include "ui/kept_backdrop.h"

namespace kivo {

namespace {

// Frames that record their marks, and calls being listed, draw everything straight.
bool drawsStraight(const Canvas& canvas) {
    // Also covers a backdrop painted inside another's `draw`: its calls then join the outer list,
    // which a listing of its own would end early.
    return canvas.recordingMarks() || canvas.listingCalls();
}

BackdropKey listedCalls(Canvas& canvas, const std::function<void()>& draw) {
    BackdropKey calls;
    canvas.listCalls(&calls);
    draw();
    canvas.listCalls(nullptr);
    return calls;
}

}  // namespace

bool KeptBackdrop::refresh(Canvas& canvas, Rect box, const std::string& key,
                           const std::function<void()>& draw) {
    bool kept = false;
    if (!canvas.placePicture(picture, box, kept)) {
        release();
        return false;
    }
    // An equal key is not enough: without `kept` the picture is drawn again.
    if (kept && shown == key) return true;
    if (!canvas.beginPicture(picture, box)) {
        release();
        return false;
    }
    draw();
    canvas.endPicture();
    shown = key;
    return true;
}

void KeptBackdrop::paint(Canvas& canvas, Rect box, const BackdropKey& key,
                         const std::function<void()>& draw) {
    if (drawsStraight(canvas) || !refresh(canvas, box, key.value(), draw))
        draw();
    else
        canvas.drawOpaquePicture(picture, box);
}

void KeptBackdrop::paintListed(Canvas& canvas, Rect box, const std::function<void()>& draw) {
    if (drawsStraight(canvas)) return draw();
    paint(canvas, box, listedCalls(canvas, draw), draw);
}

bool KeptBackdrop::paintOver(Canvas& canvas, Rect box, KeptBackdrop& under, const BackdropKey& underKey,
                             const std::function<void()>& drawUnder,
                             const std::function<void(bool kept)>& draw) {
    if (drawsStraight(canvas) || !under.refresh(canvas, box, underKey.value(), drawUnder)) {
        drawUnder();
        draw(false);
        return false;
    }
    BackdropKey key = listedCalls(canvas, [&] { draw(true); });
    // This picture includes a copy of the lower one, so a new lower key must change this key too.
    key.add(under.shown);
    if (!refresh(canvas, box, key.value(), [&] {
            canvas.drawOpaquePicture(under.picture, box);
            draw(true);
        })) {
        canvas.drawOpaquePicture(under.picture, box);
        // The lower picture is still good here, so only the upper layer is drawn straight.
        draw(false);
        return false;
    }
    canvas.drawOpaquePicture(picture, box);
    return true;
}

void KeptBackdrop::redrawPart(Canvas& canvas, Rect box, Rect part, const std::function<void()>& draw) {
    // Clips fall on whole device pixels: every pixel inside gets the picture's own value again.
    canvas.pushClip(box);
    canvas.pushClip(part);
    canvas.drawOpaquePicture(picture, box);
    draw();
    canvas.popClip();
    canvas.popClip();
}

void KeptBackdrop::release() {
    picture.release();
    shown.clear();
}

}  // namespace kivo
