#pragma once
// Desktop notifications (freedesktop notifications through libnotify): a title, a text and the program's
// icon; clicking one runs its action on the UI thread. Without a notification service nothing shows. The
// title and the text are plain text.

#include <functional>
#include <string>

namespace kivo {

// The most characters of a notification's title and text; longer ones are cut between characters.
inline constexpr long kNoticeTitleChars = 63;
inline constexpr long kNoticeTextChars = 255;

// The body as a notification service gets it: the text cut to kNoticeTextChars characters and, for a
// service that reads markup in bodies (`markup`), escaped so that it shows as that very text: a subject
// never makes markup, links or pictures of its own.
std::string noticeBody(const std::string& text, bool markup);

// Shows a notification; `clicked` (may be empty) runs when the user clicks it. False when no notification
// service took it.
bool showDesktopNotice(const std::string& title, const std::string& text, std::function<void()> clicked);

}  // namespace kivo
