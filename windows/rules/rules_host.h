#pragma once
// What the rules window asks of the main window: the mailboxes it shows with their folders, how a folder
// is named to the user, the mailbox's lanes for a run of the rules, the refresh of folders a run changed,
// and the threads that carry calls to the Kivo server off the UI thread. The main window implements it
// (app/app_rules.cpp); tests bring their own on real lanes.

#include <cstdint>
#include <string>
#include <vector>

#include "core/account.h"
#include "core/folder.h"
#include "platform/window.h"

namespace kivo {

class AccountLanes;
class WorkerThreads;

class RulesHost {
public:
    virtual ~RulesHost() = default;

    // The mailboxes shown in the main window, in sidebar order.
    virtual std::vector<Account> shownAccounts() = 0;
    // A shown mailbox's folders in the store's order; empty for a mailbox not shown.
    virtual std::vector<Folder> folders(int64_t accountId) = 0;
    // "Inbox", "Sent", ... for a folder with a role, else its decoded name; and the role ("" for none).
    virtual std::u16string folderLabel(int64_t accountId, const std::string& folder) = 0;
    virtual std::string folderRole(int64_t accountId, const std::string& folder) = 0;
    // The mailbox's lanes, made on first use; raises Error "Mailbox not found" for a mailbox the store no
    // longer holds.
    virtual AccountLanes& laneFor(int64_t accountId) = 0;
    // A run of the rules changed the folder: its counts, and its list when on show, follow. UI thread.
    virtual void folderChanged(int64_t accountId, const std::string& folder) = 0;
    // The main window, which hears a run's folder refresh even when the rules window is gone.
    virtual WindowHandle mainWindow() = 0;
    // Threads for calls to the Kivo server, stopped and joined before the store closes.
    virtual WorkerThreads& serverCalls() = 0;
};

}  // namespace kivo
