// Cached headers and bodies: stored address lists, pages, flags, and the retention rule.

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

// Checks cached headers together with their bodies, including which bodies are still to be fetched
// and what pruning removes. Headers are filed by account, folder and UID; a body also carries the
// UIDVALIDITY it was read under, and the folder's saved counters say which value is current. The
// tests save both through the store, set opening times with SQL where days must have passed, and
// then look at what remains. Dates are counted back from the present, because pruneCache and
// bodiesToFetch take their limits in days.
class StoreMessagesTest : public StoreTest {
  protected:
    // Stands in for the fixture's function of the same name within this class. A date left at 0 is
    // enough for tests that order by UID alone.
    static MsgHead head(uint64_t uid, int64_t date = 0) {
        MsgHead h;
        h.uid = uid;
        h.date = date;
        return h;
    }
    // The order of the headers is kept, so that page.front() and page.back() show where a page
    // begins and ends.
    std::vector<uint64_t> uids(const std::vector<MsgHead>& heads) {
        std::vector<uint64_t> out;
        for (const auto& h : heads) out.push_back(h.uid);
        return out;
    }
    // The base class has opened the store by the time this initialiser runs.
    int64_t id = addAccount();
};

TEST_F(StoreMessagesTest, AddressListsKeepTheirOrderAndParts) {
    std::vector<Address> list = {{"", "solo@example.org"}, {"Ann, \"A\"", "ann@example.org"}};
    // An empty name leaves just its separator in front of the address, which keeps the two parts
    // apart when decoding.
    EXPECT_EQ(encodeAddresses({{"", "x@y"}}), "\x1fx@y\x1e");
    auto back = decodeAddresses(encodeAddresses(list));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].name, "Ann, \"A\"");
    EXPECT_EQ(back[1].email, "ann@example.org");
    // The text has no \x1f, so it becomes a name with an empty address; the second \x1e adds no
    // entry.
    auto bare = decodeAddresses("just a name\x1e\x1e");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].name, "just a name");
    EXPECT_EQ(bare[0].email, "");
}

TEST_F(StoreMessagesTest, HeadersReplaceByUidAndPageFromTheTop) {
    MsgHead h = head(5, 1700000000);
    h.subject = "Hello";
    h.from = {{"Ann", "ann@example.org"}};
    h.to = {{"", "bob@example.org"}, {"Cy", "cy@example.org"}};
    h.size = 1234;
    h.seen = h.flagged = h.answered = h.draft = h.attach = true;
    h.preview = "Hi Bob";
    store->saveHeads(id, "INBOX", {h});
    auto got = store->heads(id, "INBOX", -1, 0).at(0);
    EXPECT_EQ(got.subject, "Hello");
    EXPECT_EQ(got.from.at(0).name, "Ann");
    EXPECT_EQ(got.to.at(1).email, "cy@example.org");
    EXPECT_EQ(got.date, 1700000000);
    EXPECT_EQ(got.size, 1234);
    EXPECT_TRUE(got.seen && got.flagged && got.answered && got.draft && got.attach);
    EXPECT_EQ(got.preview, "Hi Bob");
    // The second save carries default values, which must overwrite the flags and subject instead
    // of leaving them.
    store->saveHeads(id, "INBOX", {head(5)});
    got = store->heads(id, "INBOX", -1, 0).at(0);
    EXPECT_FALSE(got.seen || got.flagged || got.answered || got.draft || got.attach);
    EXPECT_EQ(got.subject, "");

    std::vector<MsgHead> many;
    for (uint64_t uid = 1; uid <= 120; ++uid) many.push_back(head(uid));
    store->saveHeads(id, "Big", many);
    // The first page would be 120 to 71, so this second one runs from 70 to 21.
    auto page = uids(store->heads(id, "Big", 50, 50));
    ASSERT_EQ(page.size(), 50u);
    EXPECT_EQ(page.front(), 70u);
    EXPECT_EQ(page.back(), 21u);
    // The starting UID is included, and the order is ascending, unlike that of heads.
    EXPECT_EQ(store->uidsFrom(id, "Big", 118), (std::vector<uint64_t>{118, 119, 120}));
    store->deleteHeads(id, "Big", {119, 7});
    store->deleteHeads(id, "Big", {});
    EXPECT_EQ(store->uidsFrom(id, "Big", 118), (std::vector<uint64_t>{118, 120}));
    EXPECT_EQ(store->heads(id, "Big", -1, 0).size(), 118u);
}

TEST_F(StoreMessagesTest, FlagsAndSeenFolders) {
    store->saveHeads(id, "INBOX", {head(1), head(2)});
    store->saveFolderState(id, "INBOX", FolderState{1, 3, 2, 2, 2});
    store->setFlags(id, "INBOX", 1, false, true, true, false);
    // After this call the list must still hold two headers.
    store->setFlags(id, "INBOX", 99, true, true, true, true);  // not stored: not made
    auto list = store->heads(id, "INBOX", -1, 0);
    EXPECT_TRUE(list[1].flagged && list[1].answered);
    EXPECT_EQ(list.size(), 2u);
    store->markFolderSeen(id, "INBOX");
    for (const auto& h : store->heads(id, "INBOX", -1, 0)) EXPECT_TRUE(h.seen);
    EXPECT_EQ(store->folderState(id, "INBOX").unseen, 0u);
    EXPECT_EQ(store->folderState(id, "INBOX").uidnext, 3u);
}

TEST_F(StoreMessagesTest, BodiesAreKeyedByUidValidityAndKeepTheirBytes) {
    // Three megabytes with a zero byte at position 10: a body handled as a C string would come
    // back ten bytes long.
    std::string raw(3 * 1024 * 1024, 'm');
    raw[10] = '\0';
    store->saveBody(id, "INBOX", 5, 1, raw);
    EXPECT_EQ(store->body(id, "INBOX", 5, 1), raw);
    // The UID matches but the UIDVALIDITY does not, so the stored body must not be returned for
    // it.
    EXPECT_FALSE(store->body(id, "INBOX", 6, 1));
    EXPECT_TRUE(store->hasBody(id, "INBOX", 5, 1));
    EXPECT_FALSE(store->hasBody(id, "INBOX", 6, 1));
    store->saveBody(id, "INBOX", 7, 2, "");
    // A stored empty body is a value, distinct from the missing one above.
    EXPECT_EQ(store->body(id, "INBOX", 7, 2), "");

    store->touchBody(id, "INBOX", 1);
    // The local string hides the fixture's raw(), hence the explicit this.
    EXPECT_GT(this->raw().number("SELECT opened FROM bodies WHERE uid=1"), 0);
    store->saveBody(id, "INBOX", 5, 1, "again");
    // Saving a body again sets its opening time back to 0, so for pruning it counts as never
    // opened.
    EXPECT_EQ(this->raw().number("SELECT opened FROM bodies WHERE uid=1"), 0);
}

TEST_F(StoreMessagesTest, RetentionKeepsRecentAndRecentlyOpenedMail) {
    int64_t t = now();
    // Far beyond the 90 days used below, so a message this old stays only through a recent
    // opening.
    int64_t old = t - 365 * kDay;
    struct Msg {
        uint64_t uid;
        int64_t date;
        int64_t opened;  // -1: no body
        bool headKept, bodyKept;
    } msgs[] = {
        {1, old, t - 3 * kDay, true, true},      // a year old, opened three days ago
        {2, old, 0, false, false},               // a year old, never opened
        {3, old, -1, false, false},              // a year old, no body
        {4, t - 10 * kDay, 0, true, true},       // recent, never opened
        {5, old, t - 100 * kDay, false, false},  // opened long ago
    };
    // Each row tests one reason to keep or drop. UID 1 stays because 3 days is within 90, and UID
    // 5 goes because 100 is not, although both are equally old.
    for (const auto& m : msgs) {
        store->saveHeads(id, "INBOX", {head(m.uid, m.date)});
        if (m.opened >= 0) {
            store->saveBody(id, "INBOX", 1, m.uid, "raw");
            // Written directly, since the cases need opening times that lie days in the past.
            raw().exec("UPDATE bodies SET opened=" + std::to_string(m.opened) +
                       " WHERE uid=" + std::to_string(m.uid));
        }
    }
    // A body without a header has no date to keep it, so the missing opening time decides and it
    // is removed.
    store->saveBody(id, "Gone", 1, 9, "orphan body, never opened");
    store->pruneCache(id, 90);
    for (const auto& m : msgs) {
        // The expected bool converts to 1 or 0, which is the row count for a UID used once.
        EXPECT_EQ(raw().number("SELECT count(*) FROM msgs WHERE uid=" + std::to_string(m.uid)), m.headKept)
            << m.uid;
        EXPECT_EQ(raw().number("SELECT count(*) FROM bodies WHERE uid=" + std::to_string(m.uid)), m.bodyKept)
            << m.uid;
    }
    EXPECT_EQ(raw().number("SELECT count(*) FROM bodies WHERE folder='Gone'"), 0);
}

TEST_F(StoreMessagesTest, BodiesToFetchAreRecentMissingOnesNewestFirst) {
    int64_t t = now();
    store->saveFolderState(id, "INBOX", FolderState{6, 10, 5, 5, 0});
    store->saveHeads(
        id, "INBOX",
        {head(1, t - 1 * kDay), head(2, t - 2 * kDay), head(3, t - 3 * kDay), head(4, t - 40 * kDay)});
    store->saveBody(id, "INBOX", 6, 1, "have it");
    // INBOX is at UIDVALIDITY 6, so a body saved under 5 does not count and UID 2 is still due.
    store->saveBody(id, "INBOX", 5, 2, "under the old UIDVALIDITY");
    store->saveHeads(id, "NoCounters", {head(7, t), head(8, t - kDay)});
    store->saveBody(id, "NoCounters", 0, 7, "counts as UIDVALIDITY 0");
    std::vector<std::string> got;
    for (const auto& r : store->bodiesToFetch(id, 30, 100)) got.push_back(r.folder + std::to_string(r.uid));
    // UID 1 has its body and UID 4 is 40 days old against a limit of 30. The rest are one, two and
    // three days old, in that order across folders.
    EXPECT_EQ(got, (std::vector<std::string>{"NoCounters8", "INBOX2", "INBOX3"}));
    // The last argument caps the number of results; three are due and one is returned.
    EXPECT_EQ(store->bodiesToFetch(id, 30, 1).size(), 1u);
}

TEST_F(StoreMessagesTest, AllAddressesCoverEveryMailbox) {
    int64_t other = addAccount("other@example.org");
    MsgHead h = head(1);
    h.from = {{"Ann", "ann@example.org"}};
    store->saveHeads(id, "INBOX", {h});
    h.to = {{"", "bob@example.org"}};
    store->saveHeads(other, "Sent", {h});
    auto rows = store->allAddresses();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].accountId, other);
    EXPECT_EQ(rows[1].folder, "Sent");
    // The address lists arrive already decoded here, with no call to decodeAddresses.
    EXPECT_EQ(rows[1].to.at(0).email, "bob@example.org");
}

}  // namespace
}  // namespace kivo::test
