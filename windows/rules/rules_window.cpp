// The rules window's model: opening it, loading a mailbox's rules, and selecting, creating, saving,
// deleting and reordering them. Every action that would replace the editor's rule saves a changed one
// quietly first and is refused when that fails.

#include "windows/rules/rules_window.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "core/text.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/worker_threads.h"
#include "ui/wide_text.h"

namespace kivo {

namespace {

constexpr int kRulesWidthDip = 1000;
constexpr int kRulesHeightDip = 660;
constexpr const char* kPlacementKey = "ui_ruleswin";

}  // namespace

std::u16string ruleFieldLabel(const std::string& field) {
    if (field == "to") return u"To";
    if (field == "subject") return u"Subject";
    if (field == "body") return u"Body";
    return u"From";
}

std::u16string ruleFieldHint(const std::string& field) {
    if (field == "to" || field == "subject") return u"Not case-sensitive; matches part of a word too";
    if (field == "body") return u"Searches the message text (the server does the search)";
    return u"Matches anywhere in the sender's name or address \u2014 e.g. a whole address, or just "
           u"@shop.example";
}

RulesWindow::RulesWindow(SurfaceOwner& owner, RulesHost& rulesHost) : Surface(owner), host(rulesHost) {
    matchField.hint = u"text to look for, e.g. news@shop.example";
}

RulesWindow::~RulesWindow() = default;

Store& RulesWindow::store() {
    return *owner->store();
}

// Sizes are scaled from 96 dpi in whole numbers: at 144 dpi the 1000 by 660 window becomes 1500 by
// 990 pixels. It is centred across the main window and starts 70 pixels below its top edge.
bool RulesWindow::open() {
    const WindowHandle main = host.mainWindow();
    int dpi = main && windowExists(main) ? windowDpi(main) : 96;
    if (dpi <= 0) dpi = 96;
    const int width = kRulesWidthDip * dpi / 96;
    const int height = kRulesHeightDip * dpi / 96;
    ShowState state;
    PixelRect mainRect;
    if (!main || !getWindowPlacement(main, state, mainRect)) mainRect = {0, 0, width, height};
    const int x = mainRect.left + (mainRect.right - mainRect.left - width) / 2;
    const int y = mainRect.top + 70;
    if (!createWindow("Rules \u2014 Kivo", x, y, width, height, false)) return false;
    begin();
    return true;
}

// Needs hwnd to exist already. The mailbox must be settled before loadRules, which reads
// accountId. A mailbox chosen earlier is kept, and with no shown account the id stays 0.
void RulesWindow::begin() {
    if (!restorePlacement(kPlacementKey, 0, true)) showWindow(hwnd);
    if (accountId == 0) {
        const std::vector<Account> shown = host.shownAccounts();
        if (!shown.empty()) accountId = shown.front().id;
    }
    // Passing 0 loads the list without touching the selection, so the first rule is picked in the
    // callback. For a server mailbox that happens after begin has returned.
    loadRules(0, [this] {
        if (!rules.empty()) selectRule(rules.front().id);
    });
    bringToFront();
}

void RulesWindow::onDestroy() {
    owner->windowClosed(this);
}

// Both routes end in exactly one of `done` or `failed`. On a server thread `work` gets only the
// store and a copied account, so what it captures must be its own copy rather than window state.
template <class T>
void RulesWindow::ruleCall(const Account& account, std::function<T(Store&, const Account&)> work,
                           std::function<void(T)> done, std::function<void(const std::string&)> failed) {
    Store* db = &store();
    if (account.kind != "server") {
        // The result is held outside the try so that `done` runs after it: an exception thrown by
        // `done` is then not reported as a failure of `work`.
        std::optional<T> result;
        try {
            result = work(*db, account);
        } catch (const std::exception& e) {
            failed(e.what());
            return;
        }
        done(std::move(*result));
        return;
    }
    // The server may take up to its time-out to answer: the window stays responsive and busy meanwhile,
    // and hears the answer on the UI thread (not at all once it is closed).
    ++serverCalls;
    invalidate();
    const WindowHandle self = hwnd;
    host.serverCalls().start([this, self, db, account, work, done, failed](const std::atomic<bool>&) {
        // Either outcome is packed into one closure on the server thread and called later on the
        // UI thread. The error text is copied because the exception is gone once its handler ends.
        std::function<void()> answer;
        try {
            answer = [done, result = work(*db, account)] { done(result); };
        } catch (const std::exception& e) {
            answer = [failed, error = std::string(e.what())] { failed(error); };
        }
        postToUi(self, [this, answer] {
            // Lowered before the answer runs, because the answer may start another call. After a
            // save the count goes from 1 to 0, the reload raises it to 1 again, and whenIdle keeps
            // waiting until the new list is in.
            --serverCalls;
            answer();
            if (serverCalls == 0 && whenIdle) {
                // Emptied before it is called, since the request may itself store a new whenIdle,
                // which clearing afterwards would wipe out.
                auto next = std::move(whenIdle);
                whenIdle = nullptr;
                next();
            }
            invalidate();
        });
    });
}

bool RulesWindow::listed(int64_t id) const {
    return std::any_of(rules.begin(), rules.end(), [id](const Rule& r) { return r.id == id; });
}

// An unknown id yields a default Rule, so callers check listed() first.
Rule RulesWindow::listedRule(int64_t id) const {
    for (const Rule& r : rules)
        if (r.id == id) return r;
    return {};
}

bool RulesWindow::onServer() {
    std::optional<Account> account = store().account(accountId);
    return account && account->kind == "server";
}

void RulesWindow::loadRules(int64_t ruleId, std::function<void()> then) {
    std::optional<Account> account = store().account(accountId);
    if (!account) {
        rules.clear();
        invalidate();
        if (then) then();
        return;
    }
    // Remembered so that an answer arriving after a change of mailbox is dropped; `then` does not
    // run in that case.
    const int64_t shown = accountId;
    ruleCall<std::vector<Rule>>(
        *account, [](Store& db, const Account& a) { return accountRules(db, a); },
        [this, ruleId, then, shown](std::vector<Rule> list) {
            if (shown != accountId) return;  // another mailbox is on show by now
            rules = std::move(list);
            // Reloading the form discards unsaved edits and clears the status line, so callers
            // save first and set their own message in `then`. With 0 or an id that is not in the
            // list, editor and selection stay as they are.
            if (ruleId != 0 && listed(ruleId)) {
                selectedId = ruleId;
                loadForm(listedRule(ruleId));
            }
            invalidate();
            if (then) then();
        },
        [this, then, shown](const std::string& error) {
            if (shown != accountId) return;
            rules.clear();
            status = u"Couldn't load this mailbox's rules from the server: " + toWide(error);
            statusIsError = true;
            invalidate();
            // `then` runs after a failed load too, so it must cope with an empty list.
            if (then) then();
        });
}

// Fills the editor only; selectedId and isNew are left to the caller. Caret and anchor both go to
// the end, so no text is selected.
void RulesWindow::loadForm(const Rule& rule) {
    edit = rule;
    matchField.text = toWide(rule.value);
    matchField.caret = matchField.anchor = matchField.text.size();
    matchField.scrollX = 0;
    dirty = false;
    status.clear();
    statusIsError = false;
}

bool RulesWindow::selectRule(int64_t id) {
    // Picking the rule already in the editor returns before the unsaved check, so its edits stay
    // untouched and unsaved.
    if (id == selectedId && !isNew) return true;
    if (dirty) {
        // The save calls this method again once dirty is false. On a mailbox of this PC, going
        // from a changed rule 5 to 8 saves 5, reloads the list and selects 8 before saveRule
        // returns; were 8 no longer listed, 5 would stay selected and the result be false.
        if (!saveRule(true, [this, id] { selectRule(id); })) return false;
        // Saved at once (a mailbox of this PC): the selection has followed; else it follows the answer.
        return serverCalls > 0 || (selectedId == id && !isNew);
    }
    if (!listed(id)) return false;
    selectedId = id;
    isNew = false;
    loadForm(listedRule(id));
    invalidate();
    return true;
}

void RulesWindow::newRule(const std::string& field, const std::string& value) {
    if (dirty) {
        saveRule(true, [this, field, value] { newRule(field, value); });
        return;
    }
    Rule rule;
    rule.accountId = accountId;
    rule.field = field.empty() ? "from" : field;
    rule.value = value;
    // Must come before dirty is set, because loadForm resets it.
    loadForm(rule);
    isNew = true;
    selectedId = 0;
    dirty = !value.empty();  // a blank new rule counts as unchanged
    focusField(&matchField);
    // Anchor at the start and caret at the end select the whole prefilled text.
    matchField.anchor = 0;
    matchField.caret = matchField.text.size();
    invalidate();
}

void RulesWindow::findOrAdd(int64_t account, const std::string& field, const std::string& value) {
    if (serverCalls > 0) {
        // The list is still on its way: look in it once it is in.
        whenIdle = [this, account, field, value] { findOrAdd(account, field, value); };
        return;
    }
    bringToFront();
    // The last step of both paths, whether the list is already in or has to be loaded for another
    // mailbox. An empty value only brings the mailbox up.
    auto inList = [this, field, value] {
        if (value.empty()) {
            invalidate();
            return;
        }
        for (const Rule& r : rules) {
            if (r.field == field && iequals(r.value, value)) {
                selectRule(r.id);
                return;
            }
        }
        newRule(field, value);
        // Set after newRule, whose loadForm clears the status line.
        status = u"New rule \u2014 choose what should happen, then Save";
        invalidate();
    };
    // Account 0 stands for the mailbox on show.
    if (account == 0 || account == accountId) {
        inList();
        return;
    }
    // Saved before accountId changes, because saveRule files the rule under the current accountId.
    if (dirty) {
        saveRule(true, [this, account, field, value] { findOrAdd(account, field, value); });
        return;
    }
    accountId = account;
    // The selection is cleared before loading, so that selectRule cannot take an id left from the
    // previous mailbox as already selected.
    isNew = false;
    selectedId = 0;
    loadRules(0, [this, inList] {
        if (!rules.empty()) selectRule(rules.front().id);
        inList();
    });
}

bool RulesWindow::saveRule(bool quiet, std::function<void()> then, std::function<void()> failed) {
    // With no rule in the editor there is nothing to store, which counts as success so that the
    // caller's next step still goes ahead.
    if (!isNew && selectedId == 0) {
        if (then) then();
        return true;
    }
    edit.value = trim(toUtf8(matchField.text));
    edit.accountId = accountId;
    auto refuse = [this, quiet](const std::u16string& text) {
        status = text;
        statusIsError = true;
        if (!quiet) toast(text, true);
        invalidate();
    };
    if (edit.value.empty()) {
        refuse(toWide(kNeedValueText));
        return false;
    }
    if (edit.folder.empty() && !edit.markRead && !edit.flag) {
        refuse(toWide(kNeedActionText));
        return false;
    }
    if (isNew) edit.id = 0;
    std::optional<Account> account = store().account(accountId);
    if (!account) return false;
    // Shared because a server's failure arrives after this method has returned. For a mailbox of
    // this PC the callback has already run by the return below, so a failure gives false; a server
    // save under way gives true.
    auto ok = std::make_shared<bool>(true);
    // The call works on its own copy, as the editor can change while the server is answering.
    const Rule rule = edit;
    ruleCall<int64_t>(
        *account, [rule](Store& db, const Account& a) { return saveAccountRule(db, a, rule); },
        [this, then](int64_t id) {
            // Settled before the reload: if that fails, loadForm never runs, and a `then` that
            // retries its action would find dirty still set and save again.
            selectedId = id;
            isNew = false;
            dirty = false;
            loadRules(id, [this, then] {
                status = u"Saved \u2014 applies to new mail from now on";
                statusIsError = false;
                invalidate();
                if (then) then();
            });
        },
        [refuse, ok, failed](const std::string& error) {
            *ok = false;
            refuse(u"Not saved: " + toWide(error));
            if (failed) failed();
        });
    return *ok;
}

void RulesWindow::deleteRule() {
    if (isNew) {
        // An unsaved rule is dropped without asking.
        selectedId = 0;
        isNew = false;
        dirty = false;
        if (!rules.empty() && rules.front().id != 0) {
            selectedId = rules.front().id;
            loadForm(rules.front());
        }
        invalidate();
        return;
    }
    if (selectedId == 0) return;
    const std::string question = "Delete the rule \"" + toUtf8(describeRule(edit)) + "\"?";
    if (!askOkCancel(hwnd, question, BoxIcon::question, BoxAnswer::cancel)) return;
    // The neighbour that takes its place: the next rule, else the one before, else none.
    int64_t next = 0;
    // Worked out before the reload replaces the list. With ids 4, 7 and 9, deleting 7 picks 9,
    // deleting 9 picks 7, and deleting a sole rule leaves 0.
    const auto at =
        std::find_if(rules.begin(), rules.end(), [this](const Rule& r) { return r.id == selectedId; });
    if (at != rules.end()) {
        if (at + 1 != rules.end())
            next = (at + 1)->id;
        else if (at != rules.begin())
            next = (at - 1)->id;
    }
    // Both resets come before selectRule, which would otherwise save the deleted rule again as a
    // changed one.
    auto after = [this, next] {
        dirty = false;
        selectedId = 0;
        loadRules(0, [this, next] {
            if (next != 0) selectRule(next);
        });
    };
    std::optional<Account> account = store().account(accountId);
    if (!account) {
        after();
        return;
    }
    const int64_t id = selectedId;
    // The bool carries no meaning; ruleCall just needs a value to hand on. After a failure the
    // list, selection and edits stay as they were.
    ruleCall<bool>(
        *account,
        [id](Store& db, const Account& a) {
            deleteAccountRule(db, a, id);
            return true;
        },
        [after](bool) { after(); },
        [this](const std::string& error) { toast(u"Not deleted: " + toWide(error), true); });
}

void RulesWindow::moveRule(int step) {
    if (isNew || selectedId == 0) return;
    // Saved first, because the reload after the move overwrites the editor.
    if (dirty) {
        saveRule(false, [this, step] { moveRule(step); });
        return;
    }
    const auto at =
        std::find_if(rules.begin(), rules.end(), [this](const Rule& r) { return r.id == selectedId; });
    if (at == rules.end()) return;
    const long i = at - rules.begin();
    const long j = i + step;
    // A move past either end does nothing.
    if (j < 0 || j >= static_cast<long>(rules.size())) return;
    // The swap is made in a list of ids, and the whole order is stored: 4, 7, 9 with 7 selected
    // and step 1 becomes 4, 9, 7. The shown list changes only through the reload.
    std::vector<int64_t> ids;
    for (const Rule& r : rules) ids.push_back(r.id);
    std::swap(ids[i], ids[j]);
    std::optional<Account> account = store().account(accountId);
    if (!account) {
        loadRules(selectedId);
        return;
    }
    ruleCall<bool>(
        *account,
        [ids](Store& db, const Account& a) {
            saveRuleOrder(db, a, ids);
            return true;
        },
        [this](bool) { loadRules(selectedId); },
        [this](const std::string& error) {
            toast(u"Couldn't reorder: " + toWide(error), true);
            loadRules(selectedId);
        });
}

void RulesWindow::onFieldChanged(EditField*) {
    dirty = true;
    // Typing clears an error but leaves an ordinary message standing.
    if (statusIsError) status.clear();
    statusIsError = false;
    invalidate();
}

bool RulesWindow::onClose() {
    if (dirty) {
        // A save that waits for the server closes the window once it is stored, or asks once it failed.
        const bool server = onServer();
        auto closeAnyway = [this] {
            if (!askOkCancel(hwnd, toUtf8(status) + "\n\nClose without saving this rule?", BoxIcon::question,
                             BoxAnswer::ok))
                return;
            // Cleared so that the repeated close request skips the save and goes straight through.
            dirty = false;
            requestClose();
        };
        const bool saving =
            saveRule(true, server ? std::function<void()>([this] { requestClose(); }) : nullptr,
                     server ? std::function<void()>(closeAnyway) : nullptr);
        // Reached when a check refused the rule or a mailbox of this PC failed to store it. A
        // refused check never calls `failed`, so the question is asked once.
        if (!saving) {
            if (!askOkCancel(hwnd, toUtf8(status) + "\n\nClose without saving this rule?", BoxIcon::question,
                             BoxAnswer::ok))
                return false;
        } else if (server) {
            return false;
        }
    }
    // Reached only when the window really closes; a server save first returns false and comes back
    // here through requestClose.
    savePlacement(kPlacementKey);
    return true;
}

std::u16string RulesWindow::describeRule(const Rule& rule) const {
    return ruleFieldLabel(rule.field) + u" contains \"" + toWide(rule.value) + u"\"";
}

std::u16string RulesWindow::folderText(const std::string& folder) const {
    if (folder.empty()) return {};
    return host.folderLabel(accountId, folder);
}

// The separator goes only between parts: a rule that just flags reads "flag", and switched off
// "off  ·  flag". saveRule insists on an action, so a rule saved here always has some text.
std::u16string RulesWindow::ruleSummary(const Rule& rule) const {
    std::u16string text;
    auto add = [&text](const std::u16string& part) {
        if (!text.empty()) text += u"  \u00b7  ";
        text += part;
    };
    if (!rule.folder.empty()) add(u"\u2192 " + folderText(rule.folder));
    if (rule.markRead) add(u"mark read");
    if (rule.flag) add(u"flag");
    if (!rule.enabled) text = u"off  \u00b7  " + text;
    return text;
}

}  // namespace kivo
