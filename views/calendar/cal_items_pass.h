#pragma once
// How one pass over the items of the month, week or day layout draws them. The items go into a kept
// picture as if the pointer were elsewhere, so that moving it from one item to another leaves that picture
// as it is; the items that show the pointer over them are then drawn again over it, inside their boxes
// only (KeptBackdrop::redrawPart). A frame that keeps no picture draws them all as the pointer shows them.

#include <optional>
#include <vector>

#include "ui/canvas.h"

namespace kivo {

class CalItemsPass {
public:
    // Every item, as the pointer shows it.
    static CalItemsPass straight() { return {}; }
    // Every item as if the pointer were elsewhere; the boxes of those that would show it go to `lively`.
    static CalItemsPass kept(std::vector<Rect>& lively) {
        CalItemsPass p;
        p.lively = &lively;
        return p;
    }
    // Only the items that may mark the pixels of `part`, as the pointer shows them.
    static CalItemsPass over(Rect part) {
        CalItemsPass p;
        p.part = part;
        return p;
    }

    // Whether what is drawn inside `box` is drawn in this pass (with a margin for its blended edges).
    bool draws(Rect box) const {
        return !part || Rect{box.x - 2, box.y - 2, box.width + 4, box.height + 4}.meets(*part);
    }
    // Whether the item in `box`, under the pointer or not, shows it in this pass. One that would but is
    // drawn as if the pointer were elsewhere has its box noted, to be drawn again.
    bool shows(bool under, Rect box) const {
        if (!under || !lively) return under;
        lively->push_back(box);
        return false;
    }

private:
    std::vector<Rect>* lively = nullptr;
    std::optional<Rect> part;
};

}  // namespace kivo
