#pragma once
// Rules windows on their own: a stand-in for the main window (a child window's host with real lanes for
// each mailbox, threads for server calls, its folders and a record of the folder refreshes asked of it) and
// rules windows on headless windows painting into pictures, over a store in a private folder. Message boxes
// are answered by the test and recorded.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sync/worker_threads.h"
#include "tests/app/offline_mailbox.h"
#include "tests/windows/child_window_host.h"
#include "ui/wide_text.h"
#include "windows/rules/rules_window.h"

namespace kivo::test {

class TestRulesHost : public MailboxesHost<RulesHost> {
public:
    using MailboxesHost::MailboxesHost;
    ~TestRulesHost() override {
        calls.stopAll();
        lanes.clear();
    }

    void windowClosed(Surface* window) override { ++closed; }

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
    WorkerThreads& serverCalls() override { return calls; }

    std::map<int64_t, std::vector<Folder>> folderLists;
    std::map<std::string, std::string> roles;  // folder -> role
    int closed = 0;
    WorkerThreads calls{"rules call failed"};
};

class RulesTest : public ChildWindowTest<TestRulesHost, RulesWindow> {
protected:
    using ChildWindowTest::addMailbox;
    // A mailbox of this PC in the store, shown in the main window.
    int64_t addMailbox(const std::string& email) {
        Account a = offlineMailbox(email.substr(0, email.find('@')), email);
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
        RulesWindow& w = place(std::make_unique<RulesWindow>(*host, *host), width, height);
        w.begin();
        return w;
    }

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
};

}  // namespace kivo::test
