#pragma once
// What a view draws under its changing parts (a calendar's grid: its paper, lines, day numbers and hour
// labels), kept as a picture from frame to frame and drawn again only when something it shows moved. The
// view names all it depends on in a key (BackdropKey); the picture is made again when the key, the place,
// the scale or the kind of surface changes. The picture is opaque from its first drawing (the view starts it
// with its paper), so laying it over the frame gives the very pixels drawing it there would.

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ui/canvas.h"
#include "ui/kept_picture.h"

namespace kivo {

// The bytes of what a backdrop shows, added value by value.
class BackdropKey {
public:
    template <typename T>
    BackdropKey& add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    BackdropKey& add(std::string_view text) { return addText(text.data(), text.size()); }
    BackdropKey& add(std::u16string_view text) { return addText(text.data(), text.size() * 2); }
    BackdropKey& add(const std::string& text) { return add(std::string_view(text)); }
    BackdropKey& add(const std::u16string& text) { return add(std::u16string_view(text)); }
    const std::string& value() const { return bytes; }

private:
    BackdropKey& addText(const void* data, size_t size) {
        add(size);
        bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    std::string bytes;
};

class KeptBackdrop {
public:
    // Lays the backdrop of `box` (DIPs) over the frame, first drawing it with `draw` when the key or the
    // picture's place moved. A frame that records its marks, or one that can't have a picture, gets `draw`
    // straight onto it (the first leaves the picture as it was).
    void paint(Canvas& canvas, Rect box, const BackdropKey& key, const std::function<void()>& draw);
    // The same for a part whose key is the list of the drawing calls it makes (Canvas::listCalls): `draw`
    // runs once to list them, and again to draw when they differ from those the picture was drawn with, so
    // it must make the same calls both times. Its first call fills the box opaquely.
    void paintListed(Canvas& canvas, Rect box, const std::function<void()>& draw);
    // Two layers kept apart: `under` (its key and drawing as for paint) and what `draw` lays over it (its
    // calls listed as for paintListed). This picture holds both, so a frame where neither moved copies one
    // picture; when only the upper one moved, the lower one is copied into it and the upper drawn again.
    // `draw` is told whether it draws for the picture (listing its calls, or drawing into it) or straight
    // onto the frame; the result is the same: whether the frame got the pictures.
    bool paintOver(Canvas& canvas, Rect box, KeptBackdrop& under, const BackdropKey& underKey,
                   const std::function<void()>& drawUnder, const std::function<void(bool kept)>& draw);
    // Over a frame this picture was just laid on (the lower layer of paintOver): its own pixels again in
    // `part` (the whole device pixels it touches inside `box`), with what `draw` draws there over them.
    // Drawing there all that the upper layer draws in `part` gives the pixels of a frame drawn afresh.
    void redrawPart(Canvas& canvas, Rect box, Rect part, const std::function<void()>& draw);
    // The next paint draws it anew.
    void release();

private:
    // Brings the picture up to `key` (drawing it with `draw` when the key or its place moved); false, the
    // picture let go, where the frame can't have one.
    bool refresh(Canvas& canvas, Rect box, const std::string& key, const std::function<void()>& draw);

    KeptPicture picture;
    std::string shown;  // the key the picture holds
};

}  // namespace kivo
