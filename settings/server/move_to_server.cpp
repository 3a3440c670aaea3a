// Moving this PC's mailboxes to a freshly linked Kivo server that has none: after a question that names the
// server and says the passwords go there (and only over https), one "migrate_push" carries the mailboxes,
// their passwords or Microsoft sign-ins and a few settings up; the server's id map then turns them into
// server mailboxes here (sync/server_move.h) and their rules are pushed. Rules the server refuses are kept
// on this PC and reported.

#include <exception>

#include "app/app.h"
#include "calendar/cal_env.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/mail_rules.h"
#include "sync/server_move.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr int kMigrateSec = 120;

std::u16string mailboxes(size_t n) {
    return toWide(std::to_string(n)) + (n == 1 ? u" mailbox" : u" mailboxes");
}

// The rules of the moved mailboxes go to the server one by one; a rule leaves this PC only once the server
// has it. Says on the UI thread how many the server refused, with its first reason.
void pushRules(App& app, WindowHandle window, Store& store, std::map<int64_t, std::vector<Rule>> rules) {
    size_t refused = 0;
    std::string reason;
    for (auto& [id, list] : rules) {
        std::optional<Account> a = store.account(id);
        if (!a) continue;
        for (const Rule& kept : list) {
            Rule rule = kept;
            rule.id = 0;
            try {
                saveAccountRule(store, *a, rule);
                store.deleteRule(kept.id);
            } catch (const std::exception& e) {
                if (refused++ == 0) reason = e.what();
            }
        }
    }
    postToUi(window, [&app, refused, reason] {
        if (refused > 0)
            app.toast(u"The server didn't take " + toWide(std::to_string(refused)) +
                          (refused == 1 ? u" rule" : u" rules") + u" (" + toWide(reason) +
                          u"); they're kept on this PC",
                      true);
        app.invalidate();
    });
}

// The move's answer on the UI thread. What the server took is applied here whatever became of the picker,
// as long as the link it was sent over is still this PC's link: the id map names mailboxes of that server
// alone, and unlinked or linked elsewhere this PC must not hand its own mailboxes (and drop their
// passwords) to a server it no longer uses, or to another one's mailboxes of the same ids. The picker
// shows the result only while it is the one that asked.
void applyMove(App& app, int generation, const std::shared_ptr<const ServerLink>& link, const Json& answer,
               const std::string& error) {
    app.movingToServer = false;
    if (!app.isLinkInUse(link)) {
        app.toast(u"Moving to " + addressLabel(link->url) +
                      u" didn't finish: this PC's link changed meanwhile, so its mailboxes stay as they were",
                  true);
        app.invalidate();
        return;
    }
    const bool asked = app.sheet == kSheetPicker && app.pickerGeneration == generation;
    if (!error.empty()) {
        if (asked)
            app.pickerStatus = toWide(error);
        else
            app.toast(u"Moving to the server failed: " + toWide(error), true);
        app.invalidate();
        return;
    }
    const std::map<int64_t, int64_t> ids = moveIdMap(answer);
    for (const auto& [local, server] : ids) {
        app.retireWatcher(local);
        app.retireLanes(local);
    }
    std::map<int64_t, std::vector<Rule>> rules = applyMoveToServer(app.db, ids, calendarPcId(app.db));
    // The events, tasks and notes that named the moved mailboxes were written again.
    app.calendarChanged();
    app.notesChanged();
    if (asked) app.closeSheet();
    app.loadAccounts();
    app.startWatchers();
    app.startBookSync();
    app.kickBookSync();
    app.kickCalSync();
    app.toast(toWide(std::to_string(ids.size())) +
                  (ids.size() == 1 ? u" mailbox moved" : u" mailboxes moved") +
                  u" to the server \u2014 this PC now uses it for them",
              false);
    app.workers.start([&app, window = app.hwnd, &store = app.db,
                       rules = std::move(rules)](const std::atomic<bool>&) mutable {
        pushRules(app, window, store, std::move(rules));
    });
    app.invalidate();
}

}  // namespace

void App::moveToServer() {
    if (movingToServer) return;
    if (!linked()) {
        openLinkForm();
        return;
    }
    std::vector<Account> moving = movableAccounts();
    if (moving.empty()) return;
    const std::u16string server = addressLabel(serverLink->url);
    if (!istartsWith(serverLink->url, "https://")) {
        pickerStatus =
            u"Moving sends your mailbox passwords, so it needs an encrypted (https://) address. Link "
            u"with the server's https:// address, or add the mailboxes on its web pages.";
        invalidate();
        return;
    }
    const std::string question = "Move " + toUtf8(mailboxes(moving.size())) + " to " + toUtf8(server) +
                                 "?\n\nTheir passwords (and " + "Microsoft sign-ins) are sent to " +
                                 toUtf8(server) + ", which then fetches their mail. Their rules, " +
                                 "your contacts, notes, calendar, tasks and settings go up too.";
    if (!askOkCancel(hwnd, question, BoxIcon::question, BoxAnswer::cancel)) return;
    movingToServer = true;
    pickerStatus = u"Moving " + mailboxes(moving.size()) + u" to the server\u2026";
    invalidate();
    Json body = migrateBody(db, moving);
    const int generation = pickerGeneration;
    workers.start([this, window = hwnd, link = serverLink, body = std::move(body),
                   generation](const std::atomic<bool>&) {
        Json answer;
        std::string error;
        try {
            answer = link->call("migrate_push", body, kMigrateSec);
        } catch (const std::exception& e) {
            error = e.what();
        }
        postToUi(window, [this, generation, link, answer, error] {
            applyMove(*this, generation, link, answer, error);
        });
    });
}

}  // namespace kivo
