#include "app/with_message.h"

#include <exception>
#include <memory>

#include "app/app.h"
#include "platform/ui_thread.h"
#include "sync/account_lanes.h"
#include "ui/wide_text.h"

namespace kivo {

void withMessage(App& app, int64_t accountId, const std::string& folder, uint64_t uid, const Message* cached,
                 std::function<void(const Message&)> callback) {
    if (cached && cached->uid == uid) {
        callback(*cached);
        return;
    }
    AccountLanes* lanes = nullptr;
    try {
        lanes = &app.laneFor(accountId);
    } catch (const std::exception& e) {
        app.toast(u"Couldn't open the message: " + toWide(e.what()), true);
        return;
    }
    const WindowHandle w = app.hwnd;
    App* owner = &app;
    lanes->post(
        [w, folder, uid, callback = std::move(callback)](Session& s) {
            auto message = std::make_shared<Message>(s.loadMessage(folder, uid, false));
            postToUi(w, [callback, message] { callback(*message); });
        },
        [w, owner](const std::string& error) {
            if (error == kCancelledText) return;
            postToUi(w,
                     [owner, error] { owner->toast(u"Couldn't open the message: " + toWide(error), true); });
        });
}

}  // namespace kivo
