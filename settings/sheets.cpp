// The sheets of the main window: the host that dims the frame and draws the one open sheet centred over
// it, closing a sheet, and the keys while one is open.

#include <algorithm>

#include "app/app.h"
#include "platform/keys.h"

namespace kivo {

Rect App::sheetRect(Rect client) const {
    const float W = client.width, H = client.height;
    float w = std::min(W - 40, 560.0f), h = 0;
    switch (sheet) {
        case kSheetSettings:
            w = std::min(W - 40, 760.0f);
            h = std::min(H - 40, 720.0f);
            break;
        case kSheetPrompt:
            w = std::min(W - 40, 480.0f);
            h = 256;
            break;
        case kSheetShortcuts:
            // As high as the card at full size needs, when the window has room for it.
            w = std::min(W - 40, 900.0f);
            h = std::min(H - 40, 760.0f);
            break;
        case kSheetLinkForm:
            h = std::min(H - 40, 470.0f);
            break;
        case kSheetPicker:
            w = std::min(W - 40, 600.0f);
            h = std::min(H - 40, const_cast<App*>(this)->pickerSheetHeight());
            break;
        case kSheetEventCard:
            h = std::min(H - 40, eventCardHeight);
            break;
        case kSheetEventEditor:
            w = std::min(W - 40, 640.0f);
            h = std::min(H - 40, eventEditorHeight > 0 ? eventEditorHeight + 140 : 820.0f);
            break;
        case kSheetTaskEditor:
            w = std::min(W - 40, 580.0f);
            h = std::min(H - 40, taskEditorHeight);
            break;
        default:  // the mailbox form, and any value no sheet has
            h = std::min(H - 30, formHeight());
            break;
    }
    float y = sheet == kSheetPrompt ? client.y + (H - 256) / 2 - 40 : client.y + (H - h) / 2;
    return {client.x + (W - w) / 2, y, w, h};
}

void App::drawSheet(Rect client) {
    const Theme& t = theme();
    const bool strong = t.id == "dark" || t.id == "classic";
    canvas.fillRect(client, {3 / 255.0f, 6 / 255.0f, 12 / 255.0f, strong ? 0.66f : 0.4f});
    // Nothing behind the sheet can be clicked or hovered.
    hots.clear();
    const Rect r = sheetRect(client);
    switch (sheet) {
        case kSheetSettings:
            drawSettings(r);
            break;
        case kSheetPrompt:
            drawPrompt(r);
            break;
        case kSheetShortcuts:
            drawShortcuts(r);
            break;
        case kSheetLinkForm:
            drawLinkSheet(r);
            break;
        case kSheetPicker:
            drawPicker(r);
            break;
        case kSheetEventCard:
            drawEventCard(r);
            break;
        case kSheetEventEditor:
            drawEventEditor(r);
            break;
        case kSheetTaskEditor:
            drawTaskEditor(r);
            break;
        default:
            drawAccountForm(r);
            break;
    }
}

void App::closeSheet() {
    if (sheet == kSheetEventEditor || sheet == kSheetTaskEditor) focusArea(nullptr);
    ++sheetGen;
    sheet = kSheetNone;
    promptHandler = nullptr;
    promptBusy = false;
    formBusy = false;
    focusField(nullptr);
}

void App::sheetKey(int key, bool ctrl, bool shift) {
    if (key == kKeyEscape) {
        closeSheet();
        return;
    }
    if (sheet == kSheetShortcuts && (key == kKeyEnter || key == kKeyF1)) {
        closeSheet();
    } else if (sheet == kSheetEventCard && (key == kKeyEnter || (key == 'E' && !ctrl && !shift))) {
        HotRect edit;
        edit.kind = kHotEventEdit;
        click(edit);
    } else if (sheet == kSheetEventEditor && key == kKeyEnter) {
        saveEvent();
    } else if (sheet == kSheetTaskEditor && key == kKeyEnter) {
        saveTask();
    }
    // Every other key does nothing while a sheet is open.
}

}  // namespace kivo
