#pragma once
// The look every window draws with: 32 colour roles, three font families and a few shape settings. The
// presets and the choice among them belong to the main window; the framework only reads the current one.

#include <array>
#include <string>

#include "ui/canvas.h"

namespace kivo {

enum class Role : int {
    sidebar,
    sidebarText,
    sidebarDim,
    sidebarMuted,
    sidebarLine,
    sidebarHover,
    sidebarSelected,
    sidebarPanel,
    listBackground,
    rowRead,
    rowUnread,
    hover,
    selected,
    ticked,
    listHeader,
    listHeaderText,
    background,
    panel,
    panelBorder,
    text,
    dim,
    muted,
    line,
    accent,
    accentDark,
    onAccent,
    accentSoft,
    success,
    warning,
    danger,
    badge,
    badgeText,
};

inline constexpr int kThemeRoles = 32;

struct Theme {
    std::string id;
    std::string label;
    std::string icon;
    std::array<Color, kThemeRoles> colors{};  // opaque black unless set
    std::u16string displayFont;
    std::u16string bodyFont;
    std::u16string readingFont;
    float radius = 10;
    float smallRadius = 6;
    bool capsTitles = false;
    bool capsButtons = false;
    float capsSpacing = 1.2f;

    const Color& operator[](Role r) const { return colors[static_cast<int>(r)]; }
    Color& operator[](Role r) { return colors[static_cast<int>(r)]; }
};

}  // namespace kivo
