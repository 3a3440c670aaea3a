// The main window's part in the rules window: opening it (or showing the existing one at a mailbox, a rule
// or a new rule for a sender), and what it asks of the main window (RulesHost).

#include <memory>

#include "app/app.h"
#include "sync/worker_threads.h"
#include "windows/rules/rules_window.h"

namespace kivo {

namespace {

// Adapter that answers the rules window's questions from the App it refers to. It holds a plain
// reference, so it must not outlive that App; App owns it through rulesHost_.
class AppRulesHost final : public RulesHost {
public:
    explicit AppRulesHost(App& owner) : app(owner) {}

    std::vector<Account> shownAccounts() override {
        // Built anew on each call as copies, so the caller's list doesn't change when the main
        // window's accounts do.
        std::vector<Account> shown;
        for (const AccountEntry& e : app.accounts) shown.push_back(e.account);
        return shown;
    }
    std::vector<Folder> folders(int64_t accountId) override {
        const AccountEntry* e = app.findAccount(accountId);
        // An unknown mailbox gives an empty list, not an error.
        return e ? e->folders : std::vector<Folder>{};
    }
    std::u16string folderLabel(int64_t accountId, const std::string& folder) override {
        return app.folderLabel(accountId, folder);
    }
    std::string folderRole(int64_t accountId, const std::string& folder) override {
        return app.folderRole(accountId, folder);
    }
    AccountLanes& laneFor(int64_t accountId) override { return app.laneFor(accountId); }
    void folderChanged(int64_t accountId, const std::string& folder) override {
        app.folderChanged(accountId, folder);
    }
    WindowHandle mainWindow() override { return app.hwnd; }
    WorkerThreads& serverCalls() override { return calls; }

private:
    App& app;
    WorkerThreads calls{"A call to the Kivo server about rules failed"};
};

}  // namespace

// Made on first use and then kept, so every rules window gets the same host and the same worker
// threads.
RulesHost& App::rulesHost() {
    if (!rulesHost_) rulesHost_ = std::make_unique<AppRulesHost>(*this);
    return *rulesHost_;
}

void App::openRules(int64_t id, const std::string& field, const std::string& value) {
    if (accounts.empty()) {
        toast(u"Add a mailbox first", true);
        return;
    }
    // Id 0 means no particular mailbox: the current one if it still exists, otherwise the first.
    // The empty check above is what makes front() valid here.
    if (id == 0) id = findAccount(curAccount) ? curAccount : accounts.front().account.id;
    for (ChildWindow& child : windows) {
        // The cast gives null for the other kinds of child window. A closed rules window can still
        // be in the list, hence the check that its handle is alive.
        auto* open = dynamic_cast<RulesWindow*>(child.window.get());
        if (open && open->hwnd && windowExists(open->hwnd)) {
            open->findOrAdd(id, field, value);
            return;
        }
    }
    auto window = std::make_unique<RulesWindow>(*this, rulesHost());
    if (!window->open()) return;
    // Taken before the move, since `window` is null afterwards and findOrAdd has to run on the
    // adopted window.
    RulesWindow* rules = window.get();
    ChildWindow child;
    child.window = std::move(window);
    child.kind = ChildKind::rules;
    adoptWindow(std::move(child));
    rules->findOrAdd(id, field, value);
}

}  // namespace kivo
