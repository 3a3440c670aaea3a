/*
 * Gets a whole message to a callback, at once when it is at hand, otherwise through a job on the
 * mailbox's lane whose result is posted back to the UI thread. The callback may therefore run
 * before the call returns or well after it, and callers must cope with both.
 */
#include "app/with_message.h"

#include <exception>
#include <memory>

#include "app/app.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "ui/wide_text.h"

namespace kivo {

void withMessage(App& app, int64_t accountId, const std::string& folder, uint64_t uid, const Message* cached,
                 std::function<void(const Message&)> callback,
                 std::function<void(const std::string&)> failed) {
    // A uid is unique only within one folder, so the cached message must come from this same
    // mailbox and folder.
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
    // The handle is copied out because the lane's job must not touch the App; owner is followed
    // only inside a posted UI job.
    const WindowHandle w = app.hwnd;
    App* owner = &app;
    lanes->post(
        [w, folder, uid, callback = std::move(callback)](Session& s) {
            // Shared, so copying the posted closure doesn't copy the message.
            auto message = std::make_shared<Message>(s.loadMessage(folder, uid, false));
            postToUi(w, [callback, message] { callback(*message); });
        },
        [w, owner, failed = std::move(failed)](const std::string& error) {
            // Tested before the cancel check, so a caller's handler hears of cancellations too;
            // without one they pass silently.
            if (failed) {
                postToUi(w, [failed, error] { failed(error); });
                return;
            }
            if (error == kCancelledText) return;
            postToUi(w,
                     [owner, error] { owner->toast(u"Couldn't open the message: " + toWide(error), true); });
        });
}

void App::withMailMessage(int64_t accountId, const std::string& folder, uint64_t uid, const Message* message,
                          std::function<void(const Message&)> then) {
    if (message) {
        then(*message);
        return;
    }
    // Should the message not be read (offline, gone), its row of the list stands in for it: the headers the
    // list knows, without a Message-ID or a body.
    auto head = std::make_shared<Message>();
    // Filled before the fetch, since the rows may have changed by the time it fails. With no
    // matching row, only the uid and uidvalidity are set.
    head->uid = uid;
    for (const MsgHead& row : rows) {
        if (row.uid != uid) continue;
        head->subject = row.subject;
        head->from = row.from;
        head->to = row.to;
        head->date = row.date;
    }
    head->uidvalidity = db.folderState(accountId, folder).uidvalidity;
    withMessage(*this, accountId, folder, uid, message, then,
                [then, head](const std::string&) { then(*head); });
}

}  // namespace kivo
