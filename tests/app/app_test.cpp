// The main window's life: opening locked or unlocked, locking, the child windows it owns, quitting,
// closing, late results, and the layout it keeps.

#include "app/app.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/message_box.h"
#include "tests/app/app_fixture.h"

namespace kivo {
namespace {

// A child window as the message and compose windows behave: it reports its end to its owner.
class ChildSurface : public Surface {
public:
    using Surface::Surface;
    void paint() override {}
    // This call is how the main window learns that a child has ended; the object itself must
    // outlive the call, since it is still running one of its own methods.
    void onDestroy() override { owner->windowClosed(this); }
};

class AppLife : public test::AppTest {
protected:
    // The handler set by answerBoxes captures this fixture, so it has to be gone before the
    // fixture is, or a later message box would call into a destroyed object.
    ~AppLife() override { setMessageBoxHandler({}); }

    // A headless child window of the main window.
    ChildSurface* child(ChildKind kind, std::function<bool()> isDirty = {},
                        std::function<void(std::function<void()>)> saveDraft = {}) {
        ChildWindow c;
        c.window = std::make_unique<ChildSurface>(*app);
        c.kind = kind;
        c.isDirty = std::move(isDirty);
        c.saveDraft = std::move(saveDraft);
        // Ownership moves to the main window here. The returned pointer is only borrowed, and it
        // dangles once the main window has dropped the child.
        auto* s = static_cast<ChildSurface*>(app->adoptWindow(std::move(c)));
        EXPECT_NE(createHeadlessWindow(s, 400, 300, 96), 0u);
        showWindow(s->hwnd);
        return s;
    }

    std::vector<std::string> asked;
    // Calling this again replaces the answer but keeps what asked has gathered, so a test that
    // changes its answer midway has to count the earlier boxes too.
    void answerBoxes(BoxAnswer answer) {
        setMessageBoxHandler([this, answer](const MessageBoxRequest& r) {
            asked.push_back(r.text);
            return answer;
        });
    }
};

TEST_F(AppLife, ARememberedPinOpensUnlockedOnceTheLoopRuns) {
    PinLock(store()).setPin("2468");
    App& a = start();
    EXPECT_TRUE(a.locked);  // nothing unlocks inside creation
    settle();
    EXPECT_FALSE(a.locked);
    EXPECT_EQ(pendingTimer(a.hwnd, kReminderTimer), 30000);
}

TEST_F(AppLife, TheNextReminderLookIsTimedForTheNextReminder) {
    PinLock(store()).setPin("2468");
    App& a = start();
    settle();
    ASSERT_FALSE(a.locked);
    // Passes the time in, so a test can step through minutes without waiting. The result is the
    // delay in milliseconds until the next look.
    auto lookAt = [&](int64_t now) {
        a.checkRemindersAt(now);
        a.armReminderTimer(now);
        return pendingTimer(a.hwnd, kReminderTimer);
    };
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_EQ(lookAt(now), 300000);  // nothing coming: five minutes at most

    CalEvent call;
    call.title = "Call";
    // The alarm is 60 minutes ahead of the start, so it falls at now + 3800 - 3600 = now + 200.
    // One second later 199 seconds are left, hence the 199000 below.
    call.start = now + 3600 + 200;
    call.end = call.start + 1800;
    call.tz = "UTC";
    call.alarms = {60};
    store().saveEvent(call);
    a.calendarChanged();
    // A changed calendar doesn't compute the delay on the spot: it sets a one second timer, and
    // the look that follows finds the proper time.
    EXPECT_EQ(pendingTimer(a.hwnd, kReminderTimer), 1000);
    EXPECT_EQ(lookAt(now + 1), 199000);  // its reminder, 200 seconds after the first look

    // The shown calendar is read again every 30 seconds, from its opening on.
    a.showCalendarAt(0, -1);
    EXPECT_EQ(pendingTimer(a.hwnd, kReminderTimer), 1000);
    EXPECT_EQ(lookAt(now + 2), 30000);
    // The nearer of the two deadlines wins. At now + 2 the reminder is 198 seconds off, so the 30
    // second reread comes first; at now + 190 only 10 seconds remain, so the reminder does.
    EXPECT_EQ(lookAt(now + 190), 10000);
}

TEST_F(AppLife, AForgottenPinIsAskedAndALockedOutOneSaysHowOut) {
    PinLock(store()).setPin("2468");
    PinLock(store()).forget();
    App& a = start();
    settle();
    EXPECT_TRUE(a.locked);
    EXPECT_FALSE(a.choosingPin);
    EXPECT_TRUE(a.pinMessage.empty());

    store().setSetting("pin_failures", "5");
    store().setSetting("pin_last_use", std::to_string(std::time(nullptr)));  // remembered, but locked out
    // Starting again destroys the previous App first, so the reference a is dead from here on.
    App& b = start();
    settle();
    EXPECT_TRUE(b.locked);
    EXPECT_EQ(b.pinMessage, u"Locked after 5 wrong PINs. Run  kivo --reset-pin  to reset.");

    PinLock(store()).clear();
    EXPECT_TRUE(start().choosingPin);
}

TEST_F(AppLife, LockingForgetsThePinAndPutsChildWindowsAway) {
    PinLock(store()).setPin("2468");
    App& a = start();
    settle();
    ASSERT_FALSE(a.locked);
    ChildSurface* reader = child(ChildKind::message);
    ChildSurface* compose = child(ChildKind::compose);
    // Copied now because the reader object is deleted when the loop runs after the lock, and its
    // hwnd could not be read then.
    WindowHandle readerWindow = reader->hwnd;
    a.sheet = kSheetSettings;
    int generation = a.sheetGen;
    // The window's shortcuts are off while a sheet is open.
    key('L', true);
    EXPECT_FALSE(a.locked);

    a.lock();
    EXPECT_TRUE(a.locked);
    EXPECT_FALSE(a.choosingPin);
    EXPECT_EQ(store().getSetting("pin_last_use", ""), "0");
    EXPECT_EQ(a.sheet, 0);
    // The new generation is what makes results still on their way to the closed sheet be dropped.
    EXPECT_EQ(a.sheetGen, generation + 1);
    EXPECT_FALSE(isWindowVisible(compose->hwnd));
    // Closed children are removed by work posted to the loop, so the list is checked only after
    // that has run.
    settle();
    // The message window closed and is gone; the compose window waits, hidden.
    EXPECT_FALSE(windowExists(readerWindow));
    ASSERT_EQ(a.windows.size(), 1u);
    EXPECT_EQ(a.windows[0].window.get(), compose);

    // Keys do nothing on the PIN screen, not even Ctrl+L.
    key('L', true);
    EXPECT_TRUE(a.locked);
    a.afterUnlock();
    EXPECT_TRUE(isWindowVisible(compose->hwnd));
    // Without a sheet, Ctrl+L locks.
    a.closeSheet();
    key('L', true);
    EXPECT_TRUE(a.locked);
    // A restart after locking asks again.
    EXPECT_TRUE(start().locked);
    settle();
    EXPECT_TRUE(app->locked);
}

TEST_F(AppLife, TheCalendarSyncRunsWhileUnlockedAndOnlyItsContextMails) {
    App& a = start();
    const CalEnv quiet = a.calEnv(false), mailing = a.calEnv(true);
    EXPECT_TRUE(quiet.noMail);
    EXPECT_FALSE(quiet.mailer);
    EXPECT_FALSE(mailing.noMail);
    EXPECT_TRUE(mailing.mailer);
    EXPECT_EQ(quiet.pcId, calendarPcId(store()));
    EXPECT_EQ(quiet.store, &store());
    a.stopCalSync();  // never started: returns at once
    EXPECT_FALSE(a.calSync);

    a.afterUnlock();
    ASSERT_TRUE(a.calSync);
    EXPECT_TRUE(a.calSync->running());
    a.kickCalSync();
    a.lock();
    EXPECT_FALSE(a.calSync->running());
    // Locking leaves the calSync object in place but stopped, so this kick reaches a thread that
    // isn't running.
    a.kickCalSync();  // harmless while locked
    a.afterUnlock();
    EXPECT_TRUE(a.calSync->running());
    settle();
}

TEST_F(AppLife, ActivityCountsOnlyWhileUnlocked) {
    PinLock(store()).setPin("2468");
    store().setSetting("pin_last_use", "0");
    App& a = start();
    settle();
    ASSERT_TRUE(a.locked);
    key('7');
    WindowMessage activate;
    activate.code = MsgCode::activate;
    send(activate);
    EXPECT_EQ(store().getSetting("pin_last_use", ""), "0");
    a.afterUnlock();
    key('7');
    EXPECT_NE(store().getSetting("pin_last_use", ""), "0");
    // Coming to the front counts too.
    a.lock();
    a.afterUnlock();
    // Unlocking or the earlier key may have stored a time already. Back at "0", any other value
    // can only come from the activation.
    store().setSetting("pin_last_use", "0");
    send(activate);
    EXPECT_NE(store().getSetting("pin_last_use", ""), "0");
}

TEST_F(AppLife, QuittingWaitsForTheDraftsTheUserWantsSaved) {
    PinLock(store()).setPin("2468");
    start();
    settle();
    std::vector<std::function<void()>> saving;
    // Keeps each completion callback instead of calling it, so the test decides when a draft
    // counts as saved and can look at the window in between.
    auto saveDraft = [&](std::function<void()> done) { saving.push_back(std::move(done)); };
    child(
        ChildKind::compose, [] { return true; }, saveDraft);
    child(
        ChildKind::compose, [] { return true; }, saveDraft);
    // This compose window has nothing unsaved, so it is neither counted in the question nor asked
    // to save: three compose windows give "2 messages" and two pending saves.
    child(
        ChildKind::compose, [] { return false; }, saveDraft);
    child(ChildKind::message);

    answerBoxes(BoxAnswer::cancel);
    app->quit();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "2 messages are still being written.\n\nSave as draft before quitting?");
    EXPECT_TRUE(windowExists(app->hwnd));
    EXPECT_FALSE(app->quitting);

    answerBoxes(BoxAnswer::yes);
    app->quit();
    ASSERT_EQ(saving.size(), 2u);
    // The handle is needed after the last save has destroyed the window. The App object outlives
    // its window, which is why quitting can still be read from it.
    WindowHandle main = app->hwnd;
    saving[0]();
    EXPECT_TRUE(windowExists(main));
    saving[1]();
    EXPECT_FALSE(windowExists(main));
    EXPECT_TRUE(app->quitting);
    // Its last act stored the placement and the layout.
    EXPECT_EQ(store().getSetting("ui_window", "").size(), 88u);
    // Only the sidebar's width is written, as no folder has a list width of its own yet.
    EXPECT_EQ(store().getSetting("ui_widths", ""), "264");
}

TEST_F(AppLife, ClosingQuitsUnlessATrayIconCanBringTheWindowBack) {
    answerBoxes(BoxAnswer::no);
    App& a = start();
    // Set by hand, as if the icon had been added. With optTray still at its default of on, closing
    // then merely hides the window.
    a.trayAdded = true;
    WindowMessage close;
    close.code = MsgCode::close;
    showWindow(a.hwnd);
    send(close);
    EXPECT_TRUE(windowExists(a.hwnd));
    EXPECT_FALSE(isWindowVisible(a.hwnd));

    // The icon still counts as added, but with the option off the same close message now goes
    // through quitting and its question.
    a.optTray = false;
    child(ChildKind::compose, [] { return true; });
    send(close);
    EXPECT_EQ(asked.size(), 1u);  // one message being written: answered No
    EXPECT_EQ(asked[0], "1 message is still being written.\n\nSave as draft before quitting?");
    EXPECT_FALSE(windowExists(a.hwnd));
}

TEST_F(AppLife, TheSessionEndingQuitsWithoutAsking) {
    // Cancel would keep the window open, so its destruction below shows, along with the empty
    // list, that no question held up the end of the session.
    answerBoxes(BoxAnswer::cancel);
    App& a = start();
    child(ChildKind::compose, [] { return true; });
    a.endSession();
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(windowExists(a.hwnd));
}

TEST_F(AppLife, AClosedChildWindowIsDeletedAfterItsOwnHandling) {
    App& a = start();
    ChildSurface* c = child(ChildKind::book);
    WindowHandle w = c->hwnd;
    destroyNativeWindow(w);
    EXPECT_EQ(a.windows.size(), 1u);  // still there while its destruction is handled
    settle();
    EXPECT_TRUE(a.windows.empty());
}

TEST_F(AppLife, LateResultsOfAClosedFormDoNothing) {
    App& a = start();
    int ran = 0;
    a.postForForm(a.sheetGen, [&] { ++ran; });
    settle();
    EXPECT_EQ(ran, 1);
    // Posted under the generation that is current now, but the sheet closes before the loop gets
    // to it. The generations then differ and the callback is skipped, leaving ran at 1.
    a.postForForm(a.sheetGen, [&] { ++ran; });
    a.closeSheet();
    settle();
    EXPECT_EQ(ran, 1);
}

TEST_F(AppLife, AClickOnTheToastEmptiesIt) {
    App& a = start();
    a.afterUnlock();
    a.toast(u"Moved 1 message to Archive", false);
    paint();
    // Points into the hots of the last paint, so it is used only before the press is sent, as
    // handling that may rebuild them.
    HotRect* toast = nullptr;
    for (HotRect& h : a.hots)
        if (h.kind == kHotToast) toast = &h;
    ASSERT_NE(toast, nullptr);
    WindowMessage press;
    press.code = MsgCode::leftDown;
    press.x = int(toast->rect.x + 5);
    press.y = int(toast->rect.y + 5);
    send(press);
    EXPECT_TRUE(a.toastText.empty());
}

TEST_F(AppLife, TheLayoutSurvivesARestart) {
    // The first item is the sidebar's width; the others are account|folder=width. A semicolon
    // inside a folder name is written as %3B, since a bare one would end the item: "a;b" becomes
    // a%3Bb.
    store().setSetting("ui_widths", "300;3|INBOX=420;3|a%3Bb=350");
    store().setSetting("ui_pane", "3|Archive=0;");
    store().setSetting("opt_notify", "0");
    App& a = start();
    EXPECT_EQ(a.sidebarWidth, 300);
    EXPECT_EQ(a.listWidths[folderKey(3, "a;b")], 350);
    EXPECT_FALSE(a.paneByFolder[folderKey(3, "Archive")]);
    EXPECT_TRUE(a.optTray);
    EXPECT_FALSE(a.optNotify);
    EXPECT_TRUE(a.optRemote);

    a.curAccount = 3;
    a.curFolder = "Drafts;old";
    a.listWidth = 377;
    // No pane entry exists for this folder, and without one the pane is on.
    EXPECT_TRUE(a.paneOn());
    a.togglePane();
    EXPECT_FALSE(a.paneOn());
    a.togglePane();
    // Switching off and on again leaves an explicit =1 rather than removing the entry. In both
    // strings the folders stand in byte order, so Drafts comes before INBOX and the lower-case
    // a%3Bb last, whatever order they were added in.
    EXPECT_EQ(store().getSetting("ui_pane", ""), "3|Archive=0;3|Drafts%3Bold=1;");
    EXPECT_EQ(store().getSetting("ui_widths", ""), "300;3|Drafts%3Bold=377;3|INBOX=420;3|a%3Bb=350");
    EXPECT_EQ(start().listWidths[folderKey(3, "Drafts;old")], 377);
}

}  // namespace
}  // namespace kivo
