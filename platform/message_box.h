#pragma once
// Modal message boxes: a caption, a text, an icon and a row of buttons, answered by the user. The text's
// first paragraph (up to the first blank line) is the box's heading, the rest its body.

#include <functional>
#include <string>

#include "platform/window.h"

namespace kivo {

enum class BoxIcon { error, warning, question, information };
enum class BoxButtons { ok, okCancel, yesNo, yesNoCancel };
enum class BoxAnswer { ok, cancel, yes, no };

struct MessageBoxRequest {
    WindowHandle owner = 0;  // 0: a box of its own
    std::string caption;
    std::string text;  // UTF-8
    BoxIcon icon = BoxIcon::information;
    BoxButtons buttons = BoxButtons::ok;
    BoxAnswer defaultAnswer = BoxAnswer::ok;  // the button Enter presses
};

// Shows the box and waits for the answer while the loop keeps running. Escape or closing the box answers
// Cancel, or No where there is no Cancel (OK for a box with OK alone). Without a display the text goes to
// standard error and the answer is the default.
BoxAnswer messageBox(const MessageBoxRequest& request);

// A box captioned "Kivo" with these buttons; the answer.
BoxAnswer askKivo(WindowHandle owner, const std::string& text, BoxIcon icon, BoxButtons buttons,
                  BoxAnswer defaultAnswer);
// An OK and Cancel question captioned "Kivo"; true when the user chose OK.
bool askOkCancel(WindowHandle owner, const std::string& text, BoxIcon icon, BoxAnswer defaultAnswer);

// Tests: answers every message box instead of showing it; an empty function shows real boxes again.
void setMessageBoxHandler(std::function<BoxAnswer(const MessageBoxRequest&)> handler);

}  // namespace kivo
