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

// What `tint` at `alpha` of its opacity leaves over the opaque colour `under`: one opaque colour, so that
// the two need not be filled one over the other.
inline Color tintOver(const Color& under, const Color& tint, float alpha) {
    const float a = tint.a * alpha;
    return {under.r + (tint.r - under.r) * a, under.g + (tint.g - under.g) * a,
            under.b + (tint.b - under.b) * a, under.a};
}

}  // namespace kivo
