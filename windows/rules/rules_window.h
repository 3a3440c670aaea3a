#pragma once
// The window in which a mailbox's mail rules are kept: the list in the order they are checked, an editor
// for one rule, and "Run on inbox now". A mailbox of this PC keeps its rules in the store; a server mailbox
// keeps them on the Kivo server, whose calls run on a thread of the host's with the window busy meanwhile,
// so the window never waits for the network. The run itself is a job on the mailbox's main lane. The main
// window opens one rules window and owns it. It spans three files: rules_window.cpp (opening, loading,
// selecting, saving, deleting, reordering, closing), rules_run_now.cpp (running the rules on the inbox) and
// rules_paint.cpp (drawing, clicks, menus and keys).
//
//   auto window = std::make_unique<RulesWindow>(owner, host);
//   if (window->open()) window->findOrAdd(accountId, "from", sender);

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/account.h"
#include "core/rule.h"
#include "sync/mail_rules.h"
#include "ui/surface.h"
#include "windows/rules/rules_host.h"

namespace kivo {

class Store;

// Clickable regions of the rules window.
enum RulesHot : int {
    kHotNewRule = 73,
    kHotRuleRow = 74,
    kHotSaveRule = 75,
    kHotDeleteRule = 76,
    kHotRuleUp = 77,
    kHotRuleDown = 78,
    kHotRunNow = 79,
    kHotRulesMailbox = 80,
    kHotRuleField = 81,
    kHotRuleFolder = 82,
    kHotMarkRead = 83,
    kHotFlagIt = 84,
    kHotRuleOn = 85,
};

// The texts the window shows of its own.
inline constexpr const char16_t* kRunningText = u"Running\u2026";
inline constexpr const char16_t* kServerBusyText = u"Waiting for the Kivo server\u2026";
inline constexpr const char* kNeedValueText = "Type the text the rule looks for.";
inline constexpr const char* kNeedActionText = "Pick at least one action: move, mark as read or flag.";

// "From", "To", "Subject" or "Body"; any other field name reads "From".
std::u16string ruleFieldLabel(const std::string& field);
// The line under the match text for a field.
std::u16string ruleFieldHint(const std::string& field);

class RulesWindow : public Surface {
public:
    RulesWindow(SurfaceOwner& owner, RulesHost& host);
    ~RulesWindow() override;

    // Virtual operations, in the framework's order.
    void onFieldChanged(EditField* field) override;
    void onFieldKey(EditField* field, int key) override;
    void paint() override;
    void onKey(int key, bool ctrl, bool shift) override;
    void click(const HotRect& hot) override;
    bool onClose() override;
    void onDestroy() override;
    void minSize(int& width, int& height) override {
        width = 760;
        height = 500;
    }

    // Opening: creates and shows the system window; false when it cannot be created. `begin` is the part
    // after the system window exists, also used by tests that give the window a headless one.
    bool open();
    void begin();

    // The mailbox on show, optionally at the rule for (field, value) or at a new rule prefilled with them.
    void findOrAdd(int64_t account, const std::string& field, const std::string& value);
    // Reads the mailbox's rules again and selects `ruleId` when it is among them; `then` runs once the list
    // is in (at once for a mailbox of this PC).
    void loadRules(int64_t ruleId, std::function<void()> then = {});
    void loadForm(const Rule& rule);
    // False when the rule is not listed, or the editor's changes could not be saved first. With a save
    // that waits for the server, the selection follows once it succeeded.
    bool selectRule(int64_t id);
    void newRule(const std::string& field, const std::string& value);
    // Checks and stores the edited rule. False when it cannot be saved (the reason in the status line, and
    // a warning toast unless quiet); true when it was saved, or, for a server mailbox, is being saved:
    // `then` runs once it is stored, `failed` once the server refused it (after the status says why).
    bool saveRule(bool quiet, std::function<void()> then = {}, std::function<void()> failed = {});
    void deleteRule();
    void moveRule(int step);

    // Running the rules on the inbox (rules_run_now.cpp): the start, and the two answers on the UI thread.
    void runNow();
    void showRunResult(const RulesRun& run);
    void showRunError(const std::string& error);

    // How a rule and a target folder are named to the user.
    std::u16string describeRule(const Rule& rule) const;
    std::u16string folderText(const std::string& folder) const;
    // The rule summary under a row's description: "→ Archive  ·  mark read  ·  flag", "off  ·  " first
    // when it is switched off.
    std::u16string ruleSummary(const Rule& rule) const;

    // Menus (rules_paint.cpp).
    void mailboxMenu(float x, float y);
    void fieldMenu(float x, float y);
    void folderMenu(float x, float y);

    // Drawing helpers (rules_paint.cpp).
    void drawButton(Rect r, const std::u16string& label, std::string_view icon, int kind, bool primary,
                    const std::u16string& tooltip, bool enabled);
    void drawDropdown(Rect r, const std::u16string& text, int kind, const std::u16string& tooltip);
    void drawToggle(float x, float y, float width, const std::u16string& label, bool on, int kind);

    RulesHost& host;
    int64_t accountId = 0;
    std::vector<Rule> rules;
    int64_t selectedId = 0;
    bool isNew = false;
    bool dirty = false;
    Rule edit;
    EditField matchField;
    std::u16string status;
    bool statusIsError = false;
    bool running = false;
    // Calls to the Kivo server under way: the window takes no action until they are answered.
    int serverCalls = 0;
    // A request of the main window that came while they were: it runs once they are answered.
    std::function<void()> whenIdle;

private:
    // One rule operation on the shown mailbox: at once for a mailbox of this PC, on a server thread for a
    // server mailbox, with `done` or `failed` (the error's text) on the UI thread afterwards.
    template <class T>
    void ruleCall(const Account& account, std::function<T(Store&, const Account&)> work,
                  std::function<void(T)> done, std::function<void(const std::string&)> failed);
    void paintList(Rect panel);
    void paintEditor(Rect panel);
    Rule listedRule(int64_t id) const;
    bool listed(int64_t id) const;
    bool onServer();
    Store& store();
};

}  // namespace kivo
