#pragma once
// One Kivo server call for a page of the main window: made on a worker thread, its answer and error text
// ("" on success) handed to `done` on the UI thread (dropped unrun when the window is gone).

#include <functional>
#include <memory>
#include <string>

#include "core/json.h"
#include "net/server_link.h"
#include "platform/window.h"
#include "sync/worker_threads.h"

namespace kivo {

using ServerCallDone = std::function<void(const Json& answer, const std::string& error)>;

void callServerFor(WorkerThreads& workers, WindowHandle window, std::shared_ptr<const ServerLink> link,
                   const std::string& action, const Json& args, int timeoutSec, ServerCallDone done);

}  // namespace kivo
