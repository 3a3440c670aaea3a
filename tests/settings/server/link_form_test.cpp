// The link form and the server mailbox picker against the Kivo server double: a wrong PIN, the right one
// opening the picker with the key stored sealed (nowhere in clear on disk or in the log), a plain-http
// address warned about before its PIN is sent, redirects that stop the link, a late link kept only when no
// other was made meanwhile (else its key goes back), and the picker adding a server mailbox in place of
// this PC's copy (its signature offered "only if empty", its rules only to a server mailbox without any)
// and removing one after a question.

#include "platform/keys.h"
#include "tests/settings/server/server_link_fixture.h"

namespace kivo {
namespace {

using test::KivoServer;
using test::TestReply;

class LinkForm : public test::ServerLinkPagesTest {
protected:
    void typeAddress(const std::string& address) { app->linkAddressField.setText(toWide(address)); }
    void typePin(const std::string& pin) { app->linkPinField.setText(toWide(pin)); }
    // Presses Link and waits for its answer.
    bool pressLink() {
        app->submitLink();
        return settle([&] { return !app->linkBusy; });
    }
    std::u16string toWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
};

TEST_F(LinkForm, AWrongPinSaysSoAndTheRightOneLinksWithTheKeyNowhereInClear) {
    KivoServer server;
    server.addMailbox("bob@example.test");
    App& a = open();
    a.openLinkForm();
    EXPECT_EQ(a.sheet, kSheetLinkForm);
    EXPECT_EQ(a.focusedField, &a.linkAddressField);

    // Spaces only: the address is asked for first, then the PIN; nothing is sent.
    typeAddress("   ");
    typePin(" ");
    a.submitLink();
    EXPECT_EQ(a.linkStatus, u"Type your server's address, e.g. mail.example.com/kivo");
    typeAddress(server.url());
    a.submitLink();
    EXPECT_EQ(a.linkStatus, u"Type the PIN you use on the web");
    EXPECT_EQ(a.focusedField, &a.linkPinField);
    EXPECT_TRUE(server.calls("state").empty());

    typePin("1111");
    a.submitLink();
    EXPECT_EQ(a.linkStatus, u"Connecting\u2026");
    EXPECT_TRUE(paints(u"Linking\u2026"));
    ASSERT_TRUE(settle([&] { return !a.linkBusy; }));
    EXPECT_EQ(a.linkStatus, u"Wrong PIN \u2014 4 tries left");
    EXPECT_TRUE(a.linkPinField.text.empty());
    EXPECT_EQ(a.focusedField, &a.linkPinField);
    EXPECT_EQ(a.linkAddressField.text, toWide(server.url()));
    EXPECT_FALSE(a.linked());
    EXPECT_EQ(store->getSetting("link.key", ""), "");

    typePin("481516");
    ASSERT_TRUE(pressLink());
    ASSERT_EQ(a.sheet, kSheetPicker);
    ASSERT_TRUE(a.linked());
    EXPECT_EQ(store->getSetting("link.url", ""), server.url());
    ASSERT_EQ(a.pickerRows.size(), 2u);
    EXPECT_TRUE(a.pickerRows[0].ticked && a.pickerRows[1].ticked);
    EXPECT_TRUE(a.pickerFreshLink);
    EXPECT_TRUE(a.linkPinField.text.empty());
    EXPECT_TRUE(paints(u"Mailboxes from 127.0.0.1:"));
    // The device was named after this computer.
    const std::string key = a.serverLink->key;
    EXPECT_FALSE(server.with([&](test::KivoModel& m) { return m.devices.at(key).name; }).empty());

    // The key is sealed: not in the store's files, the sealing key's folder or the activity log.
    store->setSetting("flush", "1");
    const std::string disk = everyFile(dir.path());
    EXPECT_EQ(disk.find(key), std::string::npos);
    expectNotLogged(key);
    expectNotLogged("481516");

    // Cancel in the picker leaves the PC linked and shows the server section.
    click(kHotPickerBack);
    EXPECT_EQ(a.sheet, kSheetSettings);
    EXPECT_EQ(a.settingsSection, 4);
    EXPECT_TRUE(paints(u"Choose mailboxes\u2026"));
    a.reloadServerLink();
    EXPECT_TRUE(a.linked());
}

TEST_F(LinkForm, ALinkFinishingAfterItsFormClosedIsKeptWhenNoLinkWasMadeSince) {
    KivoServer server;
    server.hold("bootstrap");
    App& a = open();
    pressLinkTo(server.url());
    ASSERT_TRUE(server.waitHeld("bootstrap", 10000));
    a.openSettings(2);  // the user went on to something else
    server.release("bootstrap");
    ASSERT_TRUE(settle([&] { return a.linked(); }));
    EXPECT_EQ(a.sheet, kSheetSettings);
    EXPECT_EQ(a.settingsSection, 2);
    EXPECT_EQ(a.toastText.rfind(u"Linked to 127.0.0.1:", 0), 0u);
    EXPECT_EQ(store->getSetting("link.url", ""), server.url());
    ASSERT_TRUE(settleWorkers());
    EXPECT_TRUE(server.log("device_unlink").empty());
}

TEST_F(LinkForm, ALateLinkAfterAnotherWasMadeIsGivenBackAndReplacesNothing) {
    KivoServer late, taken;
    late.hold("bootstrap");
    App& a = open();
    pressLinkTo(late.url());
    ASSERT_TRUE(late.waitHeld("bootstrap", 10000));
    click(kHotLinkBack);  // Cancel

    // Linked to the other server meanwhile, with its mailbox taken.
    pressLinkTo(taken.url());
    ASSERT_TRUE(settle([&] { return !a.linkBusy; }));
    ASSERT_EQ(a.sheet, kSheetPicker);
    click(kHotPickerApply);
    const std::string key = a.serverLink->key;

    late.release("bootstrap");
    ASSERT_TRUE(settleWorkers());
    // The late key went back to its server, which no longer knows this PC.
    ASSERT_EQ(late.log("device_unlink").size(), 1u);
    EXPECT_FALSE(late.knowsKey(late.log("device_unlink")[0].request.header("X-Kivo-Key")));
    EXPECT_TRUE(late.with([](test::KivoModel& m) { return m.devices.empty(); }));
    // The link and the mailbox are still the other server's.
    ASSERT_TRUE(a.linked());
    EXPECT_EQ(a.serverLink->url, taken.url());
    EXPECT_EQ(a.serverLink->key, key);
    const std::optional<ServerLink> stored = loadServerLink(*store);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->url, taken.url());
    EXPECT_EQ(stored->key, key);
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_EQ(a.toastText, u"1 mailbox now comes from the server");
}

TEST_F(LinkForm, APlainHttpAddressIsWarnedAboutBeforeItsPinIsSent) {
    test::KivoServerOptions options;
    options.tls = false;
    KivoServer plain(options);
    App& a = open();
    a.openLinkForm();
    typeAddress(plain.url());
    typePin("481516");
    ASSERT_TRUE(pressLink());
    EXPECT_EQ(
        a.linkStatus,
        u"This address isn't encrypted (http://) \u2014 anyone on the network could read your PIN and mail. "
        u"Press Link again to use it anyway.");
    EXPECT_TRUE(plain.calls("device_link").empty());
    EXPECT_EQ(a.linkPinField.text, u"481516");  // kept for the second press

    // Any change of the address is warned about again.
    typeAddress(plain.url() + "/");
    ASSERT_TRUE(pressLink());
    EXPECT_TRUE(plain.calls("device_link").empty());
    EXPECT_EQ(a.sheet, kSheetLinkForm);

    ASSERT_TRUE(pressLink());  // the very same address a second time
    ASSERT_EQ(a.sheet, kSheetPicker);
    EXPECT_EQ(plain.calls("device_link").size(), 1u);

    // The form shows a plain-http address whole, never as if it were encrypted.
    a.closeSheet();
    a.linkAddressField.setText(u"");
    a.openLinkForm();
    EXPECT_EQ(a.linkAddressField.text, toWide(plain.url()));
    EXPECT_EQ(a.focusedField, &a.linkPinField);
}

TEST_F(LinkForm, RedirectsThatStopTheLinkAreSaidAndNoPinIsSent) {
    KivoServer server;
    const std::string http = "http://127.0.0.1:" + std::to_string(server.port()) + "/kivo";
    const std::string other = "https://localhost:" + std::to_string(server.port()) + "/kivo";
    struct Case {
        const char* name;
        std::function<TestReply(int hop)> probe;
        std::u16string status;
    };
    const Case cases[] = {
        {"more than four", [](int hop) { return TestReply::redirect(302, "/kivo" + std::to_string(hop)); },
         u"Too many redirects"},
        {"to http", [&](int) { return TestReply::redirect(301, http); },
         u"The server tried to switch to an unencrypted address; refusing"},
        {"odd", [](int) { return TestReply::redirect(302, "ftp://127.0.0.1/kivo"); },
         u"The server sent an odd redirect; type the full address instead"},
        {"another https address", [&](int) { return TestReply::redirect(302, other); },
         u"That address redirects to localhost \u2014 if that's right, type it instead"},
    };
    App& a = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int hops = 0;
        server.setOverride([&](const test::TestRequest& r) -> std::optional<TestReply> {
            if (r.query("a") == "state") return c.probe(++hops);
            return std::nullopt;
        });
        a.openLinkForm();
        typeAddress(server.url());
        typePin("481516");
        ASSERT_TRUE(pressLink());
        EXPECT_EQ(a.linkStatus, c.status);
        EXPECT_TRUE(server.calls("device_link").empty());
        EXPECT_FALSE(a.linked());
    }
    server.setOverride({});
}

TEST_F(LinkForm, ThePickerAddsServerMailboxesInPlaceOfThisPcsCopies) {
    KivoServer server;
    server.addMailbox("bob@example.test");
    server.with([](test::KivoModel& m) {
        // Bob's mailbox on the server has a rule of its own already.
        Json rule = Json::object();
        rule.set("id", m.nextRule++);
        rule.set("account_id", 2);
        rule.set("field", "subject");
        rule.set("value", "web");
        m.rules.push_back(rule);
    });
    link(server);
    Account alice = test::offlineMailbox("Alice here", "Alice@Example.TEST");
    alice.signature = "-- Alice";
    const int64_t aliceId = store->saveAccount(alice);
    addRule(aliceId, "boss@example.org");
    addRule(aliceId, "team@example.org");
    const int64_t bobId = addLocal("bob@example.test");
    addRule(bobId, "friend@example.org");

    App& a = open();
    a.openPicker(false);
    EXPECT_TRUE(a.pickerLoading);
    ASSERT_TRUE(settle([&] { return !a.pickerLoading; }));
    ASSERT_EQ(a.pickerRows.size(), 2u);
    EXPECT_EQ(a.pickerRows[0].localId, aliceId);
    EXPECT_EQ(a.pickerRows[1].localId, bobId);
    EXPECT_TRUE(paints(u"alice@example.test  \u00b7  replaces this PC's copy"));
    EXPECT_EQ(a.sheetRect(a.clientRect()).height, 58 * 2 + 236);

    click(kHotPickerApply);
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_EQ(a.toastText, u"2 mailboxes now come from the server");
    EXPECT_FALSE(store->account(aliceId)->active);
    EXPECT_FALSE(store->account(bobId)->active);
    ASSERT_TRUE(settle([&] { return a.workers.running() == 0; }));
    int64_t aliceServer = 0;
    for (const Account& s : store->accounts())
        if (s.kind == "server" && s.remoteId == 1) aliceServer = s.id;
    ASSERT_NE(aliceServer, 0);

    // Alice's signature was offered only for an empty one; her rules went up, Bob's did not (his server
    // mailbox has a rule); this PC's rules stay.
    ASSERT_EQ(server.log("account_signature").size(), 1u);
    const Json offered = server.log("account_signature").front().args;
    EXPECT_EQ(offered.get("signature").asString(), "-- Alice");
    EXPECT_TRUE(offered.get("onlyIfEmpty").asBool(false));
    EXPECT_EQ(store->account(aliceServer)->signature, "-- Alice");
    const auto serverRules = [&](int64_t mailbox) {
        return server.with([&](test::KivoModel& m) {
            size_t n = 0;
            for (const Json& r : m.rules) n += r.get("account_id").asInt(0) == mailbox;
            return n;
        });
    };
    EXPECT_EQ(serverRules(1), 2u);
    EXPECT_EQ(serverRules(2), 1u);
    EXPECT_EQ(store->rules(aliceId).size(), 2u);

    // Unticking asks first; Cancel keeps everything, OK removes that server mailbox from this PC.
    a.openPicker(false);
    ASSERT_TRUE(settle([&] { return !a.pickerLoading; }));
    ASSERT_TRUE(a.pickerRows[0].ticked && a.pickerRows[1].ticked);
    EXPECT_TRUE(paints(u"alice@example.test  \u00b7  this PC's copy stays off"));
    click(kHotPickerRow, 1);
    EXPECT_TRUE(paints(u"bob@example.test  \u00b7  will be removed from this PC"));
    answer = BoxAnswer::cancel;
    click(kHotPickerApply);
    EXPECT_EQ(a.sheet, kSheetPicker);
    EXPECT_NE(asked.back().find("bob@example.test"), std::string::npos);
    answer = BoxAnswer::ok;
    click(kHotPickerApply);
    EXPECT_EQ(a.sheet, kSheetNone);
    EXPECT_EQ(a.toastText, u"Saved  \u00b7  1 removed from this PC");
    size_t serverMailboxes = 0;
    for (const Account& s : store->accounts()) serverMailboxes += s.kind == "server";
    EXPECT_EQ(serverMailboxes, 1u);

    // Ticked again: one mailbox, said as one.
    a.openPicker(false);
    ASSERT_TRUE(settle([&] { return !a.pickerLoading; }));
    ASSERT_FALSE(a.pickerRows[1].ticked);
    click(kHotPickerRow, 1);
    click(kHotPickerApply);
    EXPECT_EQ(a.toastText, u"1 mailbox now comes from the server");
}

}  // namespace
}  // namespace kivo
