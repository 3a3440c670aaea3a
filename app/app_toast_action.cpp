// Toasts that offer something: a click on the toast does it (and closes the toast), as long as no other
// toast has taken its place.

#include "app/app.h"

namespace kivo {

void App::toastWithAction(const std::u16string& text, std::function<void()> action) {
    toast(text, false);
    toastAction = std::move(action);
    toastActionText = text;
}

void App::toastClicked(const HotRect& hot) {
    std::function<void()> action = std::move(toastAction);
    toastAction = nullptr;
    const bool offered = action && toastText == toastActionText;
    readerClickInPane(hot);  // closes the toast
    if (offered) action();
}

}  // namespace kivo
