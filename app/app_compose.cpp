// The main window's part in compose windows: opening one from a ComposeInit (a new message, or a stored
// draft raised when it is already open), and what compose windows ask of the main window (ComposeHost):
// the shown mailboxes, their lanes, flags, folder refreshes and suggestions are the main window's own;
// the host adds the SMTP send threads and the filing of a sent message.

#include <algorithm>
#include <exception>

#include "app/app.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "sync/worker_threads.h"
#include "ui/wide_text.h"
#include "windows/compose/compose_window.h"

namespace kivo {

namespace {

// Providers that file a sent message in Sent themselves, a moment after it went out.
bool filesSentCopies(const Account& account) {
    const std::string host = lower(account.smtpHost);
    for (const char* name : {"gmail", "googlemail", "office365", "outlook", "hotmail"})
        if (host.find(name) != std::string::npos) return true;
    return false;
}

class AppComposeHost final : public ComposeHost {
public:
    explicit AppComposeHost(App& owner) : app(owner) {}
    ~AppComposeHost() override {
        // Sends finish before the store closes; the lanes are the main window's.
        sends.waitAll();
    }

    std::vector<Account> shownAccounts() override {
        std::vector<Account> shown;
        for (const AccountEntry& e : app.accounts) shown.push_back(e.account);
        return shown;
    }

    std::optional<Account> findAccount(int64_t accountId) override {
        const AccountEntry* e = app.findAccount(accountId);
        if (!e) return std::nullopt;
        return e->account;
    }

    AccountLanes& laneFor(int64_t accountId) override { return app.laneFor(accountId); }

    WorkerThreads& sendThreads() override { return sends; }

    void afterSend(int64_t accountId, std::string raw, std::string messageId, std::string lookup) override {
        app.toast(u"Message sent", false);
        std::optional<Account> account = findAccount(accountId);
        if (!account) return;
        const bool server = account->kind == "server";
        const int waitMs = filesSentCopies(*account) ? 4000 : 0;
        const WindowHandle main = app.hwnd;
        App* owner = &app;
        auto failed = [main, owner](const std::string& error) {
            postToUi(main, [owner, error] {
                owner->toast(u"Sent, but the copy in Sent couldn't be saved: " + toWide(error), true);
            });
        };
        AccountLanes* lane = nullptr;
        try {
            lane = &laneFor(accountId);
        } catch (const std::exception& e) {
            failed(e.what());
            return;
        }
        lane->post(
            [main, owner, accountId, raw = std::move(raw), messageId, lookup, server, waitMs](Session& s) {
                auto roles = s.folderRoles();
                auto found = roles.find("sent");
                if (found == roles.end() || found->second.empty()) return;
                const std::string sent = found->second;
                // A server mailbox's copy is filed by the server itself.
                if (!server) s.appendUnlessPresent(sent, raw, messageId, {"\\Seen"}, waitMs);
                // The counts, and the Sent folder's list when it is on show, take the copy in.
                postToUi(main, [owner, accountId, sent] { owner->folderChanged(accountId, sent); });
                if (lookup.empty()) return;
                const std::string inbox = roles.count("inbox") ? roles["inbox"] : "INBOX";
                std::vector<uint64_t> uids = s.findByMessageId(inbox, lookup);
                if (uids.empty()) return;
                s.setFlag(inbox, uids, "\\Answered", true);
                s.syncFolder(inbox, kListRows, false);
                // The answered message shows its mark at once when its folder is still on show.
                postToUi(main, [owner, accountId, inbox] {
                    owner->folderChanged(accountId, inbox);
                    if (accountId == owner->curAccount && inbox == owner->curFolder) owner->reloadList();
                });
            },
            std::move(failed), OnStop::Finish);
    }

    void doFlag(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                const std::string& flag, bool on) override {
        app.doFlag(accountId, folder, uids, flag, on);
    }

    void folderChanged(int64_t accountId, const std::string& folder) override {
        app.folderChanged(accountId, folder);
    }

    std::vector<Suggestion> suggestRecipients(const std::string& fragment, size_t limit) override {
        return app.suggestRecipients(fragment, limit);
    }

    WindowHandle mainWindow() override { return app.hwnd; }
    void mainToast(const std::u16string& text, bool warning) override { app.toast(text, warning); }

private:
    App& app;
    WorkerThreads sends{"Sending failed"};
};

}  // namespace

ComposeHost& App::composeHost() {
    if (!composeHost_) composeHost_ = std::make_unique<AppComposeHost>(*this);
    return *composeHost_;
}

void App::openCompose(ComposeInit init) {
    ComposeHost& host = composeHost();
    if (init.accountId == 0) init.accountId = curAccount;
    std::vector<Account> shown = host.shownAccounts();
    if (init.accountId == 0 && !shown.empty()) init.accountId = shown.front().id;
    const bool known =
        std::any_of(shown.begin(), shown.end(), [&](const Account& a) { return a.id == init.accountId; });
    if (!known) {
        toast(u"Add a mailbox first", true);
        // Without any mailbox the mailbox form opens; with mailboxes but none shown, Settings.
        if (accounts.empty()) {
            if (db.accounts().empty())
                openAccountForm(0);
            else
                openSettings(0);
        }
        return;
    }
    // A stored draft is never open in two windows.
    if (init.draftUid != 0 || !init.draftMessageId.empty()) {
        for (ChildWindow& child : windows) {
            auto* compose = dynamic_cast<ComposeWindow*>(child.window.get());
            if (compose &&
                compose->isFor(init.accountId, init.draftFolder, init.draftUid, init.draftMessageId)) {
                compose->bringToFront();
                return;
            }
        }
    }
    auto window = std::make_unique<ComposeWindow>(*this, host, std::move(init));
    const int n = windowCount++;
    if (!window->open(n)) return;
    ComposeWindow* compose = window.get();
    ChildWindow child;
    child.window = std::move(window);
    child.kind = ChildKind::compose;
    child.isDirty = [compose] { return compose->isDirty(); };
    child.saveDraft = [compose](std::function<void()> done) {
        compose->saveDraft(true, [done](bool) { done(); });
    };
    adoptWindow(std::move(child));
}

void App::composeNew() {
    ComposeInit init;
    init.accountId = curAccount;
    openCompose(std::move(init));
}

}  // namespace kivo
