/*
 * Builds complete themes by value: each function sets the id, label, icon, fonts and some
 * measures, then hands a table of colour roles to a shared helper that writes them into the theme.
 * Dark, grey and light start from a default Theme and list the same 32 roles, so a new role has to
 * be added to all three tables or it keeps Theme's default there. Classic starts from dark and
 * repaints ten roles, so most changes to dark reach it too. No state is kept between calls.
 */
#include "app/theme_presets.h"

#include "ui/parse_color.h"

namespace kivo {

namespace {

// One colour role as "#rrggbb" with its opacity.
struct Shade {
    Role role;
    const char* rgb;
    // Left out of a table row, it is 1, so a row with two values gives an opaque colour.
    float alpha = 1;
};

// Writes the shades in table order: a role listed twice ends with its last row, and a role not
// listed keeps what the theme already held, which is what lets classic list only its differences.
void paint(Theme& t, std::initializer_list<Shade> shades) {
    for (const Shade& s : shades) {
        Color c = parseColor(s.rgb);
        // The opacity comes from the table alone and replaces whatever alpha parsing gave:
        // "#22d3ee" with 0.075f keeps its red, green and blue and gets a = 0.075.
        c.a = s.alpha;
        t[s.role] = c;
    }
}

// Dark with its red highlights turned cyan. Icon, fonts and measures stay dark's, so only the id
// and label are set anew; without that both themes would carry the id "dark".
Theme classicTheme() {
    Theme t = darkTheme();
    t.id = "classic";
    t.label = "Classic";
    // These are the roles tied to dark's accent. Danger is not among them and keeps dark's
    // #f87171, so errors don't take the accent's cyan. Text on the accent goes from white to
    // near-black #04161c, because this cyan is much brighter than dark's red.
    paint(t, {{Role::sidebarSelected, "#22d3ee", 0.075f},
              {Role::selected, "#22d3ee", 0.075f},
              {Role::ticked, "#22d3ee", 0.05f},
              {Role::listHeaderText, "#22d3ee"},
              {Role::accent, "#22d3ee"},
              {Role::accentDark, "#0e9fb8"},
              {Role::onAccent, "#04161c"},
              {Role::accentSoft, "#22d3ee", 0.12f},
              {Role::badge, "#22d3ee", 0.14f},
              {Role::badgeText, "#22d3ee"}});
    return t;
}

// A dark sidebar beside a light list and panels, so sidebar text and ordinary text need opposite
// colours: #e8eaed against #1f1f1f.
Theme greyTheme() {
    Theme t;
    t.id = "grey";
    t.label = "Grey";
    t.icon = "contrast";
    t.displayFont = u"Segoe UI";
    t.bodyFont = u"Segoe UI";
    t.readingFont = u"Segoe UI";
    t.radius = 14;
    t.smallRadius = 8;
    t.capsSpacing = 0.6f;
    // Unread rows have their own lighter ground here, #e4e6e9 against #cfd1d4. Hover, selected and
    // ticked are opaque and so hide that difference, while the sidebar's hover and selection are
    // thin white layers that lighten the dark ground beneath them.
    paint(t, {{Role::sidebar, "#1c1d20"},
              {Role::sidebarText, "#e8eaed"},
              {Role::sidebarDim, "#d2d5da"},
              {Role::sidebarMuted, "#a3a8ae"},
              {Role::sidebarLine, "#3f4247"},
              {Role::sidebarHover, "#ffffff", 0.08f},
              {Role::sidebarSelected, "#ffffff", 0.14f},
              {Role::sidebarPanel, "#ffffff", 0.1f},
              {Role::listBackground, "#d0d2d5"},
              {Role::rowRead, "#cfd1d4"},
              {Role::rowUnread, "#e4e6e9"},
              {Role::hover, "#dadcdf"},
              {Role::selected, "#c2c6cb"},
              {Role::ticked, "#c6d2e1"},
              {Role::listHeader, "#c4c7cb"},
              {Role::listHeaderText, "#3c4043"},
              {Role::background, "#d0d2d5"},
              {Role::panel, "#f1f2f4"},
              {Role::panelBorder, "#bcc0c5"},
              {Role::text, "#1f1f1f"},
              {Role::dim, "#3c4043"},
              {Role::muted, "#5f6368"},
              {Role::line, "#bcc0c5"},
              {Role::accent, "#e8291c"},
              {Role::accentDark, "#b80b0a"},
              {Role::onAccent, "#ffffff"},
              {Role::accentSoft, "#e8291c", 0.12f},
              {Role::success, "#188038"},
              {Role::warning, "#b06000"},
              {Role::danger, "#c5221f"},
              {Role::badge, "#ffffff", 0.12f},
              {Role::badgeText, "#e8eaed"}});
    return t;
}

// The one preset that sets both caps switches and uses three different typefaces, with a serif for
// reading.
Theme lightTheme() {
    Theme t;
    t.id = "light";
    t.label = "Light";
    t.icon = "sun";
    t.displayFont = u"Oswald";
    t.bodyFont = u"DM Sans";
    t.readingFont = u"Georgia";
    t.radius = 2;
    t.smallRadius = 2;
    t.capsTitles = true;
    t.capsButtons = true;
    t.capsSpacing = 1.4f;
    // Both row grounds equal the list's #efe9e1, so colour alone doesn't tell unread rows apart.
    // Row states are translucent and depend on that ground: selected, #d0150f at 0.08, blended
    // over it gives about (237, 216, 208).
    paint(t, {{Role::sidebar, "#f4efe7"},
              {Role::sidebarText, "#2a2420"},
              {Role::sidebarDim, "#4a413a"},
              {Role::sidebarMuted, "#857a6e"},
              {Role::sidebarLine, "#e0d8cb"},
              {Role::sidebarHover, "#786450", 0.07f},
              {Role::sidebarSelected, "#d0150f", 0.1f},
              {Role::sidebarPanel, "#faf6ef"},
              {Role::listBackground, "#efe9e1"},
              {Role::rowRead, "#efe9e1"},
              {Role::rowUnread, "#efe9e1"},
              {Role::hover, "#786450", 0.06f},
              {Role::selected, "#d0150f", 0.08f},
              {Role::ticked, "#d0150f", 0.05f},
              {Role::listHeader, "#ebe4d8"},
              {Role::listHeaderText, "#b3120d"},
              {Role::background, "#efe9e1"},
              {Role::panel, "#faf6ef"},
              {Role::panelBorder, "#cfc4b3"},
              {Role::text, "#2a2420"},
              {Role::dim, "#4a413a"},
              {Role::muted, "#857a6e"},
              {Role::line, "#e0d8cb"},
              {Role::accent, "#d0150f"},
              {Role::accentDark, "#9e0d0a"},
              {Role::onAccent, "#ffffff"},
              {Role::accentSoft, "#d0150f", 0.1f},
              {Role::success, "#3f6b3a"},
              {Role::warning, "#9a6a12"},
              {Role::danger, "#b3261e"},
              {Role::badge, "#d0150f", 0.12f},
              {Role::badgeText, "#b3120d"}});
    return t;
}

}  // namespace

// Leaves the radii and caps settings at Theme's defaults, and classic inherits them. Its
// declaration in the header is also what lets classicTheme call it above this definition.
Theme darkTheme() {
    Theme t;
    t.id = "dark";
    t.label = "Dark";
    t.icon = "moon";
    t.displayFont = u"Space Mono";
    t.bodyFont = u"DM Sans";
    t.readingFont = u"DM Sans";
    paint(t, {{Role::sidebar, "#0a0e17"},
              {Role::sidebarText, "#e6e9ef"},
              {Role::sidebarDim, "#b1b8c8"},
              {Role::sidebarMuted, "#737d92"},
              {Role::sidebarLine, "#1e2636"},
              {Role::sidebarHover, "#94a3b8", 0.06f},
              {Role::sidebarSelected, "#ff3b2b", 0.1f},
              {Role::sidebarPanel, "#121826"},
              {Role::listBackground, "#0d121d"},
              {Role::rowRead, "#0d121d"},
              {Role::rowUnread, "#0d121d"},
              {Role::hover, "#94a3b8", 0.06f},
              {Role::selected, "#ff3b2b", 0.09f},
              {Role::ticked, "#ff3b2b", 0.06f},
              {Role::listHeader, "#1a2131"},
              {Role::listHeaderText, "#ff5a4a"},
              {Role::background, "#0a0e17"},
              {Role::panel, "#121826"},
              {Role::panelBorder, "#2b3549"},
              {Role::text, "#e6e9ef"},
              {Role::dim, "#b1b8c8"},
              {Role::muted, "#737d92"},
              {Role::line, "#1e2636"},
              {Role::accent, "#ff3b2b"},
              {Role::accentDark, "#c00d0b"},
              {Role::onAccent, "#ffffff"},
              {Role::accentSoft, "#ff3b2b", 0.14f},
              {Role::success, "#4ade80"},
              {Role::warning, "#f59e0b"},
              {Role::danger, "#f87171"},
              {Role::badge, "#ff3b2b", 0.16f},
              {Role::badgeText, "#ff7a6e"}});
    return t;
}

// Each call builds the themes afresh, so a caller may alter its copies without touching later
// ones. The list's order is the cycling order; moving an entry changes what the button shows next.
std::vector<Theme> themePresets() {
    return {darkTheme(), classicTheme(), greyTheme(), lightTheme()};
}

}  // namespace kivo
