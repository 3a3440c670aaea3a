// The program in the desktop's tray on a real display (Xvfb) and a private session bus, with a stand-in
// tray and notification service (tests/support/desktop_double.py) and Dovecot: the icon registers and its
// menu's items work through the tray (checking for mail reaches the server, Lock greys Check and Lock, Quit
// ends the program); new mail behind the window gives one notice whose click brings the window up, its
// subject shown as text by a service that reads markup; the unread count shows in the title, on the
// launcher (the signal seen with dbus-monitor) and on the badge (photographed); reminders are told once
// when due, not again after a restart, not late after a long gap, and without their details while locked;
// without a tray, closing the window ends the program instead of hiding it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "calendar/calendar_days.h"
#include "core/date_time.h"
#include "core/json.h"
#include "platform/window.h"
#include "tests/app/dovecot_main_window.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_double.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_tz.h"
#include "tests/ui/desktop.h"
#include "ui/canvas.h"
#include "ui/unread_badge.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::ChildProcess;
using test::runWhilePumping;

std::string mail(const std::string& from, const std::string& subject) {
    return test::shortMessage(subject, "reader@example.test", from);
}

class TrayDesktop : public test::DovecotMainWindow {
protected:
    TrayDesktop() : DovecotMainWindow(test::MailPeers::dovecotOnly()) {}

    void SetUp() override {
        ASSERT_TRUE(initUi()) << "needs an X server";
        ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs a session bus (dbus-run-session)";
        DovecotMainWindow::SetUp();
        Account a = mailbox();
        a.label = "Dovecot";
        id = store->saveAccount(a);
    }

    // The stand-in desktop, once it owns its names.
    void startDesktop(bool watcher) {
        desktop =
            std::make_unique<test::DesktopDouble>(dir.file("desktop.log"), dir.file("desktop.err"), watcher);
        ASSERT_TRUE(settle([&] { return !desktop->events("ready").empty(); }, 20000));
    }
    // The last records of a kind, once there are at least `count`.
    std::vector<Json> await(const std::string& kind, size_t count = 1) {
        std::vector<Json> got;
        settle(
            [&] {
                got = desktop->events(kind);
                return got.size() >= count;
            },
            20000, 0);
        return got;
    }
    App& open(size_t rows = 0) {
        EXPECT_TRUE(openOnDesktop([&] { return app->rows.size() == rows; }));
        return *app;
    }
    // The window over `count` unread messages.
    App& openUnread(int count) {
        for (int i = 1; i <= count; ++i)
            append("INBOX", mail("Alice <alice@example.org>", "Note " + std::to_string(i)));
        return open(size_t(count));
    }
    // dbus-monitor writing the launcher's signals to monitor.log, once it is running.
    std::unique_ptr<ChildProcess> watchLauncher() {
        auto monitor = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-monitor", "--session",
                                     "type='signal',interface='com.canonical.Unity.LauncherEntry'"},
            dir.file("monitor.log"));
        EXPECT_TRUE(settle([&] { return !test::readFile(dir.file("monitor.log")).empty(); }, 10000));
        return monitor;
    }
    // The window's title as the X server has it (xprop finds the window by it).
    bool titled(const std::string& title) {
        return runWhilePumping("xprop -name '" + title + "' WM_NAME >/dev/null 2>&1") == 0;
    }

    AccountEntry* findAccount() {
        static AccountEntry none;
        AccountEntry* entry = app ? app->findAccount(id) : nullptr;
        return entry ? entry : &none;
    }

    std::unique_ptr<test::DesktopDouble> desktop;
};

TEST_F(TrayDesktop, TheIconRegistersAndItsMenuChecksLocksAndQuits) {
    startDesktop(true);
    servers.recordSessions(user);
    open();
    ASSERT_FALSE(await("register").empty());
    EXPECT_TRUE(settle([&] { return app->trayAdded; }));

    ASSERT_EQ(desktop->control("ReadMenu"), 0);
    std::vector<Json> menu = await("menu");
    ASSERT_EQ(menu.size(), 1u);
    std::vector<std::string> labels;
    for (const Json& item : menu[0].get("items").items()) {
        labels.push_back(item.get("label").asString());
        EXPECT_TRUE(item.get("enabled").asBool()) << labels.back();
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Open Kivo", "Check for mail now", "Lock", "Quit"}));

    // The watcher is idle on its connection; checking for mail makes it and the lane talk to the server.
    ASSERT_TRUE(settle([&] { return findAccount()->status == "idle"; }));
    const size_t before = servers.commandsFrom(user).size();
    ASSERT_EQ(desktop->control("ClickMenu", "Check for mail now"), 0);
    EXPECT_TRUE(settle([&] { return servers.commandsFrom(user).size() > before; }, 20000));

    ASSERT_EQ(desktop->control("ClickMenu", "Lock"), 0);
    ASSERT_TRUE(settle([&] { return app->locked; }));
    ASSERT_EQ(desktop->control("ReadMenu"), 0);
    menu = await("menu", 2);
    ASSERT_EQ(menu.size(), 2u);
    for (const Json& item : menu[1].get("items").items()) {
        const std::string label = item.get("label").asString();
        const bool greyed = label == "Check for mail now" || label == "Lock";
        EXPECT_EQ(item.get("enabled").asBool(), !greyed) << label;
    }

    const WindowHandle window = app->hwnd;
    ASSERT_EQ(desktop->control("ClickMenu", "Quit"), 0);
    EXPECT_TRUE(settle([&] { return !windowExists(window); }));
}

TEST_F(TrayDesktop, NewMailBehindTheWindowGivesOneNoticeWhoseClickBringsItUp) {
    startDesktop(true);
    open();
    ASSERT_TRUE(settle([&] { return app->inFront() && findAccount()->status == "idle"; }));

    // In front: the mail lists, nobody is told. (The list may show it before the window has handled the
    // news of it: that is waited for too, or the news would find the window hidden.)
    append("INBOX", mail("Alice Martin <alice@example.org>", "Seen at once"));
    ASSERT_TRUE(
        settle([&] { return app->rows.size() == 1 && logged(user.address, "ok", "1 new in INBOX"); }));
    EXPECT_TRUE(desktop->events("notify").empty());

    // Hidden in the tray: one notice, the sender and the mailbox above the subject.
    hideWindow(app->hwnd);
    append("INBOX", mail("Bob Stone <bob@example.org>", "Quarterly figures"));
    std::vector<Json> notices = await("notify");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].get("summary").asString(), "Bob Stone \u2014 Dovecot");
    EXPECT_EQ(notices[0].get("body").asString(), "Quarterly figures");
    EXPECT_EQ(notices[0].get("app").asString(), "Kivo");
    EXPECT_FALSE(isWindowVisible(app->hwnd));

    ASSERT_EQ(desktop->control("ClickNotice", std::to_string(notices[0].get("id").asInt())), 0);
    EXPECT_TRUE(settle([&] { return isWindowVisible(app->hwnd) && app->inFront(); }));
    settle([] { return false; }, 500, 0);
    EXPECT_EQ(desktop->events("notify").size(), 1u);
}

// Two messages in one event: the count and the mailbox above the latest message's subject (the watcher
// hands the rows highest UID first).
TEST_F(TrayDesktop, TwoNewMessagesShowTheirCountAndTheLatestSubject) {
    startDesktop(true);
    open();
    ASSERT_TRUE(settle([&] { return findAccount()->status == "idle"; }));
    hideWindow(app->hwnd);
    MsgHead later, earlier;
    later.uid = 8;
    later.subject = "Later";
    later.from = {{"Carol", "carol@example.org"}};
    earlier.uid = 7;
    earlier.subject = "Earlier";
    earlier.from = {{"Bob Stone", "bob@example.org"}};
    app->notifyNewMail(id, {later, earlier});
    std::vector<Json> notices = await("notify");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].get("summary").asString(), "2 new messages \u2014 Dovecot");
    EXPECT_EQ(notices[0].get("body").asString(), "Later");
}

// A service that reads markup in bodies shows each subject as its own text: no markup error, no bold, no
// link and no picture made by whoever wrote the subject.
TEST_F(TrayDesktop, ASubjectIsShownAsItsTextNotReadAsMarkup) {
    startDesktop(true);
    open();
    ASSERT_TRUE(settle([&] { return findAccount()->status == "idle"; }));
    hideWindow(app->hwnd);
    const std::string subjects[] = {
        "R&D budget <3",
        "Invoice <b>PAID</b> &amp; closed",
        "<a href=\"https://pay.example/\">Pay now</a> <img src=\"file:///etc/passwd\">",
    };
    for (size_t i = 0; i < std::size(subjects); ++i) {
        SCOPED_TRACE(subjects[i]);
        append("INBOX", mail("Bob Stone <bob@example.org>", subjects[i]));
        std::vector<Json> notices = await("notify", i + 1);
        ASSERT_EQ(notices.size(), i + 1);
        EXPECT_EQ(notices[i].get("shown").asString(), subjects[i]);
        EXPECT_EQ(notices[i].get("body").asString().find('<'), std::string::npos);
    }
}

TEST_F(TrayDesktop, TheUnreadCountShowsInTheTitleOnTheLauncherAndOnTheBadge) {
    startDesktop(true);
    const auto monitor = watchLauncher();
    openUnread(7);

    EXPECT_TRUE(settle([&] { return app->badgeTotal == 7; }));
    EXPECT_EQ(windowTitle(app->hwnd), "(7) Kivo");
    EXPECT_TRUE(titled("(7) Kivo"));
    EXPECT_TRUE(settle([&] {
        const std::string seen = test::readFile(dir.file("monitor.log"));
        return seen.find("application://kivo.desktop") != std::string::npos &&
               seen.find("int64 7") != std::string::npos;
    }));

    // Frames that change nothing send nothing.
    auto updates = [&] { return test::launcherUpdates(dir.file("monitor.log")); };
    ASSERT_EQ(updates(), 1u);
    for (int i = 0; i < 3; ++i) {
        app->invalidate();
        settle([] { return false; }, 200, 0);
    }
    EXPECT_EQ(updates(), 1u);

    // 120 unread: the whole number in the title, "99+" on the badge.
    findAccount()->counts["INBOX"].unseen = 120;
    app->invalidate();
    EXPECT_TRUE(settle([&] { return app->badgeTotal == 120; }));
    EXPECT_TRUE(titled("(120) Kivo"));
    EXPECT_TRUE(settle(
        [&] { return test::readFile(dir.file("monitor.log")).find("int64 120") != std::string::npos; }));

    // The badge as the desktop gets it, photographed beside the icon that carries it.
    EXPECT_EQ(badgeText(120), u"99+");
    for (int size : {16, 64}) {
        std::vector<std::uint32_t> badge = drawUnreadBadge(120, size);
        ASSERT_EQ(badge.size(), size_t(size * size));
        Canvas picture;
        ASSERT_TRUE(picture.useImage(size, size, 96));
        ASSERT_TRUE(picture.beginDraw());
        picture.clear({0, 0, 0, 0});
        picture.drawPixels(badge.data(), size, size, {0, 0, float(size), float(size)});
        picture.endDraw();
        picture.savePng(dir.file("badge" + std::to_string(size) + ".png"));
        if (const char* keep = getenv("KIVO_TEST_PICTURES"))
            picture.savePng(std::string(keep) + "/badge-99plus-" + std::to_string(size) + ".png");
        // Red disc, white writing in its middle, clear corners.
        EXPECT_EQ(badge[size / 2 * size + 1] & 0xffffff, 0xE8291Cu) << size;
        EXPECT_EQ(badge[0] >> 24, 0u) << size;
        size_t white = 0;
        // (The disc's green is 0x29: a pixel much greener is the writing, whole or blended into the red.)
        for (std::uint32_t p : badge) white += ((p >> 8) & 0xff) > 0x80;
        EXPECT_GT(white, size_t(size / 4)) << size;
        // At the smallest size the writing is whole pixels, not a blur: most of it pure white.
        if (size == 16) {
            EXPECT_GE(std::count(badge.begin(), badge.end(), 0xFFFFFFFFu), 25) << "blurred writing";
        }
    }

    // Reading them all takes the number away everywhere.
    findAccount()->counts["INBOX"].unseen = 0;
    app->invalidate();
    EXPECT_TRUE(settle([&] { return app->badgeTotal == 0; }));
    EXPECT_TRUE(titled("Kivo"));
}

// Hidden in the tray the window paints nothing, yet the count follows the mail: the tray item's title, the
// window's title and the launcher's number change as new mail comes in.
TEST_F(TrayDesktop, TheUnreadCountFollowsNewMailWhileTheWindowIsHidden) {
    startDesktop(true);
    const auto monitor = watchLauncher();
    openUnread(3);
    ASSERT_FALSE(await("register").empty());
    ASSERT_TRUE(
        settle([&] { return app->trayAdded && app->badgeTotal == 3 && findAccount()->status == "idle"; }));
    auto trayTitle = [&] {
        const size_t before = desktop->events("title").size();
        if (desktop->control("ReadTitle") != 0) return std::string();
        const std::vector<Json> titles = await("title", before + 1);
        return titles.size() > before ? titles.back().get("title").asString() : std::string();
    };
    EXPECT_TRUE(settle([&] { return trayTitle() == "Kivo \u2014 3 unread"; }));

    hideWindow(app->hwnd);
    append("INBOX", mail("Bob Stone <bob@example.org>", "Quarterly figures"));
    append("INBOX", mail("Carol <carol@example.org>", "Lunch"));
    EXPECT_TRUE(settle([&] { return findAccount()->counts["INBOX"].unseen == 5; }, 30000));
    EXPECT_TRUE(settle([&] { return trayTitle() == "Kivo \u2014 5 unread"; }));
    EXPECT_EQ(windowTitle(app->hwnd), "(5) Kivo");
    EXPECT_TRUE(
        settle([&] { return test::readFile(dir.file("monitor.log")).find("int64 5") != std::string::npos; }));
    EXPECT_FALSE(desktop->events("notify").empty());
    EXPECT_FALSE(isWindowVisible(app->hwnd));
}

TEST_F(TrayDesktop, EachReminderIsToldOnceWhenDueAndWithoutItsDetailsWhileLocked) {
    test::ScopedTz utc("UTC");
    startDesktop(true);
    const int64_t at = toUnixTime(2030, 3, 4, 15, 0, 0);
    auto event = [&](const std::string& title, int64_t start, int64_t length, int32_t minutes) {
        CalEvent e;
        e.title = title;
        e.start = start;
        e.end = start + length;
        e.tz = "UTC";
        e.alarms = {minutes};
        return e;
    };
    CalEvent review = event("Design review", at, 3600, 15);
    review.location = "Room 4";
    store->saveEvent(review);
    CalEvent report = event("Send the report", at + 7200, 0, 0);
    report.kind = "task";
    store->saveEvent(report);
    CalEvent late = event("Late call", at + 10 * 3600, 1800, 15);
    store->saveEvent(late);
    CalEvent secret = event("Doctor", at + 21 * 3600, 1800, 0);
    store->saveEvent(secret);
    auto clock = [](int64_t t) { return toUtf8(clockText(t, false)); };
    auto notices = [&] { return desktop->events("notify"); };
    auto run = [&](int64_t now) {
        app->checkRemindersAt(now);
        settle([] { return false; }, 300, 0);
    };

    open();
    run(at - 900 - 30);
    EXPECT_TRUE(notices().empty());
    run(at - 900);
    std::vector<Json> told = await("notify");
    ASSERT_EQ(told.size(), 1u);
    const std::string when = clock(at) + " \u2013 " + clock(at + 3600) + " \u00b7 Room 4";
    EXPECT_EQ(told[0].get("summary").asString(), "Design review");
    EXPECT_EQ(told[0].get("body").asString(), when);
    EXPECT_EQ(app->toastText, toWide("Design review \u2014 " + when));
    EXPECT_EQ(pendingTimer(app->hwnd, kToastTimer), 45000);
    run(at - 900 + 30);
    EXPECT_EQ(notices().size(), 1u);

    // An item stored after a look is told when due, though that look saw nothing coming so soon.
    CalEvent standup = event("Stand-up", at - 600, 900, 0);
    store->saveEvent(standup);
    run(at - 600 - 30);
    EXPECT_EQ(notices().size(), 1u);
    run(at - 600);
    told = await("notify", 2);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].get("summary").asString(), "Stand-up");
    // A look with nothing due and nothing changed writes nothing; closing keeps where the looks got to.
    run(at - 600 + 30);
    EXPECT_EQ(store->getSetting("cal.dueAt", ""), std::to_string(at - 600));

    // A restart within six hours: what was told is not told again, what came due meanwhile is told once.
    app->endSession();
    app.reset();
    EXPECT_EQ(store->getSetting("cal.dueAt", ""), std::to_string(at - 600 + 30));
    open();
    run(at + 7200 + 60);
    told = await("notify", 3);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2].get("summary").asString(), "Send the report");
    EXPECT_EQ(told[2].get("body").asString(), "Task due now");

    // After more than six hours without a look, what came due meanwhile is not replayed.
    run(at + 20 * 3600);
    EXPECT_EQ(notices().size(), 3u);

    // While locked the notice gives nothing away, and no toast is shown.
    app->lock();
    app->toastText.clear();
    run(at + 21 * 3600);
    told = await("notify", 4);
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[3].get("summary").asString(), "Kivo reminder");
    EXPECT_EQ(told[3].get("body").asString(), "You have an event at " + clock(at + 21 * 3600));
    EXPECT_TRUE(app->toastText.empty());
}

TEST_F(TrayDesktop, WithoutATrayClosingTheWindowEndsTheProgram) {
    startDesktop(false);
    open();
    settle([] { return false; }, 1000, 0);
    EXPECT_FALSE(app->trayAdded);
    const WindowHandle window = app->hwnd;
    WindowMessage close;
    close.code = MsgCode::close;
    deliverMessage(window, close);
    EXPECT_TRUE(settle([&] { return !windowExists(window); }));
}

}  // namespace
}  // namespace kivo
