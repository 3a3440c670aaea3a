#pragma once
// A message that an action needs whole (a reply, a draft to edit, a task or a meeting made from it): the
// one at hand when it is that message, otherwise fetched on its mailbox's main lane (without marking it
// read) and handed over on the UI thread. A failure shows as the warning toast "Couldn't open the
// message: " and the reason, unless the caller handles it (`failed`, on the UI thread, with the reason).

#include <cstdint>
#include <functional>
#include <string>

namespace kivo {

class App;
struct Message;

void withMessage(App& app, int64_t accountId, const std::string& folder, uint64_t uid, const Message* cached,
                 std::function<void(const Message&)> callback,
                 std::function<void(const std::string&)> failed = {});

}  // namespace kivo
