// The head of a view's left column.

#include "views/view_header.h"

#include "app/hot_kinds.h"

namespace kivo {

float viewHeader(Surface& s, float x, float y, int backKind, const std::u16string& backTooltip) {
    const Color ink = s.theme()[Role::sidebarMuted];
    s.iconButton("settings", {x, y, 32, 32}, kHotSettingsButton, ink, u"Settings", false, ink);
    s.iconButton("back", {x + 36, y, 32, 32}, backKind, ink, backTooltip, false, ink);
    return x + 68;
}

}  // namespace kivo
