#pragma once
// The main window over a fresh user's mailbox on the test Dovecot: the test CA trusted, a private
// configuration folder and store, a second IMAP connection of the test's own ("another client") to fill
// and check the server, and the window shown on the desktop (under Xvfb) or made headless.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/app.h"
#include "core/activity_log.h"
#include "net/imap.h"
#include "platform/ui_thread.h"
#include "tests/app/main_window_fixture.h"
#include "tests/peers/mail_filler.h"
#include "tests/peers/mail_peers.h"
#include "tests/peers/mailbox_of.h"
#include "tests/support/test_ca.h"

namespace kivo::test {

class DovecotMainWindow : public MainWindowTest {
protected:
    // The window and the other client reach Dovecot with IMAP over implicit TLS, or else with STARTTLS.
    explicit DovecotMainWindow(MailPeers& peers, bool implicitTls = false)
        : servers(peers), implicitTls_(implicitTls) {}

    void SetUp() override {
        TestCa::get().trust();
        user = servers.addUser();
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

    // The main window made headless over the mailbox (saved by the test), once `listed` holds.
    ::testing::AssertionResult openListed(const std::function<bool()>& listed) {
        openHeadless();
        if (!settle(listed, 60000, 0)) return ::testing::AssertionFailure() << "listed " << app->rows.size();
        return ::testing::AssertionSuccess();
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
    MailUser user;
    int64_t id = 0;  // the mailbox's, once the test saved it

private:
    bool implicitTls_;
    std::unique_ptr<Imap> other_;
};

}  // namespace kivo::test
