// The contacts and notes synchronisation of the main window against the Kivo server double (run under
// Xvfb: the address book is a real window): a first pass at once, a kick after a contact is saved, the
// server's changes shown in an open address book, a lock that does not wait for a call the server holds,
// and the server's refusal of this PC's key shown in Settings.

#include "tests/settings/server/server_link_fixture.h"
#include "windows/book/book_window.h"

namespace kivo {
namespace {

using test::KivoServer;

class ContactsSyncWindow : public test::ServerLinkPagesTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(initUi()) << "needs an X server"; }
};

TEST_F(ContactsSyncWindow, ContactsAndNotesFollowTheServerInTheWindow) {
    KivoServer server;
    link(server);
    App& a = open();
    // The first pass comes at once.
    ASSERT_TRUE(settle([&] { return server.log("notes_sync").size() >= 1; }));

    // A contact saved on this PC goes up at once.
    Contact c;
    c.name = "Ann";
    c.email = "ann@example.org";
    store->saveContact(c);
    a.contactsChanged();
    ASSERT_TRUE(settle([&] {
        for (const test::KivoRecord& r : server.log("book_sync"))
            if (r.args.get("changes").size() == 1) return true;
        return false;
    }));

    // A contact changed on the server shows in the open address book.
    a.openBook("", "");
    BookWindow* book = nullptr;
    for (ChildWindow& child : a.windows)
        if (child.kind == ChildKind::book) book = dynamic_cast<BookWindow*>(child.window.get());
    ASSERT_NE(book, nullptr);
    Json web = Json::object();
    web.set("uid", "web-1");
    web.set("name", "Webster");
    web.set("email", "web@example.org");
    web.set("updated", static_cast<int64_t>(time(nullptr)));
    server.with([&](test::KivoModel& m) { m.putContact(web); });
    a.kickBookSync();
    ASSERT_TRUE(settle([&] {
        for (const Contact& k : book->contacts)
            if (k.name == "Webster") return true;
        return false;
    }));

    // Locking does not wait for a call the server holds.
    server.hold("book_sync");
    a.kickBookSync();
    ASSERT_TRUE(server.waitHeld("book_sync", 10000));
    a.lock();
    EXPECT_TRUE(a.locked);
    EXPECT_TRUE(server.waitHeld("book_sync", 0));  // still held: the lock did not wait for its answer
    server.release("book_sync");

    // The server no longer knows this PC: the Settings page says so.
    a.afterUnlock();
    a.closeSheet();
    server.revokeAll();
    a.kickBookSync();
    ASSERT_TRUE(settle([&] { return a.serverUnlinked; }));
    EXPECT_TRUE(a.toastWarning);
    a.openSettings(4);
    EXPECT_TRUE(paints(u"The server unlinked this PC"));
}

}  // namespace
}  // namespace kivo
