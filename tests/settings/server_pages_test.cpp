// The Devices and Server sections of Settings and the server console against the Kivo server double: the
// devices listed with their labels and last use, signing one out (never this PC), the server's check with
// its commands (copyable only over https), the console's rows and cursor, the server down, locking that
// stops the polling, and no secret reaching the log, the console or the disk after linking, signing in
// and moving.

#include "app/pin/pin_lock.h"
#include "platform/keys.h"
#include "settings/console_rows.h"
#include "tests/app/app_fixture.h"
#include "tests/servers/kivo_actions.h"
#include "tests/settings/server_link_fixture.h"
#include "ui/wide_text.h"

namespace kivo {
namespace {

using test::KivoFault;
using test::KivoServer;
using test::TestReply;

constexpr const char* kEdgeUa =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36 Edg/120.0";
constexpr const char* kIphoneUa =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 Version/17.1 Safari/604.1";

class ServerPages : public test::ServerLinkPagesTest {
protected:
    int countOf(int kind) {
        int n = 0;
        for (const HotRect& h : app->hots) n += h.kind == kind;
        return n;
    }
    // The index of the row of `devices` whose member `key` reads `value`.
    int rowOf(const std::string& key, const std::string& value) {
        int i = 0;
        for (const Json& d : app->devices.items()) {
            if (d.get(key).asString("") == value) return i;
            ++i;
        }
        return -1;
    }
    // Where a text was last drawn.
    Rect markOf(const std::u16string& text) {
        std::vector<DrawnMark> marks;
        app->canvas.recordMarks(&marks);
        app->paint();
        app->canvas.recordMarks(nullptr);
        for (const DrawnMark& m : marks)
            if (m.text == text) return m.box;
        ADD_FAILURE() << "not drawn";
        return {};
    }
    // The server's log rows dated after everything this process has logged, so that the console's newest 50
    // hold them.
    void newestOnServer(KivoServer& server) {
        server.with([](test::KivoModel& m) {
            for (Json& row : m.devlog) row.set("ts", static_cast<double>(test::unixNow() + 600));
        });
    }
    unsigned pixel(float x, float y) { return test::rgbOf(app->canvas.pixel(int(x), int(y))); }
    unsigned role(Role r) { return test::rgbOf(app->theme()[r]); }
};

TEST_F(ServerPages, WithoutALinkBothSectionsPointToTheKivoServerSection) {
    App& a = open();
    const std::pair<int, std::u16string> sections[] = {
        {5, u"The list of signed-in browsers and PCs lives on a Kivo server. Link this PC to one first."},
        {6, u"The server check lives on a Kivo server. Link this PC to one first."}};
    for (const auto& [section, text] : sections) {
        a.openSettings(section);
        EXPECT_TRUE(paints(text));
        ASSERT_NE(hotOf(kHotSettingsTab), nullptr);
        EXPECT_EQ(countOf(kHotReloadDevices) + countOf(kHotReloadServerCheck), 0);
        bool toServer = false;
        for (const HotRect& h : a.hots)
            toServer |= h.kind == kHotSettingsTab && h.index == 4 && h.rect.y > 150;
        EXPECT_TRUE(toServer);
        a.loadDevices();
        a.loadServerReport();
        EXPECT_FALSE(a.devicesLoading || a.reportLoading);
    }
}

TEST_F(ServerPages, DevicesAreListedAndAnyButThisPcSignsOut) {
    KivoServer server;
    link(server);
    server.issueKey("Laptop");
    const int64_t edge = server.with(
        [](test::KivoModel& m) { return m.addWebSession(kEdgeUa, "10.0.0.7", test::unixNow() - 7200); });
    server.with([](test::KivoModel& m) { return m.addWebSession(kIphoneUa, "", 0); });
    App& a = open();
    a.openSettings(5);
    EXPECT_TRUE(server.calls("sessions").empty());  // opening the page fetches nothing
    click(kHotSettingsTab, 5);
    EXPECT_TRUE(paints(u"Loading\u2026"));
    ASSERT_TRUE(settle([&] { return !a.devicesLoading; }));
    const std::u16string page = painted();
    for (const std::u16string& text : std::vector<std::u16string>{
             u"test PC  \u00b7  this PC", u"Laptop", u"Edge on Windows", u"Safari on iPhone",
             u"Kivo for Linux  \u00b7  last used just now  \u00b7  127.0.0.1",
             u"Web  \u00b7  last used 2 h ago  \u00b7  10.0.0.7", u"Web  \u00b7  last used never",
             u"Refresh"})
        EXPECT_NE(page.find(text), std::u16string::npos) << toUtf8(text);

    // This PC's row has no button, and signing it out is refused even when asked.
    const int self = rowOf("name", "test PC");
    ASSERT_GE(self, 0);
    EXPECT_EQ(countOf(kHotSignOutDevice), 3);
    for (const HotRect& h : a.hots) EXPECT_FALSE(h.kind == kHotSignOutDevice && h.index == self);
    a.revokeDevice(self);
    EXPECT_FALSE(a.devicesLoading);
    EXPECT_EQ(hotOf(kHotSignOutDevice)->tooltip.empty(), false);

    // A browser signs out: {"id","kind"} goes, the list is fetched again (loading until it comes).
    click(kHotSignOutDevice, rowOf("ua", kEdgeUa));
    EXPECT_TRUE(a.devicesLoading);
    ASSERT_TRUE(settle([&] { return a.toastText == u"Signed out"; }));
    EXPECT_TRUE(a.devicesLoading);
    EXPECT_TRUE(paints(u"Loading\u2026"));
    ASSERT_TRUE(settle([&] { return !a.devicesLoading; }));
    ASSERT_EQ(server.log("session_revoke").size(), 1u);
    EXPECT_EQ(server.log("session_revoke")[0].args.dump(),
              R"({"id":)" + std::to_string(edge) + R"(,"kind":"web"})");
    EXPECT_EQ(server.calls("sessions").size(), 2u);
    EXPECT_EQ(rowOf("ua", kEdgeUa), -1);
    EXPECT_FALSE(a.toastWarning);

    // A refused sign-out says why; the list stays.
    server.fault("session_revoke", KivoFault::Broken);
    click(kHotSignOutDevice, rowOf("name", "Laptop"));
    ASSERT_TRUE(settle([&] { return !a.devicesLoading; }));
    EXPECT_EQ(a.toastText.rfind(u"Couldn't sign it out: ", 0), 0u) << toUtf8(a.toastText);
    EXPECT_EQ(a.devices.size(), 3u);

    // Members missing from an entry take their defaults; a failed fetch shows why and no rows.
    server.script("sessions",
                  TestReply::json(200, R"({"sessions":[{"kind":"pc"},{"kind":"web"},{"id":"x"}]})"));
    click(kHotReloadDevices);
    ASSERT_TRUE(settle([&] { return !a.devicesLoading; }));
    const std::u16string defaults = painted();
    EXPECT_NE(defaults.find(u"\nPC\n"), std::u16string::npos);
    EXPECT_NE(defaults.find(u"Browser"), std::u16string::npos);
    EXPECT_EQ(countOf(kHotSignOutDevice), 3);
    server.fault("sessions", KivoFault::Broken);
    click(kHotReloadDevices);
    ASSERT_TRUE(settle([&] { return !a.devicesLoading; }));
    EXPECT_TRUE(paints(u"Couldn't load the list: "));
    EXPECT_EQ(countOf(kHotSignOutDevice), 0);
}

// "Sign out" acts at once and the next device's row moves up under the pointer: the second press of a
// double click signs out nothing more; a press of its own does.
TEST_F(ServerPages, ADoubleClickOnSignOutSignsOutOneDevice) {
    KivoServer server;
    link(server);
    for (int i = 0; i < 2; ++i)
        server.with([](test::KivoModel& m) { return m.addWebSession(kEdgeUa, "10.0.0.7", 0); });
    App& a = open();
    a.openSettings(5);
    click(kHotSettingsTab, 5);
    ASSERT_TRUE(settle([&] { return !a.devicesLoading; }));
    a.paint();
    ASSERT_EQ(countOf(kHotSignOutDevice), 2);
    const HotRect first = *hotOf(kHotSignOutDevice);
    const float x = first.rect.x + first.rect.width / 2, y = first.rect.y + first.rect.height / 2;
    a.onMouseDown(x, y, false);
    ASSERT_TRUE(settle([&] { return !a.devicesLoading && a.toastText == u"Signed out"; }));
    a.paint();
    ASSERT_EQ(countOf(kHotSignOutDevice), 1);
    const HotRect* under = a.hotAt(x, y);
    ASSERT_NE(under, nullptr);
    ASSERT_EQ(under->kind, kHotSignOutDevice);
    ASSERT_NE(under->key, first.key);

    a.onMouseDown(x, y, true);
    EXPECT_FALSE(a.devicesLoading);
    settle([] { return false; }, 300);
    EXPECT_EQ(server.log("session_revoke").size(), 1u);
    a.onMouseDown(x, y, false);
    ASSERT_TRUE(settle([&] { return !a.devicesLoading; }));
    EXPECT_EQ(server.log("session_revoke").size(), 2u);
}

TEST_F(ServerPages, TheServerCheckShowsItsFindingsAndCopiesItsCommands) {
    KivoServer server;
    link(server);
    App& a = open();
    a.openSettings(6);
    click(kHotSettingsTab, 6);
    EXPECT_TRUE(paints(u"Checking\u2026"));
    ASSERT_TRUE(settle([&] { return !a.reportLoading; }));
    const std::u16string page = painted();
    const std::u16string origin =
        u"From " + a.settingsReadings.linkAddress + u" \u00b7 read them, then run them yourself";
    for (const std::u16string& text : std::vector<std::u16string>{
             u"1 thing to look at", u"Kivo test double", u"PHP", u"API reachable",
             u"kivod is not started at boot", u"Mail is fetched only while someone is signed in.",
             u"systemctl enable kivod\nsystemctl start kivod", origin})
        EXPECT_NE(page.find(text), std::u16string::npos) << toUtf8(text);
    // Each check's dot in its colour; the first check has no commands, so the copy button is the second's.
    const Rect ok = markOf(u"API reachable"), warn = markOf(u"kivod is not started at boot");
    EXPECT_TRUE(test::sameColour(pixel(ok.x - 14, ok.y + 11), role(Role::success)));
    EXPECT_TRUE(test::sameColour(pixel(warn.x - 14, warn.y + 11), role(Role::warning)));
    ASSERT_EQ(countOf(kHotCopyCheckCommands), 1);
    EXPECT_EQ(hotOf(kHotCopyCheckCommands)->index, 1);
    click(kHotCopyCheckCommands, 1);
    EXPECT_EQ(a.toastText, u"Commands copied");

    // Failures come first, whatever the warnings; a failing check is drawn in the danger colour.
    server.with([](test::KivoModel& m) {
        m.setupReport = Json::parse(R"({"fail":2,"warn":1,"facts":[["Disk"]],
            "checks":[{"status":"fail","title":"Cron missing","commands":["crontab -e"]},{"title":"x"}]})");
    });
    click(kHotReloadServerCheck);
    // Closing the page while the check runs keeps its answer for the next opening, without a new fetch.
    a.closeSheet();
    ASSERT_TRUE(settle([&] { return !a.reportLoading; }));
    a.openSettings(-1);
    EXPECT_TRUE(paints(u"2 things need fixing"));
    const Rect fail = markOf(u"Cron missing");
    EXPECT_TRUE(test::sameColour(pixel(fail.x - 14, fail.y + 11), role(Role::danger)));
    EXPECT_EQ(server.calls("setup_report").size(), 2u);

    server.fault("setup_report", KivoFault::Unavailable);
    click(kHotReloadServerCheck);
    ASSERT_TRUE(settle([&] { return !a.reportLoading; }));
    EXPECT_TRUE(paints(u"Couldn't check the server: "));
    EXPECT_FALSE(paints(u"Cron missing"));
}

TEST_F(ServerPages, OverPlainHttpTheCommandsAreShownButNotOfferedForCopying) {
    KivoServer plain(test::KivoServerOptions{.tls = false});
    link(plain);
    App& a = open();
    a.openSettings(6);
    click(kHotSettingsTab, 6);
    ASSERT_TRUE(settle([&] { return !a.reportLoading; }));
    const std::u16string page = painted();
    EXPECT_NE(page.find(u"systemctl enable kivod"), std::u16string::npos);
    EXPECT_NE(page.find(u"not offered for copying over plain http"), std::u16string::npos);
    EXPECT_NE(page.find(u"http://127.0.0.1"), std::u16string::npos);
    EXPECT_EQ(countOf(kHotCopyCheckCommands), 0);
    click(kHotCopyCheckCommands, 1);
    EXPECT_TRUE(a.toastText.empty());
}

TEST_F(ServerPages, TheConsoleKeepsTheNewestServerRowsAndAsksOnlyForNewerOnes) {
    KivoServer server;
    link(server);
    for (int i = 1; i <= 60; ++i) server.addDevlog("info", "kivod", "row " + std::to_string(i));
    newestOnServer(server);
    App& a = open(1200, 500);
    test::sendChars(a.hwnd, u"~");
    ASSERT_TRUE(a.consoleOpen);
    killWindowTimer(a.hwnd, kConsoleTimer);  // the test ticks it itself
    ASSERT_TRUE(settle([&] { return !a.consolePolling; }));
    ASSERT_EQ(a.serverLog.size(), 50u);
    EXPECT_EQ(a.serverLog.front().msg, "row 11");
    EXPECT_EQ(a.serverLogLastId, 60);
    EXPECT_EQ(a.serverPush, 1);
    EXPECT_EQ(server.log("devlog").at(0).args.dump(), R"({"after":0,"n":50})");
    const std::u16string shown = painted();
    EXPECT_NE(shown.find(u"server: kivod running"), std::u16string::npos);
    EXPECT_NE(shown.find(u"server \u00b7 kivod"), std::u16string::npos);
    EXPECT_EQ(a.consoleHeight, 230);
    ASSERT_NE(hotOf(kHotConsolePanel), nullptr);

    // A 60-row answer keeps its newest 50, the cursor at its highest id.
    std::string sixty;
    for (int id = 61; id <= 120; ++id)
        sixty += std::string(sixty.empty() ? "" : ",") + R"({"id":)" + std::to_string(id) + R"(,"ts":)" +
                 std::to_string(100 + id) + R"(,"src":"kivod","level":"ok","msg":"row )" +
                 std::to_string(id) + R"("})";
    server.script("devlog", TestReply::json(200, R"({"push":true,"log":[)" + sixty + "]}"));
    a.onTimer(kConsoleTimer);
    ASSERT_TRUE(settle([&] { return !a.consolePolling && a.serverLogLastId == 120; }));
    ASSERT_EQ(a.serverLog.size(), 50u);
    EXPECT_EQ(a.serverLog.front().msg, "row 71");
    EXPECT_EQ(server.log("devlog").at(1).args.get("after").asInt(), 60);

    // The cursor only rises: a row with a lower id is kept but never lowers it. Missing members default.
    server.script("devlog",
                  TestReply::json(200, R"({"log":[{"id":121,"ts":7,"src":"kivod","msg":"late","ms":null},
        {"id":3,"msg":"old","ms":0}],"push":false})"));
    a.onTimer(kConsoleTimer);
    ASSERT_TRUE(settle([&] { return !a.consolePolling && a.serverPush == 0; }));
    EXPECT_EQ(a.serverLogLastId, 121);
    ASSERT_EQ(a.serverLog.size(), 50u);
    EXPECT_EQ(a.serverLog.back().msg, "old");
    EXPECT_EQ(a.serverLog.back().level, "info");
    EXPECT_EQ(a.serverLog.back().ms, 0);
    EXPECT_EQ(a.serverLog[48].ms, -1);
    server.with([](test::KivoModel& m) { m.daemonRunning = false; });
    a.onTimer(kConsoleTimer);
    ASSERT_TRUE(settle([&] { return !a.consolePolling; }));
    EXPECT_EQ(server.log("devlog").back().args.get("after").asInt(), 121);
    EXPECT_TRUE(paints(u"server: kivod not running"));

    // An older server, then the server down: the status line says so and the rows stay.
    server.script("devlog", TestReply::json(200, "{}"));
    a.onTimer(kConsoleTimer);
    ASSERT_TRUE(settle([&] { return !a.consolePolling; }));
    EXPECT_TRUE(paints(u"this server is too old for the console (update Kivo Web)"));
    server.fault("devlog", KivoFault::Unavailable);
    a.onTimer(kConsoleTimer);
    ASSERT_TRUE(settle([&] { return !a.consolePolling; }));
    EXPECT_TRUE(paints(u"Can't read the server log: "));
    EXPECT_EQ(a.serverLog.size(), 50u);

    // Esc closes it; the rows stay for the next opening.
    test::sendKey(a.hwnd, kKeyEscape);
    EXPECT_FALSE(a.consoleOpen);
    EXPECT_FALSE(paints(u"CONSOLE"));
    EXPECT_EQ(a.serverLog.size(), 50u);
}

TEST_F(ServerPages, LockingClosesTheConsoleAndStopsItsPolling) {
    KivoServer server;
    link(server);
    PinLock(*store).setPin("2468");
    App& a = open();
    a.toggleConsole();
    ASSERT_TRUE(settle([&] { return !a.consolePolling && server.log("devlog").size() == 1; }));
    a.lock();
    EXPECT_FALSE(a.consoleOpen);
    const size_t asked = server.log("devlog").size();
    // Neither a tick of the console's timer nor "~" asks the server while locked.
    a.onTimer(kConsoleTimer);
    test::sendChars(a.hwnd, u"~");
    EXPECT_FALSE(a.consoleOpen);
    a.consolePoll();
    pumpUi(300);
    EXPECT_FALSE(a.consolePolling);
    EXPECT_EQ(server.log("devlog").size(), asked);
}

TEST_F(ServerPages, NoSecretReachesTheLogTheConsoleOrTheDisk) {
    const std::string webPin = "70315926", appPin = "86420731", password = "Tr0ub4dor&3-mailbox";
    KivoServer server(test::KivoServerOptions{.pin = webPin});
    server.with([](test::KivoModel& m) { m.mailboxes.clear(); });
    server.addDevlog("info", "kivod", "started");
    addLocal("home@example.test", password);
    PinLock(*store).setPin(appPin);
    App& a = open();

    // Linking with the web PIN, then moving this PC's mailbox (and its password) up.
    a.openLinkForm();
    a.linkAddressField.setText(toWide(server.url()));
    a.linkPinField.setText(toWide(webPin));
    a.submitLink();
    ASSERT_TRUE(settle([&] { return !a.linkBusy && a.sheet == kSheetPicker && !a.pickerLoading; }));
    ASSERT_TRUE(a.linked());
    const std::string key = a.serverLink->key;
    click(kHotMoveToServer);
    ASSERT_TRUE(settle([&] { return !a.movingToServer; }));
    ASSERT_EQ(server.log("migrate_push").size(), 1u);

    // Signing in again at the PIN screen, then the console with both logs.
    a.lock();
    test::sendChars(a.hwnd, toWide(appPin));
    test::sendKey(a.hwnd, kKeyEnter);
    ASSERT_FALSE(a.locked);
    newestOnServer(server);
    a.toggleConsole();
    ASSERT_TRUE(settle([&] { return !a.consolePolling && !a.serverLog.empty(); }));

    store->setSetting("flush", "1");
    const std::string disk = everyFile(dir.path());
    const std::string console = consoleText(a.consoleRows());
    EXPECT_NE(console.find("started"), std::string::npos);
    for (const std::string& secret : {key, webPin, appPin, password}) {
        EXPECT_EQ(disk.find(secret), std::string::npos) << secret;
        EXPECT_EQ(console.find(secret), std::string::npos) << secret;
        expectNotLogged(secret);
    }
}

}  // namespace
}  // namespace kivo
