#pragma once
// The main window over a fresh user's mailbox on the test Dovecot: the test CA trusted, a private
// configuration folder and store, a second IMAP connection of the test's own ("another client") to fill
// and check the server, and the window shown on the desktop (under Xvfb) or made by the test itself.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/pin/pin_lock.h"
#include "core/activity_log.h"
#include "net/imap.h"
#include "platform/ui_thread.h"
#include "store/store.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

class DovecotMainWindow : public ::testing::Test {
protected:
    // The window and the other client reach Dovecot with IMAP over implicit TLS, or else with STARTTLS.
    explicit DovecotMainWindow(MailPeers& peers, bool implicitTls = false)
        : servers(peers), implicitTls_(implicitTls) {}

    void SetUp() override {
        TestCa::get().trust();
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        user = servers.addUser();
        store = std::make_unique<Store>(dir.file("kivo.sqlite"));
    }
    void TearDown() override {
        app.reset();
        store.reset();
    }

    // The user's mailbox, IMAP only, for the test to adjust and save.
    Account mailbox() const {
        return implicitTls_ ? imapMailboxOf(user, servers.imaps(), kSecuritySsl)
                            : imapMailboxOf(user, servers.imap());
    }
    Imap& other() {
        if (!other_) {
            const MailEndpoint at = implicitTls_ ? servers.imaps() : servers.imap();
            other_ = std::make_unique<Imap>(at.host, at.port, implicitTls_ ? kSecuritySsl : kSecurityStartTls,
                                            30, false);
            other_->login(user.name, user.password);
        }
        return *other_;
    }
    void append(const std::string& folder, const std::string& raw) { appendRaw(other(), folder, raw); }

    // The main window on the desktop at the screen's top-left corner (so that the desktop's clicks land where
    // its regions are), opened unlocked since the PIN was entered lately; succeeds once `listed` holds.
    ::testing::AssertionResult openOnDesktop(const std::function<bool()>& listed) {
        PinLock(*store).setPin("2468");
        app = std::make_unique<App>(*store);
        if (!app->create(true)) return ::testing::AssertionFailure() << "no main window";
        applyWindowPlacement(app->hwnd, ShowState::normal, {0, 0, 1280, 800}, true);
        if (!settle([&] { return !app->locked && listed(); }))
            return ::testing::AssertionFailure() << (app->locked ? "locked" : "listed ") << app->rows.size();
        return ::testing::AssertionSuccess();
    }

    // Runs the window's loop until `done` holds or `ms` have passed, then `after` ms more for what it set
    // off; whether `done` holds.
    bool settle(const std::function<bool()>& done, int ms = 30000, int after = 200) {
        pumpUi(ms, done);
        if (after > 0) pumpUi(after);
        return done();
    }
    // The activity log holds a row of that source and level whose text begins so.
    static bool logged(const std::string& src, const std::string& level, const std::string& start) {
        for (const LogEvent& e : recentEvents())
            if (e.src == src && e.level == level && e.msg.rfind(start, 0) == 0) return true;
        return false;
    }
    // Waits until the mailbox's lane has run everything posted before.
    void drain() {
        bool done = false;
        app->laneFor(id).post([&](Session&) { postToUi(app->hwnd, [&] { done = true; }); }, {});
        ASSERT_TRUE(settle([&] { return done; }));
    }

    MailPeers& servers;
    TempDir dir;
    MailUser user;
    std::unique_ptr<Store> store;
    std::unique_ptr<App> app;
    int64_t id = 0;  // the mailbox's, once the test saved it

private:
    bool implicitTls_;
    std::unique_ptr<Imap> other_;
};

}  // namespace kivo::test
