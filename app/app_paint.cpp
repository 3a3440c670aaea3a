// The main window's frame: what fills the window while locked and unlocked, the widths of the sidebar,
// the message list and the reading pane, the splitters, the overlays, and the empty reading pane.

#include <algorithm>
#include <cstdlib>

#include "app/app.h"
#include "platform/ui_thread.h"
#include "ui/color_blend.h"
#include "ui/reader/reader_state.h"

namespace kivo {

namespace {

// Set for start-up timing: the program ends right after its first unlocked frame.
bool quitAfterFirstFrame() {
    const char* v = std::getenv("KIVO_QUIT_AFTER_FIRST_FRAME");
    return v && *v == '1';
}

}  // namespace

void App::paint() {
    if (!canvas.beginDraw()) return;
    hots.clear();
    const Theme& t = theme();
    Rect client = clientRect();
    const float W = client.width, H = client.height;
    // Outside the grey theme the mail view's three columns fill themselves with opaque colours, so the base
    // colour would only be painted over: at scale 2 that is 20 MB of pixels a frame.
    const bool columnsFillThemselves = !locked && t.id != "grey";
    if (!columnsFillThemselves) canvas.clear(t[Role::sidebar]);
    // Drawing a field marks it as shown again.
    pinField.placed = pinAgainField.placed = searchField.placed = false;
    if (locked) {
        // Nothing but the PIN screen: no overlay, no tooltip.
        drawPinScreen(client);
        canvas.endDraw();
        updateUnreadBadge();
        return;
    }

    float widest = std::min(W - 500, 440.0f);
    if (widest <= 200) widest = 200;
    sidebarWidth = std::clamp(sidebarWidth, 200.0f, widest);
    const float sw = sidebarWidth;
    // The reader takes the wheel and the mouse only where it was drawn in this frame.
    paneReader.area = {};
    if (calOpen || tasksOpen || notesOpen) {
        paintView(client);
        return;
    }

    sidebarRect = {0, 0, sw, H};
    const bool pane = paneOn();
    if (pane) {
        listWidth = std::clamp(listWidth, 300.0f, std::max(W - sw - 360, 300.0f));
        listRect = {sw, 0, listWidth, H};
        paneRect = {sw + listWidth, 0, W - sw - listWidth, H};
    } else if (listShown) {
        listRect = {sw, 0, W - sw, H};
        paneRect = {};
    } else {
        listRect = {};
        paneRect = {sw, 0, W - sw, H};
    }
    drawSidebar(sidebarRect);
    if (listRect.width > 0) drawMailList(listRect);
    if (paneRect.width > 0) drawReadingPane(paneRect);
    addHot({sw - 3, 0, 6, H}, kHotSidebarSplitter);
    const float listRight = listRect.x + listRect.width;
    if (pane) {
        canvas.line(listRight - 0.5f, 0, listRight - 0.5f, H,
                    t.id == "grey" ? t[Role::sidebar] : t[Role::line], 1);
        addHot({listRight - 3, 0, 6, H}, kHotListSplitter);
    }
    if (dragMode == 1 || dragMode == 2)
        canvas.fillRect({(dragMode == 1 ? sw : listRight) - 1, 0, 2, H}, t[Role::accent]);
    paintOverlays(client);
}

void App::paintView(Rect client) {
    const float W = client.width, H = client.height, sw = sidebarWidth;
    listRect = paneRect = {};
    if (calOpen || tasksOpen) {
        // Their left column is never narrower than its mini month or its filters need.
        const float s = std::max(sw, calOpen ? 252.0f : 236.0f);
        sidebarRect = {0, 0, s, H};
        if (calOpen) {
            drawCalendarBar(sidebarRect);
            drawCalendar({s, 0, W - s, H});
        } else {
            drawTasksBar(sidebarRect);
            drawTaskList({s, 0, W - s, H});
        }
    } else {
        sidebarRect = {0, 0, sw, H};
        drawNoteList(sidebarRect);
        drawNoteEditor({sw, 0, W - sw, H});
        addHot({sw - 3, 0, 6, H}, kHotSidebarSplitter);
        if (dragMode == 1) canvas.fillRect({sw - 1, 0, 2, H}, theme()[Role::accent]);
    }
    paintOverlays(client);
}

void App::paintOverlays(Rect client) {
    // Overlays: the open sheet, then the popup menu and the toast; the server console follows them; the
    // tooltip is always last.
    if (sheet != kSheetNone) drawSheet(client);
    if (menuOpen) drawMenu();
    if (!toastText.empty()) drawToast(client);
    if (consoleOpen) drawConsole(client.width, client.height);
    drawTooltip(client.width, client.height);
    canvas.endDraw();
    updateUnreadBadge();

    if (!firstFramePainted) {
        firstFramePainted = true;
        if (quitAfterFirstFrame()) postToUi(hwnd, [] { quitUiLoop(); });
    }
}

void App::drawReadingPane(Rect r) {
    const Theme& t = theme();
    const bool grey = t.id == "grey";
    if (!grey) canvas.fillRect(r, t[Role::background]);
    const bool pane = paneOn();
    const float top = pane ? 134 : 0;
    // The shown message (never one the user has left), or the one on its way, or why it could not come.
    ReaderState& shown = paneReader;
    const bool current = shown.message && curUid != 0 && shown.uid == curUid && shown.message->uid == curUid;
    if (current || shown.loading || !shown.error.empty()) {
        ReaderOptions options;
        options.accent = accountColor(curAccount);
        options.role = folderRole(curAccount, curFolder);
        options.inset = top;
        options.showBack = !pane && !listShown;
        options.showPopout = true;
        drawReader(r, shown, options);
        return;
    }
    Rect a{r.x, top, r.width, r.height - top};
    if (grey) {
        canvas.pushClip(a);
        canvas.fillRound({a.x - 20, a.y, a.width + 10, a.height + 20}, 14, t[Role::background]);
        canvas.popClip();
    } else if (paneOn()) {
        canvas.line(r.x, 133.5f, r.x + r.width, 133.5f, t[Role::line], 1);
    }
    const float c = a.y + a.height / 2 - 60;
    canvas.drawLogo(a.x + (a.width - 65.06f) / 2, c - 6, 48, 0.55f);
    FontSpec wordFont = bodyFont(34, 700);
    float tw = canvas.measureText(u"kivo", wordFont);
    float wx = a.x + (a.width - tw - 12) / 2;
    canvas.drawText(u"kivo", {wx, c + 50, tw + 4, 44}, wordFont, withAlpha(t[Role::muted], 0.45f), kAlignLeft,
                    true, true, false);
    canvas.fillCircle(wx + tw + 7, c + 82, 5, withAlpha(t[Role::accent], 0.55f));
    canvas.drawText(u"SELECT A MESSAGE", {a.x, c + 104, a.width, 20}, headFont(11, 700, true), t[Role::muted],
                    kAlignCentre, true, true, false);
    canvas.drawText(u"J / K  navigate     Enter  open     C  compose     F5  check mail",
                    {a.x, c + 128, a.width, 20}, headFont(11, 400, false), withAlpha(t[Role::muted], 0.8f),
                    kAlignCentre, true, true, false);
}

}  // namespace kivo
