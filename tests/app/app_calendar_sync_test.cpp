// The calendar synchronisation of the main window against the Kivo server double: an event made on the
// server shows after a kick, a busy server is silent, a refused key is told once, an invitation mail that
// cannot go is told once however often it fails, locking waits for no call the server holds (neither this
// thread's nor the contacts and notes one's), and a thread asleep for want of work wakes for owed mail and
// for a link.

#include "calendar/cal_save.h"
#include "calendar/event_json.h"
#include "sync/book_sync_thread.h"
#include "tests/settings/server/server_link_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/wait_until.h"

namespace kivo {
namespace {

using test::KivoFault;
using test::KivoServer;

class AppCalendarSync : public test::ServerLinkPagesTest {
protected:
    // Kicks the thread and waits for the UI step of the run that follows (every run's step moves the
    // calendar's data version on; the previous run's step must have been waited for).
    bool kickedRun(App& a) {
        const uint64_t tick = a.calendarTick;
        a.kickCalSync();
        return settle([&] { return a.calendarTick != tick; });
    }
    size_t passes() { return server.log("cal_sync").size(); }
    // An invitation of this PC's own mailbox, whose mail server refuses connections, owed to Bob; returns
    // the event's sid.
    std::string oweInvitation() {
        Account alice;
        alice.label = alice.email = alice.username = "alice@example.test";
        alice.imapHost = alice.smtpHost = "127.0.0.1";
        alice.imapPort = 1;
        alice.smtpPort = test::freeLoopbackPort();
        alice.password = "secret";
        alice.id = store->saveAccount(alice);
        CalEvent e;
        e.title = "Review";
        e.start = 1900000000;
        e.end = e.start + 3600;
        Attendee bob;
        bob.email = "bob@example.test";
        e.attendees.push_back(bob);
        const CalEnv env = makeCalEnv(*store, false);
        env.assignAccount(e, alice);
        return saveCalEvent(env, e, true).event.sid;
    }
    // Any message the window handles, as the desktop sends them all the time.
    static void nudge(App& a) {
        WindowMessage m;
        m.code = MsgCode::mouseMove;
        deliverMessage(a.hwnd, m);
    }

    KivoServer server;
};

TEST_F(AppCalendarSync, ServerEventsArriveAndFailuresAreToldOncePerReason) {
    link(server);
    App& a = open();
    ASSERT_TRUE(settle([&] { return a.calendarTick > 0; }));  // the first run comes at once
    EXPECT_EQ(passes(), 1u);

    // An event made on the server is here after a kick.
    CalEvent web;
    web.sid = "web-1";
    web.uid = "web-1@example.test";
    web.title = "Planning";
    web.start = 1900000000;
    web.end = web.start + 3600;
    web.created = web.updated = 100;
    server.with([&](test::KivoModel& m) { m.putEvent(eventToJson(web)); });
    ASSERT_TRUE(kickedRun(a));
    ASSERT_TRUE(store->event("web-1").has_value());
    EXPECT_EQ(store->event("web-1")->title, "Planning");

    // A busy server is no news.
    a.toastText.clear();
    server.fault("cal_sync", KivoFault::Unavailable, 1);
    const size_t before = passes();
    ASSERT_TRUE(kickedRun(a));
    EXPECT_EQ(passes(), before + 1);
    EXPECT_EQ(a.toastText, u"");

    // A refused key is told, once for the same reason.
    server.fault("cal_sync", KivoFault::Unlinked, 2);
    ASSERT_TRUE(kickedRun(a));
    EXPECT_EQ(a.toastText, u"Calendar sync: This PC was unlinked from the server");
    EXPECT_TRUE(a.toastWarning);
    a.toastText.clear();
    ASSERT_TRUE(kickedRun(a));
    EXPECT_EQ(a.toastText, u"");
}

TEST_F(AppCalendarSync, AnInvitationThatCannotGoIsToldOnceForTheSameReason) {
    const std::string sid = oweInvitation();
    ASSERT_FALSE(store->event(sid)->itip.empty());

    App& a = open();
    a.stopWatchers();
    // The first run, at once (the mailbox's own connection failures may be told too).
    auto toldOfMail = [&] { return a.toastText.find(u"could not be sent") != std::u16string::npos; };
    ASSERT_TRUE(settle(toldOfMail));
    EXPECT_TRUE(a.toastWarning);
    EXPECT_FALSE(store->event(sid)->itip.empty());  // still owed

    // The same failure again: nothing more is shown.
    a.toastText.clear();
    ASSERT_TRUE(kickedRun(a));
    EXPECT_FALSE(toldOfMail());
    EXPECT_FALSE(store->event(sid)->itip.empty());
}

// Each synchronisation thread, the calendar's and the contacts and notes one, in a call the server holds
// as the window locks: the PIN screen shows while the server still holds the call, and unlocking runs the
// thread again at once.
TEST_F(AppCalendarSync, LockingDoesNotWaitForACallTheServerHolds) {
    link(server);
    App& a = open();
    struct Thread {
        const char* action;
        std::function<void()> kick;
        std::function<bool()> running;
    } threads[] = {
        {"cal_sync", [&] { a.kickCalSync(); }, [&] { return a.calSync && a.calSync->running(); }},
        {"book_sync", [&] { a.kickBookSync(); }, [&] { return a.bookSync && a.bookSync->running(); }},
    };
    for (const Thread& t : threads) {
        SCOPED_TRACE(t.action);
        ASSERT_TRUE(settle([&] { return !server.log(t.action).empty(); }));
        server.hold(t.action);
        t.kick();
        ASSERT_TRUE(server.waitHeld(t.action, 10000));
        a.lock();
        EXPECT_TRUE(a.locked);
        EXPECT_FALSE(t.running());
        a.paint();
        EXPECT_TRUE(a.pinField.placed) << "the PIN screen shows";
        EXPECT_TRUE(server.waitHeld(t.action, 0)) << "still held: the lock cut the call short";
        server.release(t.action);

        const size_t before = server.log(t.action).size();
        a.afterUnlock();
        ASSERT_TRUE(settle([&] { return server.log(t.action).size() > before; }));
    }
}

// Unlinked with nothing owed, the thread sleeps past its period; an event that owes mail, written by
// whatever the window handled, wakes it, as does a link.
TEST_F(AppCalendarSync, AThreadWithNothingToDoWakesForOwedMail) {
    App& a = open();
    a.stopWatchers();
    ASSERT_TRUE(test::waitUntil(10000, [&] { return a.calSync->waitsForWork(); }));
    oweInvitation();
    nudge(a);
    ASSERT_TRUE(settle([&] { return a.toastText.find(u"could not be sent") != std::u16string::npos; }));
}

TEST_F(AppCalendarSync, AThreadWithNothingToDoWakesForALink) {
    App& a = open();
    ASSERT_TRUE(test::waitUntil(10000, [&] { return a.calSync->waitsForWork(); }));
    link(server);
    a.reloadServerLink();
    ASSERT_TRUE(settle([&] { return passes() == 1; }));
}

}  // namespace
}  // namespace kivo
