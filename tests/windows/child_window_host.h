#pragma once
// A child window's host, for tests of a child window (compose, rules, address book) on its own: a stand-in
// for the main window (a headless window that runs what is posted to it) over the test's store, and the
// fixture that opens child windows of one kind on headless windows painting into pictures, over a store in
// a private folder. Message boxes are answered by the test and recorded.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "sync/account_lanes.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"
#include "ui/surface.h"

namespace kivo::test {

// The main window's part: it runs what is posted to it.
class MainStandIn : public Surface {
public:
    using Surface::Surface;
    void paint() override {}
};

// The main window as a child window meets it through `Host`, the child window's own view of its main window:
// the theme, the store and the stand-in's handle. A test host adds the rest of `Host`.
template <class Host>
class ChildWindowHost : public SurfaceOwner, public Host {
public:
    explicit ChildWindowHost(Store& store) : db(store), main(*this) {
        createHeadlessWindow(&main, 1200, 800, 96);
    }

    // SurfaceOwner.
    const Theme& currentTheme() const override { return theme; }
    Store* store() override { return &db; }

    WindowHandle mainWindow() override { return main.hwnd; }

    Theme theme = testTheme();
    Store& db;
    MainStandIn main;
};

// The host of a child window that works in the main window's mailboxes: the mailboxes it shows, their real
// lanes (made on first use) and a record of the folder refreshes asked of it.
template <class Host>
class MailboxesHost : public ChildWindowHost<Host> {
public:
    using ChildWindowHost<Host>::ChildWindowHost;

    std::vector<Account> shownAccounts() override {
        std::vector<Account> out;
        for (int64_t id : shown)
            if (std::optional<Account> a = this->db.account(id)) out.push_back(*a);
        return out;
    }
    AccountLanes& laneFor(int64_t id) override {
        auto it = lanes.find(id);
        if (it != lanes.end()) return *it->second;
        std::optional<Account> a = this->db.account(id);
        if (!a) throw Error("Mailbox not found");
        return *(lanes[id] = std::make_unique<AccountLanes>(this->db, *a));
    }
    void folderChanged(int64_t accountId, const std::string& folder) override {
        changed.push_back({accountId, folder});
    }

    std::vector<int64_t> shown;  // the mailboxes the main window shows, in sidebar order
    std::vector<std::pair<int64_t, std::string>> changed;
    std::map<int64_t, std::unique_ptr<AccountLanes>> lanes;
};

// A store in a private folder (with its own sealing key), a `TestHost` over it, and `Window`s opened on
// headless windows of their own. Message boxes are answered from `answers` in turn, then by their default;
// each is recorded whole in `asked`, and its text, default answer and icon apart.
template <class TestHost, class Window>
class ChildWindowTest : public ::testing::Test {
protected:
    ChildWindowTest() {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
        host = std::make_unique<TestHost>(*store);
        setMessageBoxHandler([this](const MessageBoxRequest& r) {
            asked.push_back(r);
            questions.push_back(r.text);
            defaults.push_back(r.defaultAnswer);
            icons.push_back(r.icon);
            if (answers.empty()) return r.defaultAnswer;
            BoxAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    ~ChildWindowTest() override {
        windows.clear();
        host.reset();
        setMessageBoxHandler({});
    }

    // A mailbox in the store, shown in the main window (for hosts of mailboxes).
    int64_t addMailbox(Account a) {
        const int64_t id = store->saveAccount(a);
        host->shown.push_back(id);
        return id;
    }

    // The window on a headless window of that size, painting into a picture; the caller begins it.
    Window& place(std::unique_ptr<Window> made, int width, int height) {
        windows.push_back(std::move(made));
        Window& w = *windows.back();
        EXPECT_NE(createHeadlessWindow(&w, width, height, 96), 0u);
        w.canvas.useImage(width, height, 96);
        return w;
    }

    void key(Window& w, int k, bool ctrl = false, bool shift = false) { sendKey(w.hwnd, k, ctrl, shift); }
    void type(Window& w, const std::u16string& text) { sendChars(w.hwnd, text); }
    // Runs what has been posted to the windows until `done` holds (at most `ms`).
    bool settle(int ms, const std::function<bool()>& done) {
        pumpUi(ms, done);
        return done();
    }

    TempDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<TestHost> host;
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<BoxAnswer> answers;
    std::vector<MessageBoxRequest> asked;
    std::vector<std::string> questions;
    std::vector<BoxAnswer> defaults;
    std::vector<BoxIcon> icons;
};

}  // namespace kivo::test
