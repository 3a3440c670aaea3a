// The name prompt: a small sheet that asks for one line of text and hands it to its caller's handler,
// which closes it, keeps it busy while its work runs, or leaves an error under the field.

#include <algorithm>

#include "app/app.h"
#include "core/text.h"
#include "platform/keys.h"
#include "ui/color_blend.h"
#include "ui/sheet_frame.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr const char16_t* kPromptBusyAnswer = u"\u2026";

}  // namespace

void App::openPrompt(const std::u16string& title, const std::u16string& label, const std::u16string& initial,
                     const std::u16string& button, PromptHandler handler) {
    promptTitle = title;
    promptLabel = label;
    promptButton = button;
    promptError.clear();
    promptBusy = false;
    promptHandler = std::move(handler);
    promptField.setText(initial);
    // The whole initial text is selected, so typing replaces it.
    promptField.anchor = 0;
    promptField.scrollX = 0;
    sheet = kSheetPrompt;
    focusField(&promptField);
}

void App::submitPrompt() {
    if (promptBusy || !promptHandler) return;
    const std::string name = trim(toUtf8(promptField.text));
    if (name.empty()) {
        promptError = u"Type a name first";
        invalidate();
        return;
    }
    promptError.clear();
    // The handler may close the sheet (destroying itself): it is called from a copy.
    PromptHandler handler = promptHandler;
    const std::u16string answer = handler(name);
    if (answer.empty())
        closeSheet();
    else if (answer != kPromptBusyAnswer)
        promptError = answer;
    invalidate();
}

void App::promptFieldKey(int key) {
    if (key == kKeyEnter)
        submitPrompt();
    else if (key == kKeyEscape)
        closeSheet();
}

void App::drawPrompt(Rect r) {
    const Theme& t = theme();
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    drawSheetFrame(*this, r, {.title = promptTitle, .closeKind = kHotPromptCancel});
    canvas.drawText(promptLabel, {x + 28, y + 68, w - 56, 16}, headFont(10.5f, 700, true), t[Role::muted],
                    kAlignLeft, true, true, false);
    editField(promptField, {x + 28, y + 88, w - 56, 40}, t.smallRadius,
              mix(t[Role::background], t[Role::panel]), t[Role::panelBorder], t[Role::accent], t[Role::text],
              t[Role::muted], bodyFont(14.5f, 400), 12, 10);
    if (!promptError.empty())
        canvas.drawText(promptError, {x + 28, y + 140, w - 56, 36}, bodyFont(13, 400), t[Role::danger],
                        kAlignLeft, false, false, true);

    // Confirm, as wide as its own text needs also while it says "Working…", and Cancel to its left.
    drawSheetButtons(*this, x + w - 28, y + h - 62, 110, promptButton, u"Working\u2026", promptBusy,
                     kHotPromptConfirm, kHotPromptCancel);
}

}  // namespace kivo
