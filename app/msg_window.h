#pragma once
// One message in a window of its own: the reader over the whole window, the reader's toolbar and reply
// buttons, and keys for reading and acting. The actions are the main window's (MessageWindowHost).

#include <cstdint>
#include <memory>
#include <string>

#include "app/message_window_host.h"
#include "ui/reader/reader_state.h"
#include "ui/surface.h"

namespace kivo {

// The placement every message window shares.
inline constexpr const char* kMsgWindowPlacement = "ui_msgwin";

class MsgWindow : public Surface {
public:
    // `message` may be empty: the window then fetches it.
    MsgWindow(SurfaceOwner& owner, MessageWindowHost& host, int64_t accountId, std::string folder,
              uint64_t uid, MsgHead head, std::unique_ptr<Message> message);
    ~MsgWindow() override;

    // Creates and shows the window, the n-th opened (it cascades by n mod 8); false when it cannot be made.
    bool open(int n);
    // Shows the held message, or fetches it through the mailbox's main lane.
    void load();
    void setTitle();

    void paint() override;
    void onKey(int key, bool ctrl, bool shift) override;
    void click(const HotRect& hot) override;
    bool onClose() override;
    void onDestroy() override;
    void minSize(int& width, int& height) override {
        width = 520;
        height = 400;
    }

    // The window's size and place for the n-th window beside a main window at `main` (pixels) at `dpi`.
    static PixelRect placeBeside(const PixelRect& main, int dpi, int n);

    MessageWindowHost& host;
    ReaderState readerState;

private:
    std::vector<uint64_t> uids() const { return {readerState.uid}; }
    bool loaded() const { return readerState.message != nullptr; }
};

}  // namespace kivo
