#pragma once
// One Kivo server call for a page of the main window, over the link it was asked over: made on a worker
// thread, its answer and error text ("" on success) handed to `done` on the UI thread only while that link
// is still the one in use (an answer over a link since changed belongs to nothing shown now and is
// dropped, as it is when the window is gone). A failure that says the server has unlinked this PC is also
// noted as such (App::noteServerUnlinked), after `done`.

#include <functional>
#include <memory>
#include <string>

#include "core/json.h"
#include "net/server_link.h"

namespace kivo {

class App;

using ServerCallDone = std::function<void(const Json& answer, const std::string& error)>;

void callServerFor(App& app, std::shared_ptr<const ServerLink> link, const std::string& action,
                   const Json& args, int timeoutSec, ServerCallDone done);

}  // namespace kivo
