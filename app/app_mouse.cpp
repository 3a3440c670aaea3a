// The main window's mouse: the two column splitters and the list's scroll thumb dragged, a row's preview
// after a single click while the reading pane is off and its own window on a double click, the end of
// editing on a click elsewhere, the wheel sent to the panel under the pointer, and the list cursor the keys
// move.

#include <algorithm>

#include "app/app.h"
#include "platform/double_click.h"

namespace kivo {

namespace {

// The rows start this far below the top of the list's rectangle.
constexpr float kRowsTop = 190;
// One notch of the wheel moves this far.
constexpr float kWheelStep = 105;

}  // namespace

float App::listRowHeight() const {
    return paneOn() ? 70.0f : 46.0f;
}

void App::onMouseDown(float x, float y, bool doubleClick) {
    if (pressAt(x, y, doubleClick)) return;
    HotRect* found = hotAt(x, y);
    // A click outside the fields ends editing, except in the mailbox form and the name prompt.
    if (!locked && (focusedField || focusedArea) && sheet != kSheetAccountForm && sheet != kSheetPrompt) {
        focusField(nullptr);
        invalidate();
    }
    if (!found) return;
    const HotRect hot = *found;  // a copy: a repaint rebuilds `hots`
    switch (hot.kind) {
        case kHotSidebarSplitter:
        case kHotListSplitter:
            dragMode = hot.kind == kHotSidebarSplitter ? 1 : 2;
            dragStartY = x;
            dragStartScroll = hot.kind == kHotSidebarSplitter ? sidebarWidth : listWidth;
            invalidate();
            return;
        case kHotListThumb:
            dragMode = 3;
            dragStartY = y;
            dragStartScroll = listScroll;
            invalidate();
            return;
        case kHotMessageRow:
            if (doubleClick) {
                killWindowTimer(hwnd, kPreviewTimer);
                curUid = hot.uid;
                openSelected();
                invalidate();
                return;
            }
            if (!paneOn() && !ctrlHeld && !shiftHeld) {
                // Shown once the double-click time has passed without a second press.
                curUid = hot.uid;
                setWindowTimer(hwnd, kPreviewTimer, kDoubleClickMs);
                invalidate();
                return;
            }
            break;
        default:
            break;
    }
    click(hot);
    invalidate();
}

void App::onMouseMove(float x, float y) {
    mouseX = x;
    mouseY = y;
    switch (dragMode) {
        case 1:
            sidebarWidth = std::clamp(x - dragStartY + dragStartScroll, 200.0f, 440.0f);
            invalidate();
            return;
        case 2: {
            const float upper = std::max(clientRect().width - sidebarWidth - 360, 300.0f);
            listWidth = std::clamp(x - dragStartY + dragStartScroll, 300.0f, upper);
            invalidate();
            return;
        }
        case 3: {
            const float total = static_cast<float>(rows.size()) * listRowHeight();
            const float h = listRect.height;
            float delta = (y - dragStartY) * total;
            if (h > 1) delta /= h;
            listScroll = std::clamp(dragStartScroll + delta, 0.0f, std::max(total - 0.6f * h, 0.0f));
            invalidate();
            return;
        }
        default:
            trackMouse(x, y);
    }
}

void App::onMouseUp(float x, float y) {
    if (dragMode >= 1 && dragMode <= 3) {
        const bool splitter = dragMode != 3;
        dragMode = 0;
        if (splitter) saveLayout();
        invalidate();
        return;
    }
    releaseAt(x, y);
}

void App::onTimer(int id) {
    if (id == kNoteSaveTimer) {
        autosaveNote();
        return;
    }
    if (id == kConsoleTimer) {
        consolePoll();
        // This PC's own new rows show too.
        if (consoleOpen) invalidate();
        return;
    }
    if (id == kReminderTimer) {
        checkReminders();
        // The calendar's data is read again while it is shown.
        if (calOpen && !locked) {
            ++calendarTick;
            invalidate();
        }
        return;
    }
    if (id != kPreviewTimer) return;
    killWindowTimer(hwnd, kPreviewTimer);
    if (curUid != 0) openMessage(curUid);
    invalidate();
}

CursorKind App::cursorFor(const HotRect* hot) {
    if (hot && (hot->kind == kHotSidebarSplitter || hot->kind == kHotListSplitter))
        return CursorKind::resizeWE;
    return Surface::cursorFor(hot);
}

void App::onWheel(float x, float y, float delta) {
    const float step = delta / -120 * kWheelStep;
    // The console lies over everything else.
    if (!locked && consoleWheel(y, delta)) return;
    // The mailbox form scrolls in a window too low for it; its signature box scrolls its own text.
    if (sheet == kSheetAccountForm) {
        if (!wheelScroll(x, y, delta)) {
            formScroll += step;  // clamped when drawn
            invalidate();
        }
        return;
    }
    // The shortcuts card scrolls its columns when the window is too low for them; it is clamped when drawn.
    if (sheet == kSheetShortcuts) {
        shortcutsScroll += step;
        invalidate();
        return;
    }
    // The event editor scrolls its body, its notes their own text.
    if (sheet == kSheetEventEditor) {
        if (!wheelScroll(x, y, delta))
            editor.scroll = std::clamp(editor.scroll + step, 0.0f,
                                       std::max(0.0f, editor.contentHeight - editor.viewportHeight));
        invalidate();
        return;
    }
    // So does the task editor in a window too low for it (clamped when drawn).
    if (sheet == kSheetTaskEditor) {
        if (!wheelScroll(x, y, delta)) taskEd.scroll = std::max(0.0f, taskEd.scroll + step);
        invalidate();
        return;
    }
    // The Settings page scrolls its body; it is clamped when drawn.
    if (sheet == kSheetSettings) {
        settingsScroll += step;
        invalidate();
        return;
    }
    // The tasks and calendar views take the wheel wherever it turns; the notes view over its list.
    if (sheet == kSheetNone && (tasksOpen || calOpen)) {
        wheelInView(x, y, delta);
        invalidate();
        return;
    }
    if (sheet == kSheetNone && notesOpen && wheelInView(x, y, delta)) {
        invalidate();
        return;
    }
    const bool listShowing = paneOn() || listShown;
    if (sheet == kSheetNone && !notesOpen && !calOpen && !tasksOpen && listShowing &&
        listRect.contains(x, y)) {
        const float view = listRect.height - kRowsTop;
        const float total = static_cast<float>(rows.size()) * listRowHeight();
        listScroll = std::clamp(listScroll + step, 0.0f, std::max(total - view, 0.0f));
        invalidate();
        return;
    }
    Surface::onWheel(x, y, delta);
}

void App::moveListCursor(int delta) {
    if (rows.empty()) return;
    int current = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].uid == curUid) current = static_cast<int>(i);
    const int last = static_cast<int>(rows.size()) - 1;
    // With no row selected a move starts at the first row; End (a move of the whole list) at the last.
    const int target =
        current < 0 ? (delta >= kWholeList ? last : 0) : std::min(std::max(current + delta, 0), last);
    const float r = listRowHeight();
    const float view = listRect.height - kRowsTop;
    if (listScroll > target * r) listScroll = target * r;
    if (listScroll + view < (target + 1) * r) listScroll = (target + 1) * r - view;
    if (paneOn()) {
        openMessage(rows[target].uid);
    } else {
        curUid = rows[target].uid;
    }
    invalidate();
}

}  // namespace kivo
