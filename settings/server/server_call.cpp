/*
 * Runs one server call on a worker thread and hands its answer or error text to the caller's
 * callback on the UI thread, so callbacks may touch App state directly.
 */
#include "settings/server/server_call.h"

#include "app/app.h"
#include "core/error.h"
#include "platform/ui_thread.h"

namespace kivo {

void callServerFor(App& app, std::shared_ptr<const ServerLink> link, const std::string& action,
                   const Json& args, int timeoutSec, ServerCallDone done) {
    app.workers.start([&app, window = app.hwnd, link = std::move(link), action, args, timeoutSec,
                       done = std::move(done)](const std::atomic<bool>&) {
        Json answer;
        std::string error;
        bool unlinked = false;
        try {
            answer = link->call(action, args, timeoutSec);
        } catch (const LinkError& e) {
            error = e.what();
            unlinked = e.unlinked;
        } catch (const std::exception& e) {
            error = e.what();
        }
        postToUi(window, [&app, link, done, answer, error, unlinked] {
            // Checked only now, since the link can change while the call runs; a stale result is
            // dropped and done never runs.
            if (!app.isLinkInUse(link)) return;
            done(answer, error);
            if (unlinked) app.noteServerUnlinked();
        });
    });
}

}  // namespace kivo
