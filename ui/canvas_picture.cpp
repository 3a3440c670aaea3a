// Kept pictures on the canvas: placing, moving, drawing into and laying them over a frame.

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/canvas.h"

namespace kivo {

// Holds a painted part of the frame in an offscreen surface, so that later frames can copy it
// instead of painting it again. placePicture ties the picture to device pixels, painting happens
// between beginPicture and endPicture, and a draw call then lays the result on the frame. When
// content moves, scrollPicture shifts the old pixels, which leaves just the bared strip to paint.
// During painting, target itself is swapped for the picture's context and the frame's state waits
// in pictureFrame, so ordinary drawing lands in the picture.
void KeptPicture::release() {
    if (surface) cairo_surface_destroy(surface);
    if (spare) cairo_surface_destroy(spare);
    surface = spare = nullptr;
    box = {};
    scale = 0;
}

// True means the picture has a usable surface, and `kept` then tells whether its old pixels
// survive. True with `kept` false means a new, fully transparent surface that must be painted
// whole. On false the owner paints straight onto the target.
bool Canvas::placePicture(KeptPicture& picture, Rect r, bool& kept) {
    kept = false;
    // Listed calls draw nothing: the picture stays as it is, and its owner draws straight.
    if (listing) return false;
    if (!target || frameDepth == 0 || inPicture) {
        picture.release();
        return false;
    }
    cairo_matrix_t m;
    cairo_get_matrix(target, &m);
    // A picture is copied pixel for pixel, so just a plain move with one positive scale will do;
    // rotation, skew, mirroring or unequal scales give it up.
    if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || m.xx <= 0) {
        picture.release();
        return false;
    }
    // Rounded outwards so that partly covered edge pixels fit: at scale 1.5 with no offset, x 10
    // and width 21 span 15 to 46.5, giving columns 15 up to 47.
    const PixelRect box{static_cast<int>(std::floor(r.x * m.xx + m.x0)),
                        static_cast<int>(std::floor(r.y * m.yy + m.y0)),
                        static_cast<int>(std::ceil((r.x + r.width) * m.xx + m.x0)),
                        static_cast<int>(std::ceil((r.y + r.height) * m.yy + m.y0))};
    const int width = box.right - box.left, height = box.bottom - box.top;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        picture.release();
        return false;
    }
    cairo_surface_t* frame = cairo_get_target(target);
    // The same place and scale, made like the frame's surface: what the picture holds is still good.
    if (picture.surface && picture.scale == m.xx && picture.box.left == box.left &&
        picture.box.top == box.top && picture.box.right == box.right && picture.box.bottom == box.bottom &&
        cairo_surface_get_type(picture.surface) == cairo_surface_get_type(frame)) {
        kept = true;
        return true;
    }
    picture.release();
    picture.surface = cairo_surface_create_similar(frame, CAIRO_CONTENT_COLOR_ALPHA, width, height);
    // Cairo reports a failed creation through an error surface, not null, hence the status check.
    if (cairo_surface_status(picture.surface) != CAIRO_STATUS_SUCCESS) {
        picture.release();
        return false;
    }
    picture.box = box;
    picture.scale = m.xx;
    return true;
}

// A positive `dy` moves the content up and leaves transparent rows at the bottom, a negative one
// the reverse. The box stays where it is, and the caller paints the bared rows.
void Canvas::scrollPicture(KeptPicture& picture, float dy) {
    if (!picture.surface || dy == 0 || listing) return;
    const double rows = dy * picture.scale;
    const long shift = std::lround(rows);
    // Pixels in memory move in place, row by row, when the move is by whole rows.
    if (cairo_surface_get_type(picture.surface) == CAIRO_SURFACE_TYPE_IMAGE &&
        std::fabs(rows - shift) < 1e-3) {
        // Cairo must finish pending drawing before its pixels are touched directly, and be told
        // afterwards that they changed.
        cairo_surface_flush(picture.surface);
        unsigned char* data = cairo_image_surface_get_data(picture.surface);
        const long stride = cairo_image_surface_get_stride(picture.surface);
        const long height = cairo_image_surface_get_height(picture.surface);
        const long kept = height - std::labs(shift);
        if (kept <= 0) {
            std::memset(data, 0, static_cast<size_t>(stride * height));
        } else if (shift > 0) {
            // At scale 1.5, `dy` 10 is 15 rows: of 100 rows, 15 to 99 move to 0 to 84 and the last
            // 15 are cleared. The ranges overlap, so memmove is needed.
            std::memmove(data, data + shift * stride, static_cast<size_t>(kept * stride));
            std::memset(data + kept * stride, 0, static_cast<size_t>(shift * stride));
        } else {
            std::memmove(data - shift * stride, data, static_cast<size_t>(kept * stride));
            std::memset(data, 0, static_cast<size_t>(-shift * stride));
        }
        cairo_surface_mark_dirty(picture.surface);
        return;
    }
    // Other surfaces and fractional moves (`dy` 5 at scale 1.5 is 7.5 rows) are copied into a
    // second surface, as painting a surface onto itself is not reliable. It is kept for the next
    // scroll.
    if (!picture.spare) {
        picture.spare = cairo_surface_create_similar(picture.surface, CAIRO_CONTENT_COLOR_ALPHA,
                                                     picture.box.right - picture.box.left,
                                                     picture.box.bottom - picture.box.top);
        if (cairo_surface_status(picture.spare) != CAIRO_STATUS_SUCCESS) {
            picture.release();
            return;
        }
    }
    cairo_t* cr = cairo_create(picture.spare);
    // SOURCE also overwrites the spare's stale pixels, with transparency where the moved picture
    // does not reach.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture.surface, 0, -dy * picture.scale);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::swap(picture.surface, picture.spare);
}

// Empties `box`, given in the frame's coordinates, and confines drawing to it; pixels outside it
// stay. After true, endPicture must follow to bring the frame back; after false nothing has
// changed.
bool Canvas::beginPicture(KeptPicture& picture, Rect box) {
    if (!picture.surface || !target || frameDepth == 0 || inPicture) return false;
    cairo_matrix_t m;
    cairo_get_matrix(target, &m);
    cairo_t* cr = cairo_create(picture.surface);
    // The frame's coordinates, moved to the picture's corner.
    m.x0 -= picture.box.left;
    m.y0 -= picture.box.top;
    cairo_set_matrix(cr, &m);
    cairo_save(cr);
    // Without antialiasing the clip has hard edges, so no pixel is left half cleared with old
    // content showing through.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_clip(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    pictureFrame = {target, ownsTarget, frameDepth};
    target = cr;
    ownsTarget = false;
    frameDepth = 1;
    inPicture = true;
    pictureLeft = picture.box.left;
    pictureTop = picture.box.top;
    return true;
}

void Canvas::endPicture() {
    if (!inPicture) return;
    // Runs while target is still the picture's context, before that is destroyed and the frame's
    // returns.
    unwindFrame();
    cairo_destroy(target);
    target = pictureFrame.target;
    ownsTarget = pictureFrame.ownsTarget;
    frameDepth = pictureFrame.frameDepth;
    inPicture = false;
    pictureLeft = pictureTop = 0;
}

void Canvas::drawPicture(const KeptPicture& picture) {
    if (listing) return void(listedUnlike());
    if (!picture.surface || !target || frameDepth == 0) return;
    cairo_save(target);
    cairo_identity_matrix(target);
    const PixelRect& b = picture.box;
    // Both boxes are in device pixels, so the identity matrix avoids resampling. Inside another
    // picture whose left is 100, one placed at 120 lands at 20; on the frame the offsets are 0.
    cairo_set_source_surface(target, picture.surface, b.left - pictureLeft, b.top - pictureTop);
    cairo_rectangle(target, b.left - pictureLeft, b.top - pictureTop, b.right - b.left, b.bottom - b.top);
    cairo_fill(target);
    cairo_restore(target);
}

// `box` should lie within the picture and be opaque there, since SOURCE replaces what is
// underneath, even with transparency.
void Canvas::drawOpaquePicture(const KeptPicture& picture, Rect box) {
    if (listing) return void(listedUnlike());
    if (!picture.surface || !target || frameDepth == 0) return;
    cairo_matrix_t m;
    cairo_get_matrix(target, &m);
    // The matrix already includes the shift made by beginPicture, so these edges need no
    // pictureLeft or pictureTop, unlike the picture's own corner below.
    const double left = box.x * m.xx + m.x0, top = box.y * m.yy + m.y0;
    const double right = (box.x + box.width) * m.xx + m.x0, bottom = (box.y + box.height) * m.yy + m.y0;
    // On whole pixels every pixel of the box is the picture's own: copied, not blended.
    if (m.xy != 0 || m.yx != 0 || left != std::floor(left) || top != std::floor(top) ||
        right != std::floor(right) || bottom != std::floor(bottom))
        return drawPicture(picture);
    cairo_save(target);
    cairo_identity_matrix(target);
    cairo_set_operator(target, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(target, picture.surface, picture.box.left - pictureLeft,
                             picture.box.top - pictureTop);
    cairo_rectangle(target, left, top, right - left, bottom - top);
    cairo_fill(target);
    cairo_restore(target);
}

}  // namespace kivo
