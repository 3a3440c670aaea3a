// Moving this PC's mailboxes to a server that has none, and unlinking, against the Kivo server double: the
// request's shape (a password for an IMAP mailbox, an "oauth" object for a Microsoft one), the question
// that names the server, no move over plain http, the id map applied to the mailboxes, events, tasks and
// notes, the rules pushed with a refused one kept and reported, an answer after the link changed applied
// nowhere; unlinking with the server up or down.

#include "sync/server_move.h"
#include "calendar/cal_env.h"
#include "net/ms_signin_config.h"
#include "tests/settings/server/server_link_fixture.h"

namespace kivo {
namespace {

using test::KivoServer;

// Checks a move or an unlink from three sides: what the double received, what the store holds and
// what the window says. A move needs a linked server without mailboxes, a mailbox of this PC and a
// picker that has finished loading; the click then asks its question, sends one request and
// applies the answer's id map to the store. moveHeld stops between request and answer, so a test
// can close the picker or change the link before releasing it. The message box reads `answer` at
// the moment of the click, so it must be set beforehand.
class ServerMove : public test::ServerLinkPagesTest {
protected:
    // This PC linked to a server without mailboxes, the move of its own mailbox `home` sent and held there.
    App& moveHeld(KivoServer& server, int64_t& home) {
        // The move is offered for a server without mailboxes, and the double starts with one.
        server.with([](test::KivoModel& m) { m.mailboxes.clear(); });
        link(server);
        home = addLocal("home@example.test", "imap-secret-pw");
        App& a = open();
        a.openPicker(false);
        // EXPECT rather than ASSERT, because a function that returns a value can't use ASSERT.
        EXPECT_TRUE(settle([&] { return !a.pickerLoading; }));
        // Held before the click; set afterwards, the answer could already be on its way.
        server.hold("migrate_push");
        click(kHotMoveToServer);
        EXPECT_TRUE(server.waitHeld("migrate_push", 10000));
        return a;
    }
};

// A reference is rewritten only when its "pc" is this PC's id, here 77, and its "acct" is in the
// map. Then 5 becomes 12 and "pc" is dropped, which marks it as naming a server mailbox. Mailbox
// ids are counted per PC, so the same 5 with pc 78 is a different mailbox.
TEST(MailRefRewrite, OnlyReferencesMadeOnThisPcToAMovedMailboxChange) {
    const std::map<int64_t, int64_t> ids{{5, 12}};
    struct Case {
        std::string before, after;
        bool changed;
    };
    const Case cases[] = {
        {R"({"acct":5,"folder":"INBOX","pc":77,"uid":7})", R"({"acct":12,"folder":"INBOX","uid":7})", true},
        {R"({"acct":5,"folder":"INBOX","pc":78,"uid":7})", "", false},  // another PC's mailbox 5
        {R"({"acct":5,"folder":"INBOX","uid":7})", "", false},          // already a server mailbox
        {R"({"acct":6,"pc":77})", "", false},                           // not moved
        {"not json", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        std::string ref = c.before;
        // The result tells whether the text changed; on false it must be left exactly as it was,
        // unreadable text included.
        EXPECT_EQ(rewriteMailRef(ids, 77, ref), c.changed) << c.before;
        EXPECT_EQ(ref, c.changed ? c.after : c.before);
    }
    // An entry counts when its key is a number and its value a positive number, plain or as text:
    // "6":"13" gives 6 to 13. The key "x" and the values "no" and -1 are dropped without spoiling
    // the rest.
    Json answer = Json::parse(R"({"map":{"5":12,"6":"13","x":4,"7":"no","8":-1}})");
    EXPECT_EQ(moveIdMap(answer), (std::map<int64_t, int64_t>{{5, 12}, {6, 13}}));
    // An answer without a map moves nothing and is no error.
    EXPECT_TRUE(moveIdMap(Json::object()).empty());
}

// Follows one move from the question to the pushed rules, with an IMAP mailbox and a Microsoft one
// side by side. The store is filled before the window opens.
TEST_F(ServerMove, MailboxesMoveUpAndThisPcTurnsToTheServerForThem) {
    KivoServer server;
    server.with([](test::KivoModel& m) { m.mailboxes.clear(); });
    link(server);
    Account imap = test::offlineMailbox("Home", "home@example.test", "imap-secret-pw");
    // A folder role set by hand, to see that it travels with the mailbox.
    imap.roles["sent"] = "Sent Items";
    imap.signature = "-- Home";
    const int64_t home = store->saveAccount(imap);
    addRule(home, "boss@example.org");
    addRule(home, "team@example.org");
    Json tokens = Json::object();
    tokens.set("access_token", "access-token-xyz");
    tokens.set("refresh_token", "refresh-token-xyz");
    // Starts as a copy of the first mailbox; id 0 makes saveAccount add a new one instead of
    // overwriting it.
    Account ms = imap;
    ms.id = 0;
    ms.label = "Outlook";
    ms.email = ms.username = "me@outlook.example";
    // For a mailbox signed in with OAuth the password field holds this blob of tokens, client and
    // address, so the move has to take it apart rather than send it as a password.
    ms.password = makeOAuthBlob(tokens, "client-id-1", "me@outlook.example", "");
    ms.roles.clear();
    const int64_t outlook = store->saveAccount(ms);
    store->setSetting("ui_theme", "light");
    store->setSetting("cal.defaultAlarm", "30");

    // What refers to the mailboxes: events and notes of this PC, and those of another PC.
    const int64_t pc = calendarPcId(*store);
    // Names the mailbox twice, in acct with pc and again inside the mail text; the move has to
    // change both.
    CalEvent mine;
    mine.title = "Mine";
    mine.acct = home;
    mine.pc = pc;
    mine.mail = R"({"acct":)" + std::to_string(home) + R"(,"folder":"INBOX","pc":)" + std::to_string(pc) +
                R"(,"uid":7})";
    store->saveEvent(mine);
    // Copied after the save, so it carries the first event's sid and uid; both are cleared to make
    // it an event of its own. It keeps the same acct number under another pc, which must not be
    // taken for this PC's mailbox.
    CalEvent theirs = mine;
    theirs.sid.clear();
    theirs.uid.clear();
    theirs.title = "Theirs";
    theirs.pc = pc + 1;
    theirs.mail.clear();
    store->saveEvent(theirs);
    Note note;
    note.title = "From mail";
    note.mail = mine.mail;
    const int64_t noteId = store->saveNote(note);
    // A note whose reference can't be parsed must neither stop the move nor be altered.
    Note odd;
    odd.title = "Odd";
    odd.mail = "not json";
    const int64_t oddId = store->saveNote(odd);

    App& a = open();
    a.openPicker(true);
    ASSERT_TRUE(settle([&] { return !a.pickerLoading; }));
    ASSERT_EQ(a.pickerMovable.size(), 2u);
    EXPECT_TRUE(paints(u"This server has no mailboxes yet."));
    // 44 for each movable mailbox and 300 for the rest: 388 with two.
    EXPECT_EQ(a.sheetRect(a.clientRect()).height, 44 * 2 + 300);

    // Cancel sends nothing.
    answer = BoxAnswer::cancel;
    click(kHotMoveToServer);
    ASSERT_EQ(asked.size(), 1u);
    const std::string server127 = server.url().substr(8);
    EXPECT_NE(asked[0].find("to " + server127 + "?"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("passwords"), std::string::npos);
    EXPECT_FALSE(a.movingToServer);
    EXPECT_TRUE(server.calls("migrate_push").empty());

    // The server refuses the first rule pushed.
    server.fault("rule_save", test::KivoFault::Broken);
    answer = BoxAnswer::ok;
    click(kHotMoveToServer);
    EXPECT_TRUE(a.movingToServer);
    EXPECT_EQ(a.pickerStatus, u"Moving 2 mailboxes to the server\u2026");
    click(kHotMoveToServer);  // a second press while moving does nothing
    ASSERT_TRUE(settle([&] { return !a.movingToServer; }));
    // Two presses, one request: a second would have created the mailboxes twice.
    ASSERT_EQ(server.calls("migrate_push").size(), 1u);
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_EQ(a.toastText, u"2 mailboxes moved to the server \u2014 this PC now uses it for them");

    const Json body = server.log("migrate_push").front().args;
    const Json& sentHome = body.get("accounts").at(0);
    // The id on this PC, as text. The answer's map uses the same keys, which is how each new
    // server id finds its mailbox.
    EXPECT_EQ(sentHome.get("key").asString(), std::to_string(home));
    EXPECT_EQ(sentHome.get("password").asString(), "imap-secret-pw");
    EXPECT_EQ(sentHome.get("imap_sec").asString(), "ssl");
    EXPECT_EQ(sentHome.get("imap_port").asInt(0), 1);
    EXPECT_EQ(sentHome.get("role_overrides").get("sent").asString(), "Sent Items");
    EXPECT_FALSE(sentHome.has("oauth"));
    const Json& sentMs = body.get("accounts").at(1);
    // Left empty so that the token blob doesn't travel as a password; what the server needs is in
    // "oauth".
    EXPECT_EQ(sentMs.get("password").asString(), "");
    EXPECT_EQ(sentMs.get("oauth").get("refresh").asString(), "refresh-token-xyz");
    EXPECT_EQ(sentMs.get("oauth").get("client").asString(), "client-id-1");
    EXPECT_EQ(sentMs.get("oauth").get("email").asString(), "me@outlook.example");
    // The access token stays here: with the refresh token and the client id the server can get its
    // own.
    EXPECT_EQ(sentMs.dump().find("access-token-xyz"), std::string::npos);
    // Compared whole, so a setting added to the request fails here as well. The stored text "30"
    // goes out as the number 30, and the two settings this test doesn't set go out with their
    // defaults.
    EXPECT_EQ(body.get("settings").dump(),
              R"({"calDefaultAlarm":30,"calWeekStart":0,"remoteImages":true,"theme":"light"})");

    // The id map applied: both are server mailboxes without a stored password.
    std::map<int64_t, int64_t> remote;
    // The accounts keep their ids on this PC and only change kind, so the ids from before the move
    // still find them below.
    for (const Account& s : store->accounts()) {
        EXPECT_EQ(s.kind, "server") << s.email;
        EXPECT_TRUE(s.password.empty());
        EXPECT_TRUE(s.active);
        remote[s.id] = s.remoteId;
    }
    EXPECT_EQ(server.with([](test::KivoModel& m) { return m.mailboxes.size(); }), 2u);
    const int64_t homeRemote = remote.at(home);
    EXPECT_GT(homeRemote, 0);
    EXPECT_NE(remote.at(outlook), homeRemote);

    // Events and notes that named the mailbox on this PC name the server's mailbox now.
    const std::string moved = R"({"acct":)" + std::to_string(homeRemote) + R"(,"folder":"INBOX","uid":7})";
    // For a server mailbox acct holds the server's id, not this PC's, and pc is 0.
    const CalEvent mineNow = *store->event(mine.sid);
    EXPECT_EQ(mineNow.pc, 0);
    EXPECT_EQ(mineNow.acct, homeRemote);
    EXPECT_EQ(mineNow.mail, moved);
    const CalEvent theirsNow = *store->event(theirs.sid);
    // Still the old number, since on the other PC it means another mailbox.
    EXPECT_EQ(theirsNow.pc, pc + 1);
    EXPECT_EQ(theirsNow.acct, home);
    EXPECT_EQ(store->note(noteId)->mail, moved);
    EXPECT_EQ(store->note(oddId)->mail, "not json");

    // One rule went up, the refused one stays on this PC and is reported.
    ASSERT_TRUE(settle([&] { return a.workers.running() == 0 && a.toastWarning; }));
    EXPECT_EQ(server.with([](test::KivoModel& m) { return m.rules.size(); }), 1u);
    // A rule the server took is deleted here; the refused one is kept so it isn't lost.
    ASSERT_EQ(store->rules(home).size(), 1u);
    // rfind from position 0 tests the beginning only; the reason in the brackets is left open.
    EXPECT_EQ(a.toastText.rfind(u"The server didn't take 1 rule (", 0), 0u)
        << std::string(a.toastText.begin(), a.toastText.end());

    // Nothing secret reached the activity log.
    expectNotLogged("imap-secret-pw");
    expectNotLogged("refresh-token-xyz");
}

// Closing the picker doesn't cancel a move: the server has the mailbox by then, so the answer must
// still be applied, but without touching the sheet the user has opened since.
TEST_F(ServerMove, AMoveFinishingAfterThePickerClosedIsAppliedAndClosesNoOtherSheet) {
    KivoServer server;
    int64_t home = 0;
    App& a = moveHeld(server, home);
    a.openSettings(2);
    server.release("migrate_push");
    ASSERT_TRUE(settle([&] { return !a.movingToServer; }));
    EXPECT_EQ(a.sheet, kSheetSettings);
    EXPECT_EQ(store->account(home)->kind, "server");
    EXPECT_EQ(a.toastText, u"1 mailbox moved to the server \u2014 this PC now uses it for them");
}

// The answer's ids mean something only on the server that gave them. Applied after an unlink, they
// would turn the mailbox into one with no server behind it and drop its password.
TEST_F(ServerMove, AMoveAnsweredAfterTheLinkChangedChangesNothingHere) {
    for (bool relinked : {false, true}) {
        SCOPED_TRACE(relinked ? "unlinked, then linked elsewhere" : "unlinked");
        KivoServer server, elsewhere;
        // The other server has a mailbox of the id the first one gives the moved mailbox.
        ASSERT_EQ(elsewhere.addMailbox("bob@example.test"), 2);
        int64_t home = 0;
        App& a = moveHeld(server, home);

        a.openSettings(4);
        click(kHotUnlink);
        ASSERT_FALSE(a.linked());
        if (relinked) {
            // Being linked again must not be enough: the id 2 in the late answer would name Bob's
            // mailbox on this server. The move has to compare the link it was sent over with the
            // present one.
            pressLinkTo(elsewhere.url());
            ASSERT_TRUE(settle([&] { return !a.linkBusy && a.sheet == kSheetPicker; }));
        }
        server.release("migrate_push");
        ASSERT_TRUE(settle([&] { return !a.movingToServer; }));
        // The first server did create the mailbox, so what keeps this PC unchanged is its own
        // check and not a refusal.
        EXPECT_EQ(server.with([](test::KivoModel& m) { return m.mailboxes.count(2); }), 1u);

        // This PC's mailbox is as it was, with its password; the user is told.
        const Account now = *store->account(home);
        EXPECT_EQ(now.kind, "local");
        EXPECT_EQ(now.remoteId, 0);
        EXPECT_EQ(now.password, "imap-secret-pw");
        EXPECT_TRUE(now.active);
        EXPECT_TRUE(a.toastWarning);
        EXPECT_EQ(a.toastText.rfind(u"Moving to 127.0.0.1:", 0), 0u);
        EXPECT_NE(a.toastText.find(u"didn't finish"), std::u16string::npos);
        EXPECT_EQ(a.sheet, relinked ? kSheetPicker : kSheetSettings);
        // Lets late workers and their posted steps run first, so that the absence checked next
        // means something.
        ASSERT_TRUE(settleWorkers());
        EXPECT_TRUE(server.log("rule_save").empty());

        // The window goes before the servers of this pass do, and before its mailboxes are deleted
        // under it. The store is shared by both passes, so a mailbox left behind would be moved
        // along in the next one.
        app.reset();
        for (const Account& acc : store->accounts()) store->deleteAccount(acc.id);
    }
}

TEST_F(ServerMove, ARefusedMoveChangesNothingHere) {
    KivoServer server;
    server.with([](test::KivoModel& m) { m.mailboxes.clear(); });
    link(server);
    const int64_t home = addLocal("home@example.test", "imap-secret-pw");
    server.fault("migrate_push", test::KivoFault::Broken);
    App& a = open();
    a.openPicker(false);
    ASSERT_TRUE(settle([&] { return !a.pickerLoading; }));
    click(kHotMoveToServer);
    ASSERT_TRUE(settle([&] { return !a.movingToServer; }));
    // The picker stays open with the reason in it, so the move can be tried again.
    EXPECT_EQ(a.sheet, kSheetPicker);
    EXPECT_FALSE(a.pickerStatus.empty());
    EXPECT_TRUE(paints(a.pickerStatus));
    EXPECT_EQ(store->account(home)->kind, "local");
    EXPECT_EQ(store->account(home)->password, "imap-secret-pw");
}

// A plain-http link itself is allowed, but a move would carry mailbox passwords, so it is stopped
// before the question is even asked.
TEST_F(ServerMove, NoMoveOverPlainHttp) {
    test::KivoServerOptions options;
    options.tls = false;
    KivoServer plain(options);
    plain.with([](test::KivoModel& m) { m.mailboxes.clear(); });
    link(plain);
    addLocal("home@example.test", "imap-secret-pw");
    App& a = open();
    a.openPicker(false);
    ASSERT_TRUE(settle([&] { return !a.pickerLoading; }));
    // Shows that there was a mailbox to move, so the stop below comes from the address and not
    // from an empty list.
    ASSERT_EQ(a.pickerMovable.size(), 1u);
    click(kHotMoveToServer);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(a.movingToServer);
    EXPECT_EQ(a.pickerStatus.rfind(u"Moving sends your mailbox passwords", 0), 0u);
    EXPECT_TRUE(paints(u"Moving sends your mailbox passwords"));
    EXPECT_TRUE(plain.calls("migrate_push").empty());
}

// The PC's side of unlinking must come out the same whether or not the server answers; only what
// the server still knows differs.
TEST_F(ServerMove, UnlinkingRemovesTheServerMailboxesWithTheServerUpOrDown) {
    for (bool down : {false, true}) {
        SCOPED_TRACE(down ? "server down" : "server up");
        KivoServer server;
        link(server);
        const int64_t remoteMailbox = addServerMailbox("alice@example.test", KivoServer::kMailbox);
        const int64_t own = addLocal("own@example.test");
        // Any value but 0, so that the reset below can be seen.
        for (const char* cursor : {"book.since", "notes.since", "cal.since"}) store->setSetting(cursor, "55");
        // Hangs up on all actions for good, so the notice of unlinking gets no answer either.
        if (down) server.fault("*", test::KivoFault::HangUp, KivoServer::kForever);
        App& a = open();
        // Opens a folder of the mailbox about to go, so the window has to find another one to
        // show.
        a.selectFolder(remoteMailbox, "INBOX", false);
        a.openSettings(4);
        const std::string port = std::to_string(server.port());
        EXPECT_TRUE(paints(u"Linked to 127.0.0.1:" + std::u16string(port.begin(), port.end()) +
                           u"/kivo  \u00b7  1 mailbox"));

        answer = BoxAnswer::cancel;
        // The box handler appends to this list, and the first pass has left its questions in it.
        asked.clear();
        click(kHotUnlink);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(
            asked[0].find("?\n\n1 mailbox from the server and its mail are removed from this PC. Nothing "
                          "changes on the server."),
            std::string::npos)
            << asked[0];
        EXPECT_TRUE(a.linked());
        EXPECT_TRUE(store->account(remoteMailbox));

        answer = BoxAnswer::ok;
        click(kHotUnlink);
        // Checked right after the click with no wait: the local part is done at once and doesn't
        // hang on the server.
        EXPECT_FALSE(a.linked());
        EXPECT_FALSE(store->account(remoteMailbox));
        EXPECT_TRUE(store->account(own));
        // The default "x" would come back if the setting were missing, so this asks for a key
        // stored as empty.
        EXPECT_EQ(store->getSetting("link.key", "x"), "");
        EXPECT_EQ(store->getSetting("link.url", ""), server.url());
        for (const char* cursor : {"book.since", "notes.since", "cal.since"})
            EXPECT_EQ(store->getSetting(cursor, ""), "0") << cursor;
        EXPECT_EQ(a.curAccount, own);
        EXPECT_EQ(a.toastText.rfind(u"Unlinked from 127.0.0.1:", 0), 0u);
        EXPECT_TRUE(paints(u"Link to a Kivo server\u2026"));
        // The server is told by a worker, so its log is read only once that has ended.
        ASSERT_TRUE(settle([&] { return a.workers.running() == 0; }));
        EXPECT_EQ(server.log("device_unlink").size(), 1u);
        // The double logs the request in both passes. When up it forgets the key, so knowsKey is
        // false; when it hangs up the key stays known, so the result equals `down`.
        EXPECT_EQ(server.knowsKey(server.log("device_unlink").front().request.header("X-Kivo-Key")), down);

        app.reset();
        for (const Account& acc : store->accounts()) store->deleteAccount(acc.id);
    }
}

// This PC's own copy of a mailbox that was used from the server stays switched off after unlinking: the
// sidebar says so (not "No mailboxes yet.") and switches it on with a click, as Settings does.
TEST_F(ServerMove, AfterUnlinkingTheSidebarOffersTheSwitchedOffMailboxes) {
    // Both mailboxes have the same address, and this PC's is switched off by hand, as taking the
    // server's one through the picker would do.
    KivoServer server;
    link(server);
    addServerMailbox("alice@example.test", KivoServer::kMailbox);
    const int64_t own = addLocal("alice@example.test");
    Account mine = *store->account(own);
    mine.active = false;
    store->saveAccount(mine);
    App& a = open();
    answer = BoxAnswer::ok;
    // The fixture's click passes a made-up region straight to the app, so the Settings page
    // needn't be open.
    click(kHotUnlink);
    ASSERT_FALSE(a.linked());
    // The window's list leaves out switched-off mailboxes, so it is empty although the store still
    // has one.
    ASSERT_TRUE(a.accounts.empty());
    a.closeSheet();

    // This paint also records the regions, so it must come before hotOf looks for the switch.
    const std::u16string sidebar = painted();
    EXPECT_EQ(sidebar.find(u"No mailboxes yet."), std::u16string::npos);
    EXPECT_NE(sidebar.find(u"Your mailbox is switched off."), std::u16string::npos);
    EXPECT_NE(sidebar.find(u"Switch on alice@example.test"), std::u16string::npos);
    HotRect* on = hotOf(kHotLocalCopySwitch, own);
    ASSERT_NE(on, nullptr);
    // A press at a point just inside the region, so finding it under the pointer is tested too,
    // unlike with click().
    a.onMouseDown(on->rect.x + 5, on->rect.y + 5, false);
    EXPECT_TRUE(store->account(own)->active);
    ASSERT_EQ(a.accounts.size(), 1u);
    EXPECT_EQ(a.curAccount, own);
    EXPECT_EQ(painted().find(u"switched off"), std::u16string::npos);
    ASSERT_TRUE(settle([&] { return a.workers.running() == 0; }));
}

}  // namespace
}  // namespace kivo
