// The address book: saving and deleting with the sync bookkeeping, server changes, rekeying, import.

#include <ctime>
#include <tuple>

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

class StoreContactsTest : public StoreTest {
protected:
    static Contact contact(const std::string& name, const std::string& email, const std::string& other = "") {
        Contact c;
        c.name = name;
        c.email = email;
        c.otherEmails = other;
        return c;
    }
    int64_t dirty(int64_t id) {
        return raw().number("SELECT dirty FROM contacts WHERE id=" + std::to_string(id));
    }
    int64_t rows() { return raw().number("SELECT count(*) FROM contacts"); }
};

TEST_F(StoreContactsTest, LocalChangesStayDirtyUntilTheServerHasThatVersion) {
    int64_t id = store->saveContact(contact("Ann", "ann@example.org"));
    Contact saved = store->contacts().at(0);
    EXPECT_EQ(saved.uid.size(), 24u);
    EXPECT_EQ(saved.uid.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NEAR(static_cast<double>(saved.updated), static_cast<double>(now()), 5);
    EXPECT_EQ(dirty(id), 1);

    auto sent = store->dirtyContacts();  // a push begins
    saved.phone = "123";
    store->saveContact(saved);  // edited while the push is on its way
    EXPECT_EQ(store->contacts().at(0).updated, sent[0].updated + 1);
    store->markContactsSynced(sent);
    EXPECT_EQ(dirty(id), 1);  // the edit is not lost
    store->markContactsSynced(store->dirtyContacts());
    EXPECT_EQ(dirty(id), 0);
    store->markContactsDirty();
    EXPECT_EQ(dirty(id), 1);
}

TEST_F(StoreContactsTest, DeletingLeavesATombstoneOnlyWhileLinked) {
    int64_t unlinked = store->saveContact(contact("Ann", "ann@example.org"));
    store->deleteContact(unlinked);
    EXPECT_EQ(rows(), 0);

    store->setSetting("link.key", "sealed-key");
    int64_t id = store->saveContact(contact("Bob", "bob@example.org"));
    std::string uid = store->contacts().at(0).uid;
    auto live = store->dirtyContacts();  // a push of the live contact begins
    store->deleteContact(id);
    store->markContactsSynced(live);  // the server has the live contact, not the deletion
    EXPECT_TRUE(store->contacts().empty());
    auto dirtyRows = store->dirtyContacts();
    ASSERT_EQ(dirtyRows.size(), 1u);
    EXPECT_TRUE(dirtyRows[0].deleted);
    EXPECT_EQ(dirtyRows[0].uid, uid);
    EXPECT_EQ(dirtyRows[0].name + dirtyRows[0].email, "");
    store->markContactsSynced(dirtyRows);
    EXPECT_EQ(rows(), 0);
}

TEST_F(StoreContactsTest, ServerChangesNeverOverwriteADirtyRow) {
    Contact server = contact("Srv", "srv@example.org");
    server.uid = "u1";
    server.updated = 1000;
    store->applyServerContact(server);  // new
    EXPECT_EQ(store->contacts().at(0).updated, 1000);
    EXPECT_EQ(store->dirtyContacts().size(), 0u);
    server.name = "Server Renamed";
    store->applyServerContact(server);  // clean row: rewritten
    EXPECT_EQ(store->contacts().at(0).name, "Server Renamed");

    Contact local = store->contacts().at(0);
    local.name = "Local Edit";
    store->saveContact(local);
    server.name = "Server Again";
    store->applyServerContact(server);  // dirty row: untouched
    EXPECT_EQ(store->contacts().at(0).name, "Local Edit");
    server.deleted = true;
    store->applyServerContact(server);
    EXPECT_EQ(rows(), 1);

    store->markContactsSynced(store->dirtyContacts());
    store->applyServerContact(server);  // clean row, deleted on the server: gone entirely
    EXPECT_EQ(rows(), 0);
    server.uid = "unknown";
    store->applyServerContact(server);
    EXPECT_EQ(rows(), 0);
}

TEST_F(StoreContactsTest, RekeyTakesTheServersUid) {
    Contact a = contact("Ann", "ann@example.org");
    a.uid = "local-a";
    store->saveContact(a);
    Contact b = contact("Ann", "ann@example.org");
    b.uid = "server-b";
    store->saveContact(b);
    store->rekeyContact("local-a", "server-b");  // the server has it already: the local copy goes
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(store->contacts().at(0).uid, "server-b");
    store->rekeyContact("server-b", "server-b");  // the same uid both ways keeps the contact
    EXPECT_EQ(rows(), 1);
    store->rekeyContact("server-b", "server-c");
    EXPECT_EQ(store->contacts().at(0).uid, "server-c");
}

TEST_F(StoreContactsTest, ImportMergesByAddressThenNameAndCounts) {
    store->saveContact(contact("Ann", "ann@example.org"));
    store->saveContact(contact("Bob Builder", ""));
    Contact annAgain = contact("", "ANN@example.org");
    annAgain.phone = "555";
    Contact annMore = contact("Ann", "ann@example.org", "ann@work.example; ann@EXAMPLE.org");
    Contact bobByName = contact("bob builder", "");
    bobByName.company = "Builders";
    Contact same = contact("Ann", "ann@example.org");
    Contact nobody;
    Contact newOne = contact("Cy", "cy@example.org");
    Contact newAgain = contact("", "cy@example.org", "cy@home.example");
    std::vector<Contact> finished;
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    ImportCounts counts =
        store->importContacts({annAgain, annMore, bobByName, same, nobody, newOne, newAgain}, &finished);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_EQ(counts.added, 2);    // nobody, Cy
    EXPECT_EQ(counts.updated, 4);  // phone, second address, company, Cy's home address
    std::map<std::string, Contact> byName;
    for (const auto& c : store->contacts()) byName[c.name] = c;
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_EQ(byName["Ann"].phone, "555");
    EXPECT_EQ(byName["Ann"].email, "ann@example.org");
    EXPECT_EQ(byName["Ann"].otherEmails, "ann@work.example");
    EXPECT_EQ(byName["Bob Builder"].company, "Builders");
    EXPECT_EQ(byName["Cy"].otherEmails, "cy@home.example");
    EXPECT_EQ(byName[""].uid.size(), 24u);
    EXPECT_EQ(store->dirtyContacts().size(), 4u);
    // The book handed back is the one the store now reads, in its order; the changed rows' time is the
    // import's.
    const std::vector<Contact> stored = store->contacts();
    ASSERT_EQ(finished.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i].name);
        const Contact& f = finished[i];
        EXPECT_EQ(
            std::tie(f.id, f.name, f.email, f.otherEmails, f.phone, f.company, f.notes, f.uid, f.deleted),
            std::tie(stored[i].id, stored[i].name, stored[i].email, stored[i].otherEmails, stored[i].phone,
                     stored[i].company, stored[i].notes, stored[i].uid, stored[i].deleted));
        EXPECT_GE(f.updated, before);
        EXPECT_LE(f.updated, after + 1);
    }
}

// The match is the first contact in name order that holds any of the addresses; a name or an address that
// a merge brought leads later entries of the same import to that contact.
TEST_F(StoreContactsTest, ImportMatchesTheFirstInNameOrderAndWhatAMergeBrought) {
    store->saveContact(contact("Zed", "zed@example.org"));
    store->saveContact(contact("Amy", "amy@example.org"));
    store->saveContact(contact("", "dee@example.org"));
    Contact both = contact("", "zed@example.org", "amy@example.org");
    Contact deeNamed = contact("Dee", "dee@example.org");
    Contact deeByName = contact("DEE", "");
    deeByName.phone = "555";
    Contact deeByNewAddress = contact("", "dee@home.example");
    Contact deeHome = contact("", "dee@example.org", "dee@home.example");
    deeByNewAddress.company = "Home";
    ImportCounts counts = store->importContacts({both, deeNamed, deeByName, deeHome, deeByNewAddress});
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(counts.updated, 5);
    std::map<std::string, Contact> byName;
    for (const auto& c : store->contacts()) byName[c.name] = c;
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName["Amy"].otherEmails, "zed@example.org");
    EXPECT_EQ(byName["Zed"].otherEmails, "");
    EXPECT_EQ(byName["Dee"].phone, "555");
    EXPECT_EQ(byName["Dee"].otherEmails, "dee@home.example");
    EXPECT_EQ(byName["Dee"].company, "Home");
}

// However the file's contacts and the book's come mixed (orders that take several cycles to put right,
// names in other cases, contacts known only by their address), the book handed back is the store's.
TEST_F(StoreContactsTest, TheBookAnImportHandsBackIsInTheStoresOrder) {
    for (const char* name : {"Mia", "bo", "Kim", ""})
        store->saveContact(contact(name, std::string(*name ? name : "nameless") + "@example.org"));
    std::vector<Contact> incoming;
    for (const char* name :
         {"delta", "Alpha", "", "Charlie", "echo", "BETA", "Zulu", "\xC3\x85sa", "golf", "Kim"})
        incoming.push_back(contact(name, std::string(*name ? name : "aa") + "@example.com"));
    std::vector<Contact> finished;
    store->importContacts(incoming, &finished);
    const std::vector<Contact> stored = store->contacts();
    ASSERT_EQ(stored.size(), 14u);
    ASSERT_EQ(finished.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(std::tie(finished[i].id, finished[i].name, finished[i].email, finished[i].uid),
                  std::tie(stored[i].id, stored[i].name, stored[i].email, stored[i].uid))
            << "row " << i;
}

}  // namespace
}  // namespace kivo::test
