/*
 * Turns a blocking server call into a worker task whose answer or exception text is posted back to
 * the UI thread.
 */
#include "settings/server_call.h"

#include "platform/ui_thread.h"

namespace kivo {

void callServerFor(WorkerThreads& workers, WindowHandle window, std::shared_ptr<const ServerLink> link,
                   const std::string& action, const Json& args, int timeoutSec, ServerCallDone done) {
    // The captures own their copies and a share of the link, since the caller's references may be
    // gone when the task runs.
    workers.start([window, link = std::move(link), action, args, timeoutSec,
                   done = std::move(done)](const std::atomic<bool>&) {
        Json answer;
        std::string error;
        try {
            answer = link->call(action, args, timeoutSec);
        } catch (const std::exception& e) {
            error = e.what();
        }
        postToUi(window, [done, answer, error] { done(answer, error); });
    });
}

}  // namespace kivo
