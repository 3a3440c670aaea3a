#pragma once
// What a message window asks of the main window: the look of its mailbox, the lanes that fetch its
// message, and the mail actions, which the main window carries out so that its list, counts, reading
// pane and every other window stay in step whichever window acted.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"
#include "ui/canvas.h"
#include "ui/hot_rect.h"

namespace kivo {

class AccountLanes;
struct Message;

class MessageWindowHost {
public:
    virtual ~MessageWindowHost() = default;

    virtual Color accountColor(int64_t accountId) const = 0;
    virtual std::string folderRole(int64_t accountId, const std::string& folder) const = 0;
    // Raises Error "Mailbox not found" when the mailbox is gone.
    virtual AccountLanes& laneFor(int64_t accountId) = 0;
    // The message shows as read everywhere (its server copy was marked already).
    virtual void seenLocally(int64_t accountId, const std::string& folder, uint64_t uid) = 0;

    virtual void doFlag(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                        const std::string& flag, bool on) = 0;
    virtual void doDelete(int64_t accountId, const std::string& folder,
                          const std::vector<uint64_t>& uids) = 0;
    virtual void toggleSpam(int64_t accountId, const std::string& folder,
                            const std::vector<uint64_t>& uids) = 0;
    // The rows of the "Move to" menu for these messages.
    virtual std::vector<MenuItem> moveItems(int64_t accountId, const std::string& folder,
                                            const std::vector<uint64_t>& uids) = 0;
    // mode "reply", "all" or "forward".
    virtual void composeReply(const Message& message, int64_t accountId, const std::string& folder,
                              const std::string& mode) = 0;
    virtual void composeNew() = 0;
    virtual void editDraft(const Message& message, int64_t accountId, const std::string& folder) = 0;

    // The main window, which message windows are placed beside.
    virtual WindowHandle mainWindow() = 0;
};

}  // namespace kivo
