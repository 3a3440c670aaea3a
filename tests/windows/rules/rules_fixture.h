#pragma once
// Rules windows on their own: a stand-in for the main window (a headless window that runs posted work,
// real lanes for each mailbox, threads for server calls, its folders and a record of the folder refreshes
// asked of it) and rules windows on headless windows painting into pictures, over a store in a private
// folder. Message boxes are answered by the test and recorded.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "sync/worker_threads.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"
#include "ui/wide_text.h"
#include "windows/rules/rules_window.h"

namespace kivo::test {

// The main window's part: it runs what is posted to it.
class RulesMainStandIn : public Surface {
public:
    using Surface::Surface;
    void paint() override {}
};

class TestRulesHost : public SurfaceOwner, public RulesHost {
public:
    explicit TestRulesHost(Store& store) : db(store), main(*this) {
        createHeadlessWindow(&main, 1200, 800, 96);
    }
    ~TestRulesHost() override {
        calls.stopAll();
        lanes.clear();
    }

    // SurfaceOwner.
    const Theme& currentTheme() const override { return theme; }
    Store* store() override { return &db; }
    void windowClosed(Surface* window) override { ++closed; }

    // RulesHost.
    std::vector<Account> shownAccounts() override {
        std::vector<Account> out;
        for (int64_t id : shown)
            if (std::optional<Account> a = db.account(id)) out.push_back(*a);
        return out;
    }
    std::vector<Folder> folders(int64_t accountId) override {
        auto it = folderLists.find(accountId);
        return it == folderLists.end() ? db.folders(accountId) : it->second;
    }
    std::u16string folderLabel(int64_t accountId, const std::string& folder) override {
        const std::string role = folderRole(accountId, folder);
        if (role == "trash") return u"Trash";
        if (role == "spam") return u"Spam";
        return toWide(folder);
    }
    std::string folderRole(int64_t accountId, const std::string& folder) override {
        auto it = roles.find(folder);
        return it == roles.end() ? "" : it->second;
    }
    AccountLanes& laneFor(int64_t id) override {
        auto it = lanes.find(id);
        if (it != lanes.end()) return *it->second;
        std::optional<Account> a = db.account(id);
        if (!a) throw Error("Mailbox not found");
        return *(lanes[id] = std::make_unique<AccountLanes>(db, *a));
    }
    void folderChanged(int64_t accountId, const std::string& folder) override {
        changed.push_back({accountId, folder});
    }
    WindowHandle mainWindow() override { return main.hwnd; }
    WorkerThreads& serverCalls() override { return calls; }

    Theme theme = testTheme();
    Store& db;
    std::vector<int64_t> shown;  // the mailboxes the main window shows, in sidebar order
    std::map<int64_t, std::vector<Folder>> folderLists;
    std::map<std::string, std::string> roles;  // folder -> role
    std::vector<std::pair<int64_t, std::string>> changed;
    int closed = 0;
    RulesMainStandIn main;
    std::map<int64_t, std::unique_ptr<AccountLanes>> lanes;
    WorkerThreads calls{"rules call failed"};
};

class RulesTest : public ::testing::Test {
protected:
    RulesTest() {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
        host = std::make_unique<TestRulesHost>(*store);
        setMessageBoxHandler([this](const MessageBoxRequest& r) {
            questions.push_back(r.text);
            defaults.push_back(r.defaultAnswer);
            icons.push_back(r.icon);
            if (answers.empty()) return r.defaultAnswer;
            BoxAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    ~RulesTest() override {
        windows.clear();
        host.reset();
        setMessageBoxHandler({});
    }

    // A mailbox of this PC in the store, shown in the main window.
    int64_t addMailbox(Account a) {
        const int64_t id = store->saveAccount(a);
        host->shown.push_back(id);
        return id;
    }
    int64_t addMailbox(const std::string& email) {
        Account a;
        a.label = email.substr(0, email.find('@'));
        a.email = email;
        a.imapHost = "127.0.0.1";
        a.imapPort = 1;
        a.username = email;
        a.password = "secret";
        a.color = "#22aa44";
        return addMailbox(a);
    }
    // A stored rule of the mailbox; it goes to the bottom of the list.
    int64_t addRule(int64_t account, const std::string& field, const std::string& value,
                    const std::string& folder = "Archive", bool markRead = false, bool flag = false) {
        Rule r;
        r.accountId = account;
        r.field = field;
        r.value = value;
        r.folder = folder;
        r.markRead = markRead;
        r.flag = flag;
        return store->saveRule(r);
    }

    // A rules window on a headless window of that size, opened on the first shown mailbox.
    RulesWindow& open(int width = 1000, int height = 660) {
        windows.push_back(std::make_unique<RulesWindow>(*host, *host));
        RulesWindow& w = *windows.back();
        EXPECT_NE(createHeadlessWindow(&w, width, height, 96), 0u);
        w.canvas.useImage(width, height, 96);
        w.begin();
        return w;
    }

    void key(RulesWindow& w, int k, bool ctrl = false, bool shift = false) {
        sendKey(w.hwnd, k, ctrl, shift);
    }
    void type(RulesWindow& w, const std::u16string& text) { sendChars(w.hwnd, text); }
    // Paints and clicks the middle of the first region of that kind (and id, when not 0).
    bool clickKind(RulesWindow& w, int kind, int64_t id = 0) {
        w.paint();
        for (const HotRect& h : w.hots) {
            if (h.kind != kind || (id != 0 && h.id != id)) continue;
            const HotRect copy = h;
            w.click(copy);
            return true;
        }
        return false;
    }
    bool hasHot(RulesWindow& w, int kind) {
        w.paint();
        for (const HotRect& h : w.hots)
            if (h.kind == kind) return true;
        return false;
    }
    // Runs what has been posted to the windows until `done` holds (at most `ms`).
    bool settle(int ms, const std::function<bool()>& done) {
        pumpUi(ms, done);
        return done();
    }
    std::vector<std::string> storedValues(int64_t account) {
        std::vector<std::string> out;
        for (const Rule& r : store->rules(account)) out.push_back(r.value);
        return out;
    }
    std::vector<std::u16string> menuLabels(RulesWindow& w) {
        std::vector<std::u16string> out;
        for (const MenuItem& m : w.menuItems) out.push_back(m.label);
        return out;
    }
    void choose(RulesWindow& w, const std::u16string& label) {
        for (const MenuItem& m : w.menuItems) {
            if (m.label == label && m.action) {
                auto action = m.action;
                w.menuOpen = false;
                action();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << toUtf8(label);
    }

    TempDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<TestRulesHost> host;
    std::vector<std::unique_ptr<RulesWindow>> windows;
    std::vector<BoxAnswer> answers;
    std::vector<std::string> questions;
    std::vector<BoxAnswer> defaults;
    std::vector<BoxIcon> icons;
};

}  // namespace kivo::test
