// The Settings page: opening it at a section, switching sections, and its frame (header, tabs, the body
// that scrolls under a clip, and the scroll thumb). Each section draws itself into the body at the running
// y; what they show of the store is read into settingsReadings on opening and after each click.

#include <algorithm>

#include "app/app.h"
#include "core/version.h"
#include "store/store.h"
#include "ui/color_blend.h"
#include "ui/settings_rows.h"
#include "ui/sheet_frame.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

// The sections in tab order.
constexpr const char16_t* kSectionTabs[] = {u"Mailboxes",   u"Rules",   u"General", u"Calendar",
                                            u"Kivo server", u"Devices", u"Server",  u"About"};
constexpr int kSections = 8;

// Drops the regions registered since `first` that the clip hides (at most 4 px of one may show), so that
// nothing scrolled out of view can be clicked or hovered.
void pruneHotRects(std::vector<HotRect>& hots, size_t first, Rect clip) {
    const float top = clip.y + 4, bottom = clip.y + clip.height - 4;
    auto hidden = [&](const HotRect& h) { return h.rect.y + h.rect.height < top || h.rect.y > bottom; };
    hots.erase(std::remove_if(hots.begin() + static_cast<std::ptrdiff_t>(first), hots.end(), hidden),
               hots.end());
}

}  // namespace

void App::openSettings(int section) {
    sheet = kSheetSettings;
    if (section >= 0) settingsSection = section;
    settingsScroll = 0;
    localSizes.clear();
    for (const Account& a : db.accounts()) localSizes[a.id] = db.storedBytes(a.id);
    settingsReadings = readSettings(db);
    focusField(nullptr);
}

void App::showSettingsSection(int section) {
    settingsScroll = 0;
    if (section < 0 || section >= kSections) {
        settingsSection = std::clamp(section, 0, kSections - 1);
    } else {
        settingsSection = section;
        if (section == 5) loadDevices();
        if (section == 6) loadServerReport();
    }
    invalidate();
}

void App::drawSettings(Rect R) {
    const Theme& t = theme();
    const float x = R.x + 28, w = R.width - 56;
    float y = R.y + 22;

    // Header: title, version, the shortcuts link and the close button.
    drawSheetFrame(*this, R,
                   {.title = u"Settings",
                    .titleWidth = w,
                    .page = true,
                    .closeKind = kHotCloseSheet,
                    .closeTip = u"Close (Esc)"});
    const FontSpec titleFont = t.capsTitles ? headFont(20, 700, true) : bodyFont(20, 700);
    const float titleWidth = canvas.measureText(u"Settings", titleFont);
    canvas.drawText(u"Kivo for Linux v" + toWide(kVersion), {x + titleWidth + 14, y + 2, 220, 30},
                    headFont(11, 400, false), t[Role::muted], kAlignLeft, true, true, false);
    const FontSpec linkFont = bodyFont(13, 600);
    const float linkWidth = canvas.measureText(u"Keyboard shortcuts", linkFont) + 20;
    const Rect link{R.x + R.width - 60 - linkWidth, y + 1, linkWidth, 28};
    if (isHot(link)) canvas.fillRound(link, t.smallRadius, t[Role::hover]);
    canvas.drawText(u"Keyboard shortcuts", link, linkFont, t[Role::accent], kAlignCentre, true, true, false);
    addHot(link, kHotShortcutsRow).tooltip = u"F1 or ? anywhere";

    // Tabs.
    y += 44;
    const FontSpec tabFont = bodyFont(13.5f, 600);
    float tabX = x;
    for (int i = 0; i < kSections; ++i) {
        const Rect tab{tabX, y, canvas.measureText(kSectionTabs[i], tabFont) + 22, 34};
        const bool current = i == settingsSection;
        if (!current && isHot(tab)) canvas.fillRound(tab, t.smallRadius, t[Role::hover]);
        canvas.drawText(kSectionTabs[i], tab, tabFont, current ? t[Role::accent] : t[Role::dim], kAlignCentre,
                        true, true, false);
        if (current) canvas.fillRect({tab.x + 6, tab.y + tab.height - 2, tab.width - 12, 2}, t[Role::accent]);
        addHot(tab, kHotSettingsTab).index = i;
        tabX += tab.width + 2;
    }
    canvas.line(R.x + 16, y + 34.5f, R.x + R.width - 16, y + 34.5f, t[Role::line], 1);

    // The body, scrolled under its clip.
    const float T = y + 52;
    const float V = R.y + R.height - T - 10;
    settingsViewHeight = V;
    const Rect C{R.x, T - 6, R.width, V};
    settingsScroll = std::clamp(settingsScroll, 0.0f, std::max(0.0f, settingsContentHeight - V));
    y = T - settingsScroll;
    const size_t firstHot = hots.size();
    canvas.pushClip(C);
    switch (settingsSection) {
        case 0:
            drawMailboxesSection(x, y, w);
            break;
        case 1:
            drawRulesSection(x, y, w);
            break;
        case 2:
            drawGeneralSettings(x, y, w);
            break;
        case 3:
            drawCalendarSettings(x, y, w);
            break;
        case 4:
            drawServerSection(x, y, w);
            break;
        case 5:
            drawDevicesSection(x, y, w);
            break;
        case 6:
            drawServerCheckSection(x, y, w);
            break;
        default:
            drawAboutSettings(x, y, w);
            break;
    }
    canvas.popClip();
    settingsContentHeight = settingsScroll + y - T;
    pruneHotRects(hots, firstHot, C);

    // The thumb shows how far the body is scrolled; it is not dragged.
    if (settingsContentHeight > V + 1) {
        const float h = std::max(30.0f, C.height * C.height / settingsContentHeight);
        const float top = C.y + settingsScroll / (settingsContentHeight - V) * (C.height - h);
        canvas.fillRound({R.x + R.width - 9, top, 4, h}, 2, withAlpha(t[Role::muted], 0.5f));
    }
}

}  // namespace kivo
