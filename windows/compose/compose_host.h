#pragma once
// What a compose window asks of the main window: the mailboxes it shows, their lanes, the filing of a sent
// message, flags on the message answered, folder refreshes and address completions. The main window
// implements it (app/app_compose.cpp); tests bring their own on real lanes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/account.h"
#include "platform/window.h"
#include "windows/suggestion.h"

namespace kivo {

class AccountLanes;
class WorkerThreads;

class ComposeHost {
public:
    virtual ~ComposeHost() = default;

    // The mailboxes shown in the main window, in sidebar order.
    virtual std::vector<Account> shownAccounts() = 0;
    // The shown mailbox with that id; none when the main window does not show it.
    virtual std::optional<Account> findAccount(int64_t accountId) = 0;
    // The mailbox's lanes, made on first use; raises Error "Mailbox not found" for a mailbox the store no
    // longer holds.
    virtual AccountLanes& laneFor(int64_t accountId) = 0;
    // The threads of SMTP sends, waited for before the main window (and the store) go.
    virtual WorkerThreads& sendThreads() = 0;

    // A compose window sent a message: "Message sent", the kept copy filed in Sent (unless the server or
    // the provider files it), and with a look-up Message-ID the inbox message it answers marked \Answered.
    virtual void afterSend(int64_t accountId, std::string keptCopy, std::string messageId,
                           std::string lookupMessageId) = 0;
    // Sets or clears a flag in the store, in open readers and on the server.
    virtual void doFlag(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                        const std::string& flag, bool on) = 0;
    // The folder's messages changed on the server (a draft stored or removed): counts and the list follow.
    virtual void folderChanged(int64_t accountId, const std::string& folder) = 0;
    // At most `limit` completions of a typed fragment, best first.
    virtual std::vector<Suggestion> suggestRecipients(const std::string& fragment, size_t limit) = 0;

    // The main window, for results that may arrive after a compose window is gone (draft removals), and
    // for its toasts.
    virtual WindowHandle mainWindow() = 0;
    virtual void mainToast(const std::u16string& text, bool warning) = 0;
};

}  // namespace kivo
