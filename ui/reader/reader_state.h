#pragma once
// A reader: what shows one message, in the main window's reading pane or in a message window. The window
// owns the record; the reader's drawing, clicks and menus are operations of the Surface that shows it.

#include <cstdint>
#include <memory>
#include <string>

#include "core/msg_head.h"
#include "format/text_to_html.h"
#include "sync/message.h"
#include "ui/canvas.h"
#include "ui/html/html_view.h"
#include "ui/theme.h"

namespace kivo {

struct InviteCard;  // the invitation card of a shown message, made and read by the calendar views

// The clickable regions a reader registers (the window that owns it handles those not taken by
// Surface::readerClick).
struct ReaderHot {
    static constexpr int reply = 16;
    static constexpr int replyAll = 17;
    static constexpr int forward = 18;
    static constexpr int spam = 19;
    static constexpr int move = 20;
    static constexpr int remove = 21;
    static constexpr int markRead = 22;
    static constexpr int flag = 23;
    static constexpr int more = 24;
    static constexpr int back = 25;
    static constexpr int popout = 26;
    static constexpr int editDraft = 27;
    static constexpr int attachment = 50;
    static constexpr int loadImages = 51;
    static constexpr int person = 71;
    static constexpr int addressCount = 72;
    static constexpr int inviteAnswer = 144;
    static constexpr int inviteShow = 145;
};

struct ReaderState {
    ReaderState() = default;
    ReaderState(const ReaderState&) = delete;
    ReaderState& operator=(const ReaderState&) = delete;

    // Forgets the shown message; the identity, the head, the theme of the last text document and the
    // geometry of the last paint stay.
    void clear();

    int64_t accountId = 0;
    std::string folder;
    uint64_t uid = 0;
    MsgHead head;
    std::unique_ptr<Message> message;
    std::unique_ptr<HtmlView> view;
    uint64_t viewUid = 0;  // uid of the message the view was built from
    bool viewFromText = false;
    std::string viewTheme;
    float layoutWidth = 0;  // 0: lay out again at the next paint
    float bodyHeight = 0;
    float bodyOrigin[2] = {0, 0};
    bool bodyPressed = false;
    std::string hoverLink;  // the link under the pointer in the body, whose target the reader shows
    float scroll = 0;
    float contentHeight = 0;
    Rect viewport;
    Rect area;
    bool loading = false;
    std::string error;
    std::shared_ptr<InviteCard> invite;
};

// How one reader is drawn, chosen by its window for each paint.
struct ReaderOptions {
    Color accent;      // the mailbox's colour
    std::string role;  // the shown folder's role ("spam", "trash", "drafts", ...), empty for none
    float inset = 0;   // the header is at least this tall
    bool showBack = false;
    bool showPopout = false;
};

// "#rrggbb" of a colour's channels.
std::string hexColor(float r, float g, float b);

// The colours, font and size of a plain-text body shown in a theme.
TextViewStyle readerTextStyle(const Theme& t);

// The size label of an attachment: "1 KB" below 2 KiB, whole kilobytes up to 1 MiB, then megabytes, rounded
// down (the reader) or to the nearest (the compose window's chips).
std::u16string attachmentSizeText(uint64_t size, bool nearestMegabyte = false);

}  // namespace kivo
