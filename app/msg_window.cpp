// The message window: one message in its own window, beside the main window.

#include "app/msg_window.h"

#include <memory>

#include "core/error.h"
#include "platform/keys.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "ui/wide_text.h"
#include "ui/window_placement.h"

namespace kivo {

namespace {

bool remoteAllowed(SurfaceOwner& owner) {
    return owner.remoteImagesAllowed();
}

}  // namespace

// Only fills the reader's state; the window itself is made by `open`. `reader` points into this
// object, so a MsgWindow must stay at one address for its whole life.
MsgWindow::MsgWindow(SurfaceOwner& owner, MessageWindowHost& host, int64_t accountId, std::string folder,
                     uint64_t uid, MsgHead head, std::unique_ptr<Message> message)
    : Surface(owner), host(host) {
    readerState.accountId = accountId;
    readerState.folder = std::move(folder);
    readerState.uid = uid;
    readerState.head = std::move(head);
    readerState.message = std::move(message);
    reader = &readerState;
}

MsgWindow::~MsgWindow() {
    // The reader's view draws through this window's canvas: it goes first.
    readerState.clear();
}

// Sizes are given for 96 dpi and scaled: at 144 dpi the window is 1410 by 1290. A dpi of 0 means
// no scaling. The cascade step is not scaled and starts again after eight windows. For a main
// window from 0 to 1920 at 96 dpi, n = 9 gives a step of 28, so left is 490 + 28 = 518 and top is
// 68 below the main window's.
PixelRect MsgWindow::placeBeside(const PixelRect& main, int dpi, int n) {
    int width = dpi > 0 ? 940 * dpi / 96 : 940;
    int height = dpi > 0 ? 860 * dpi / 96 : 860;
    int step = (n % 8) * 28;
    int left = main.left + (main.right - main.left - width) / 2 + step;
    int top = main.top + step + 40;
    return {left, top, left + width, top + height};
}

bool MsgWindow::open(int n) {
    PixelRect main{0, 0, 0, 0};
    ShowState state;
    // Without a main window `main` stays all zero and the dpi 0, so the work area is looked up
    // from the computed place instead.
    WindowHandle mainWindow = host.mainWindow();
    if (mainWindow) getWindowPlacement(mainWindow, state, main);
    PixelRect place = placeBeside(main, mainWindow ? windowDpi(mainWindow) : 0, n);
    // On a screen too small for it the window is drawn in to the work area.
    place = fitOnWorkArea(place, workAreaNearest(mainWindow ? main : place));
    if (!createWindow("Kivo", place.left, place.top, place.right - place.left, place.bottom - place.top,
                      false))
        return false;
    restorePlacement(kMsgWindowPlacement, n, false);
    // Comes after createWindow, because `load` hands `hwnd` to the lane as the address for its
    // answer. The title follows, reading the subject if a message was held from the start and
    // "Loading" otherwise.
    load();
    setTitle();
    bringToFront();
    return true;
}

// Two ways in: a message given to the constructor is shown at once, otherwise it is fetched
// through the mailbox's lane and the window shows the loading state until the answer arrives. A
// failure ends up in `error` for the reader to show.
void MsgWindow::load() {
    ReaderState& r = readerState;
    if (r.message) {
        buildHtml(r, remoteAllowed(*owner));
        // A held message was not fetched here, so nothing has marked it read yet and the host is
        // asked to. A uid of 0 is left out, as is a message already seen.
        if (!r.head.seen && r.head.uid != 0) host.doFlag(r.accountId, r.folder, uids(), "\\Seen", true);
        invalidate();
        return;
    }
    r.loading = true;
    AccountLanes* lanes = nullptr;
    // laneFor throws when the mailbox is gone. That is caught here so that the window opens with
    // the sentence in it instead of failing to open.
    try {
        lanes = &host.laneFor(r.accountId);
    } catch (const std::exception& e) {
        r.loading = false;
        r.error = e.what();
        invalidate();
        return;
    }
    // Copied into locals so that the lane's job works on its own values. Within the job `this` is
    // only passed on; the window's members are touched in the part that postToUi runs on the UI
    // thread.
    WindowHandle window = hwnd;
    std::string folder = r.folder;
    uint64_t uid = r.uid;
    bool markRead = !r.head.seen;
    int64_t account = r.accountId;
    lanes->post(
        [this, window, folder, uid, markRead, account](Session& session) {
            // Held by a shared pointer so that the closure passed to postToUi can be copied
            // without copying the message; the contents are moved out once it runs.
            auto message = std::make_shared<Message>(session.loadMessage(folder, uid, markRead));
            postToUi(window, [this, message, markRead, account, folder, uid] {
                ReaderState& rs = readerState;
                rs.message = std::make_unique<Message>(std::move(*message));
                rs.loading = false;
                buildHtml(rs, remoteAllowed(*owner));
                setTitle();
                // Only the local views need telling: `loadMessage` was given `markRead` for the
                // server's copy, so a doFlag here would repeat that work.
                if (markRead) host.seenLocally(account, folder, uid);
                invalidate();
            });
        },
        [this, window](const std::string& error) {
            postToUi(window, [this, error] {
                readerState.loading = false;
                readerState.error = error;
                invalidate();
            });
        });
}

void MsgWindow::setTitle() {
    std::string title;
    if (!readerState.message)
        title = "Loading\u2026";
    else
        title = readerState.message->subject.empty() ? "(no subject)" : readerState.message->subject;
    setWindowTitle(hwnd, title + " \u2014 Kivo");
}

// The targets are rebuilt with every painting, as drawing the reader registers them anew. When
// drawing cannot begin, the old ones stay in place. Overlays come last so that they lie on top of
// the reader.
void MsgWindow::paint() {
    if (!canvas.beginDraw()) return;
    hots.clear();
    Rect client = clientRect();
    const Theme& t = theme();
    canvas.clear(t.id == "grey" ? t[Role::sidebar] : t[Role::background]);
    ReaderOptions options;
    options.accent = host.accountColor(readerState.accountId);
    options.role = host.folderRole(readerState.accountId, readerState.folder);
    drawReader(client, readerState, options);
    drawOverlays();
    canvas.endDraw();
}

void MsgWindow::onKey(int key, bool ctrl, bool shift) {
    ReaderState& r = readerState;
    const int64_t account = r.accountId;
    const std::string& folder = r.folder;
    // Ctrl combinations are finished here, so Ctrl+R or Ctrl+A never falls through to the
    // single-letter keys below.
    if (ctrl) {
        if (key == 'W') requestClose();
        if (key == 'N') host.composeNew();
        return;
    }
    // A page is 85% of the visible height, so some lines stay in view for orientation: 680 of 800.
    const float page = 0.85f * r.viewport.height;
    switch (key) {
        case kKeyEscape:
            requestClose();
            break;
        case kKeySpace:
        case kKeyPageDown:
            r.scroll += page;
            break;
        case kKeyPageUp:
            r.scroll -= page;
            break;
        case kKeyEnd:
            // Simply a position beyond the end of any message; this method limits only the lower
            // side, after the switch.
            r.scroll = 1e9f;
            break;
        case kKeyHome:
            r.scroll = 0;
            break;
        case kKeyUp:
        case 'K':
            r.scroll -= 60;
            break;
        case kKeyDown:
        case 'J':
            r.scroll += 60;
            break;
        case kKeyDelete:
            // Deleting, flagging and marking need no more than the uid, so they work while the
            // message is still loading. Replying and forwarding need its content and do nothing
            // until then.
            host.doDelete(account, folder, uids());
            break;
        case 'R':
            if (loaded()) host.composeReply(*r.message, account, folder, shift ? "all" : "reply");
            break;
        case 'A':
            if (loaded()) host.composeReply(*r.message, account, folder, "all");
            break;
        case 'F':
            if (loaded()) host.composeReply(*r.message, account, folder, "forward");
            break;
        case 'S':
            // The new value is the opposite of what `head` says, so the key works as a toggle only
            // as long as `head` is kept up to date.
            host.doFlag(account, folder, uids(), "\\Flagged", !r.head.flagged);
            break;
        case 'U':
            host.doFlag(account, folder, uids(), "\\Seen", !r.head.seen);
            break;
        default:
            // An unknown key changes nothing, so the window is not repainted.
            return;
    }
    if (r.scroll < 0) r.scroll = 0;
    invalidate();
}

void MsgWindow::click(const HotRect& hot) {
    ReaderState& r = readerState;
    // The reader gets the click first and reports whether it dealt with it; only the mail actions
    // are left for the switch.
    if (readerClick(hot, r)) return;
    const int64_t account = r.accountId;
    const std::string folder = r.folder;
    switch (hot.kind) {
        case ReaderHot::reply:
            if (loaded()) host.composeReply(*r.message, account, folder, "reply");
            break;
        case ReaderHot::replyAll:
            if (loaded()) host.composeReply(*r.message, account, folder, "all");
            break;
        case ReaderHot::forward:
            if (loaded()) host.composeReply(*r.message, account, folder, "forward");
            break;
        case ReaderHot::spam:
            host.toggleSpam(account, folder, uids());
            break;
        case ReaderHot::move:
            openMenu(hot.rect.x, hot.rect.y + hot.rect.height + 4, host.moveItems(account, folder, uids()));
            break;
        case ReaderHot::remove:
            host.doDelete(account, folder, uids());
            break;
        case ReaderHot::markRead:
            host.doFlag(account, folder, uids(), "\\Seen", !r.head.seen);
            break;
        case ReaderHot::flag:
            host.doFlag(account, folder, uids(), "\\Flagged", !r.head.flagged);
            break;
        case ReaderHot::editDraft:
            // The window closes only once the draft has been handed to the editor; before the
            // message is loaded the click does nothing and the window stays.
            if (loaded()) {
                host.editDraft(*r.message, account, folder);
                requestClose();
            }
            break;
        default:
            break;
    }
}

// Saved while the window still exists to be measured. The key is shared, so the next message
// window opened takes its placement from the last one closed.
bool MsgWindow::onClose() {
    savePlacement(kMsgWindowPlacement);
    return true;
}

void MsgWindow::onDestroy() {
    owner->windowClosed(this);
}

}  // namespace kivo
