#pragma once
// Colours made from the theme's: one more transparent, or one between two.

#include "ui/canvas.h"

namespace kivo {

// The colour with its opacity multiplied by `alpha`.
inline Color withAlpha(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

// The colour with its opacity set to `alpha`.
inline Color withOpacity(Color c, float alpha) {
    c.a = alpha;
    return c;
}

// The colour `t` of the way from `a` to `b` (halfway by default), opacity included.
inline Color mix(const Color& a, const Color& b, float t = 0.5f) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// `tint` at `alpha` of its opacity laid over `under`, as one colour: filling it paints what filling `under`
// and then the tint would, in one fill instead of two.
inline Color tintOver(const Color& under, const Color& tint, float alpha) {
    const float a = tint.a * alpha, b = under.a * (1 - a), out = a + b;
    if (out <= 0) return {0, 0, 0, 0};
    return {(tint.r * a + under.r * b) / out, (tint.g * a + under.g * b) / out,
            (tint.b * a + under.b * b) / out, out};
}

// A tint over a colour already painted: mixed into one opaque colour when that colour is opaque (a fill
// that writes instead of blending), else the tint as it is.
inline Color tintOn(const Color& painted, const Color& tint, float alpha) {
    return painted.a >= 1 ? tintOver(painted, tint, alpha) : withAlpha(tint, alpha);
}

}  // namespace kivo
