#pragma once
// Desktop notifications (freedesktop notifications through libnotify): a title, a text and the program's
// icon; clicking one runs its action on the UI thread. Without a notification service nothing shows.

#include <functional>
#include <string>

namespace kivo {

// The most characters of a notification's title and text; longer ones are cut between characters.
inline constexpr long kNoticeTitleChars = 63;
inline constexpr long kNoticeTextChars = 255;

// Shows a notification; `clicked` (may be empty) runs when the user clicks it. False when no notification
// service took it.
bool showDesktopNotice(const std::string& title, const std::string& text, std::function<void()> clicked);

}  // namespace kivo
