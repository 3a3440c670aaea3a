// "Run on inbox now": the shown mailbox's rules over everything already in its inbox, as one job on the
// mailbox's main lane. The folders it changed are refreshed in the main window whether or not the rules
// window is still open; the window shows what matched and where it went.

#include <algorithm>
#include <exception>
#include <string>

#include "platform/ui_thread.h"
#include "sync/account_lanes.h"
#include "sync/session.h"
#include "ui/wide_text.h"
#include "windows/rules/rules_window.h"

namespace kivo {

namespace {

// How many new inbox headers the run's synchronisation reads before the rules go over the inbox.
constexpr int kRunSyncRows = 200;

// The main window hears of every folder a run changed: the inbox, then the targets by name.
void refreshFolders(RulesHost* host, WindowHandle main, int64_t accountId, const RulesRun& run) {
    postToUi(main, [host, accountId, run] {
        host->folderChanged(accountId, "INBOX");
        for (const auto& [folder, count] : run.folders) host->folderChanged(accountId, folder);
    });
}

}  // namespace

void RulesWindow::runNow() {
    if (running) return;
    if (dirty) {
        saveRule(false, [this] { runNow(); });
        return;
    }
    const std::vector<Rule> copy = rules;
    if (std::none_of(copy.begin(), copy.end(), [](const Rule& r) { return r.enabled; })) {
        toast(u"No rules are switched on for this mailbox", true);
        return;
    }
    running = true;
    status = u"Running on the inbox\u2026";
    statusIsError = false;
    invalidate();
    try {
        AccountLanes& lanes = host.laneFor(accountId);
        RulesHost* h = &host;
        const WindowHandle self = hwnd;
        const WindowHandle main = host.mainWindow();
        const int64_t account = accountId;
        lanes.post(
            [this, h, self, main, account, copy](Session& s) {
                s.syncFolder("INBOX", kRunSyncRows, false);
                RulesRun run;
                try {
                    run = s.runRules(copy, {});
                } catch (const RuleError& e) {
                    // What the rules before the failing one moved stays moved: the main window shows it.
                    refreshFolders(h, main, account, e.done);
                    throw;
                }
                refreshFolders(h, main, account, run);
                postToUi(self, [this, run] { showRunResult(run); });
            },
            [this, self](const std::string& error) {
                postToUi(self, [this, error] { showRunError(error); });
            });
    } catch (const std::exception& e) {
        running = false;
        status.clear();
        toast(toWide(e.what()), true);
    }
}

void RulesWindow::showRunResult(const RulesRun& run) {
    running = false;
    std::u16string text;
    if (run.matched > 0)
        text = toWide(std::to_string(run.matched)) +
               (run.matched == 1 ? u" message matched" : u" messages matched");
    else
        text = u"Nothing in the inbox matched";
    for (const auto& [folder, count] : run.folders)
        text += u"  \u00b7  " + toWide(std::to_string(count)) + u" \u2192 " + folderText(folder);
    // The list shows the new hit counts; a stored rule in the editor is read again, a new one stays.
    loadRules(selectedId, [this, text] {
        status = text;
        statusIsError = false;
        toast(text, false);
        invalidate();
    });
}

void RulesWindow::showRunError(const std::string& error) {
    running = false;
    status = u"Couldn't run the rules: " + toWide(error);
    statusIsError = true;
    invalidate();
}

}  // namespace kivo
