#pragma once
// Compose windows on their own: a stand-in for the main window (a headless window that runs posted work,
// real lanes for each mailbox, SMTP send threads, and a record of what the compose windows asked of it) and
// compose windows on headless windows painting into pictures, over a store in a private folder. Mailboxes
// on the test Dovecot and Postfix come from mailboxOf (tests/peers/mailbox_of.h).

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
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/injected_input.h"
#include "tests/ui/test_owner.h"
#include "windows/compose/compose_window.h"

namespace kivo::test {

// The main window's part: it runs what is posted to it and keeps its toasts.
class MainStandIn : public Surface {
public:
    using Surface::Surface;
    void paint() override {}
};

class TestComposeHost : public SurfaceOwner, public ComposeHost {
public:
    explicit TestComposeHost(Store& store) : db(store), main(*this) {
        createHeadlessWindow(&main, 1200, 800, 96);
    }
    ~TestComposeHost() override {
        sends.waitAll();
        lanes.clear();
    }

    // SurfaceOwner.
    const Theme& currentTheme() const override { return theme; }
    Store* store() override { return &db; }

    // ComposeHost.
    std::vector<Account> shownAccounts() override {
        std::vector<Account> out;
        for (int64_t id : shown)
            if (std::optional<Account> a = db.account(id)) out.push_back(*a);
        return out;
    }
    std::optional<Account> findAccount(int64_t id) override {
        for (int64_t s : shown)
            if (s == id) return db.account(id);
        return std::nullopt;
    }
    AccountLanes& laneFor(int64_t id) override {
        auto it = lanes.find(id);
        if (it != lanes.end()) return *it->second;
        std::optional<Account> a = db.account(id);
        if (!a) throw Error("Mailbox not found");
        return *(lanes[id] = std::make_unique<AccountLanes>(db, *a));
    }
    WorkerThreads& sendThreads() override { return sends; }
    void afterSend(int64_t accountId, std::string raw, std::string messageId, std::string lookup) override {
        if (!fileSentCopies) {
            sent.push_back({accountId, std::move(raw), messageId, lookup});
            return;
        }
        sent.push_back({accountId, raw, messageId, lookup});
        // As the main window does: the kept copy into Sent unless it is there already.
        laneFor(accountId).post(
            [this, raw, messageId](Session& s) {
                const std::string folder = s.specialFolder("sent");
                s.appendUnlessPresent(folder, raw, messageId, {"\\Seen"}, 0);
                ++filed;
            },
            [this](const std::string& error) {
                postToUi(main.hwnd, [this, error] { fileErrors.push_back(error); });
            });
    }
    void doFlag(int64_t accountId, const std::string& folder, const std::vector<uint64_t>& uids,
                const std::string& flag, bool on) override {
        flags.push_back({accountId, folder, uids, flag, on});
    }
    void folderChanged(int64_t accountId, const std::string& folder) override {
        changed.push_back({accountId, folder});
    }
    std::vector<Suggestion> suggestRecipients(const std::string& fragment, size_t limit) override {
        fragments.push_back(fragment);
        std::vector<Suggestion> out;
        for (const Suggestion& s : book) {
            if (out.size() == limit) break;
            if (s.email.rfind(fragment, 0) == 0 || s.name.rfind(fragment, 0) == 0) out.push_back(s);
        }
        return out;
    }
    WindowHandle mainWindow() override { return main.hwnd; }
    void mainToast(const std::u16string& text, bool warning) override { mainToasts.push_back(text); }

    struct Sent {
        int64_t accountId;
        std::string raw;
        std::string messageId;
        std::string lookup;
    };
    struct Flag {
        int64_t accountId;
        std::string folder;
        std::vector<uint64_t> uids;
        std::string flag;
        bool on;
    };

    Theme theme = testTheme();
    Store& db;
    std::vector<int64_t> shown;  // the mailboxes the main window shows, in sidebar order
    std::vector<Suggestion> book;
    bool fileSentCopies = false;
    std::vector<Sent> sent;
    std::atomic<int> filed{0};
    std::vector<std::string> fileErrors;
    std::vector<Flag> flags;
    std::vector<std::pair<int64_t, std::string>> changed;
    std::vector<std::u16string> mainToasts;
    std::vector<std::string> fragments;
    MainStandIn main;
    std::map<int64_t, std::unique_ptr<AccountLanes>> lanes;
    WorkerThreads sends{"Sending failed"};
};

// A store in a private folder (with its own sealing key), the stand-in main window, and compose windows
// opened on headless windows; message boxes are answered by `answer` and counted.
class ComposeTest : public ::testing::Test {
protected:
    ComposeTest() {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
        host = std::make_unique<TestComposeHost>(*store);
        setMessageBoxHandler([this](const MessageBoxRequest& r) {
            questions.push_back(r.text);
            defaults.push_back(r.defaultAnswer);
            if (answers.empty()) return r.defaultAnswer;
            BoxAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    ~ComposeTest() override {
        windows.clear();
        host.reset();
        setMessageBoxHandler({});
    }

    // A mailbox in the store, shown in the main window.
    int64_t addMailbox(Account a) {
        const int64_t id = store->saveAccount(a);
        host->shown.push_back(id);
        return id;
    }
    int64_t addMailbox(const std::string& email, const std::string& signature = {},
                       const std::string& name = {}) {
        Account a;
        a.label = email.substr(0, email.find('@'));
        a.name = name;
        a.email = email;
        a.imapHost = "127.0.0.1";
        a.imapPort = 1;
        a.smtpHost = "127.0.0.1";
        a.smtpPort = 1;
        a.username = email;
        a.password = "secret";
        a.signature = signature;
        return addMailbox(a);
    }

    // A compose window on a headless window of that size, opened as the n-th.
    ComposeWindow& open(ComposeInit init, int width = 900, int height = 780, int n = 0) {
        windows.push_back(std::make_unique<ComposeWindow>(*host, *host, std::move(init)));
        ComposeWindow& w = *windows.back();
        w.clock = [this] { return now; };
        EXPECT_NE(createHeadlessWindow(&w, width, height, 96), 0u);
        w.canvas.useImage(width, height, 96);
        w.begin(n);
        return w;
    }

    void key(ComposeWindow& w, int k, bool ctrl = false, bool shift = false) {
        sendKey(w.hwnd, k, ctrl, shift);
    }
    void type(ComposeWindow& w, const std::u16string& text) { sendChars(w.hwnd, text); }
    // Runs what has been posted to the windows until `done` holds (at most `ms`).
    bool settle(int ms, const std::function<bool()>& done) {
        pumpUi(ms, done);
        return done();
    }

    TempDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<TestComposeHost> host;
    std::vector<std::unique_ptr<ComposeWindow>> windows;
    uint64_t now = 1000000;
    std::vector<BoxAnswer> answers;
    std::vector<std::string> questions;
    std::vector<BoxAnswer> defaults;
};

}  // namespace kivo::test
