#pragma once
// Compose windows on their own: a stand-in for the main window (a child window's host with real lanes for
// each mailbox, SMTP send threads, and a record of what the compose windows asked of it) and compose windows
// on headless windows painting into pictures, over a store in a private folder. Mailboxes on the test
// Dovecot and Postfix come from mailboxOf (tests/peers/mailbox_of.h).

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sync/worker_threads.h"
#include "tests/app/offline_mailbox.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/windows/child_window_host.h"
#include "windows/compose/compose_window.h"

namespace kivo::test {

class TestComposeHost : public MailboxesHost<ComposeHost> {
public:
    using MailboxesHost::MailboxesHost;
    ~TestComposeHost() override {
        sends.waitAll();
        lanes.clear();
    }

    std::optional<Account> findAccount(int64_t id) override {
        for (int64_t s : shown)
            if (s == id) return db.account(id);
        return std::nullopt;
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
    std::vector<Suggestion> suggestRecipients(const std::string& fragment, size_t limit) override {
        fragments.push_back(fragment);
        std::vector<Suggestion> out;
        for (const Suggestion& s : book) {
            if (out.size() == limit) break;
            if (s.email.rfind(fragment, 0) == 0 || s.name.rfind(fragment, 0) == 0) out.push_back(s);
        }
        return out;
    }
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

    std::vector<Suggestion> book;
    bool fileSentCopies = false;
    std::vector<Sent> sent;
    std::atomic<int> filed{0};
    std::vector<std::string> fileErrors;
    std::vector<Flag> flags;
    std::vector<std::u16string> mainToasts;
    std::vector<std::string> fragments;
    WorkerThreads sends{"Sending failed"};
};

// The stand-in main window and compose windows; message boxes are answered by `answers` and counted.
class ComposeTest : public ChildWindowTest<TestComposeHost, ComposeWindow> {
protected:
    using ChildWindowTest::addMailbox;
    int64_t addMailbox(const std::string& email, const std::string& signature = {},
                       const std::string& name = {}) {
        Account a = offlineMailbox(email.substr(0, email.find('@')), email);
        a.name = name;
        a.signature = signature;
        return addMailbox(a);
    }

    // A compose window on a headless window of that size, opened as the n-th.
    ComposeWindow& open(ComposeInit init, int width = 900, int height = 780, int n = 0) {
        auto made = std::make_unique<ComposeWindow>(*host, *host, std::move(init));
        made->clock = [this] { return now; };
        ComposeWindow& w = place(std::move(made), width, height);
        w.begin(n);
        return w;
    }

    uint64_t now = 1000000;
};

}  // namespace kivo::test
