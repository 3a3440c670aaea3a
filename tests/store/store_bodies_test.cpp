// The body cache: keys and bytes, the retention rule, what to prefetch.

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

class StoreBodiesTest : public StoreTest {
protected:
    // Runs while the test object is being built, before SetUp, so the base class must have the
    // store open by the end of its constructor.
    int64_t id = addAccount();
};

TEST_F(StoreBodiesTest, BodiesAreKeyedByUidValidityAndKeepTheirBytes) {
    std::string raw(3 * 1024 * 1024, 'm');
    // A zero byte inside the text shows that bodies are stored by length and not cut off as C
    // strings.
    raw[10] = '\0';
    store->saveBody(id, "INBOX", 5, 1, raw);
    EXPECT_EQ(store->body(id, "INBOX", 5, 1), raw);
    EXPECT_FALSE(store->body(id, "INBOX", 6, 1));
    EXPECT_TRUE(store->hasBody(id, "INBOX", 5, 1));
    EXPECT_FALSE(store->hasBody(id, "INBOX", 6, 1));
    store->saveBody(id, "INBOX", 7, 2, "");
    // An empty body is still a stored body: it reads back as empty text, where a missing one gives
    // no value.
    EXPECT_EQ(store->body(id, "INBOX", 7, 2), "");

    store->touchBody(id, "INBOX", 1);
    EXPECT_GT(this->raw().number("SELECT opened FROM bodies WHERE uid=1"), 0);
    // Saving a body again replaces the row and sets its opened time back to 0, so it counts as
    // never opened.
    store->saveBody(id, "INBOX", 5, 1, "again");
    EXPECT_EQ(this->raw().number("SELECT opened FROM bodies WHERE uid=1"), 0);
}

TEST_F(StoreBodiesTest, RetentionKeepsRecentAndRecentlyOpenedMail) {
    int64_t t = now();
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
    for (const auto& m : msgs) {
        store->saveHeads(id, "INBOX", {head(m.uid, m.date)});
        if (m.opened >= 0) {
            store->saveBody(id, "INBOX", 1, m.uid, "raw");
            // The opened time is set by hand, because saving a body leaves it at 0.
            raw().exec("UPDATE bodies SET opened=" + std::to_string(m.opened) +
                       " WHERE uid=" + std::to_string(m.uid));
        }
    }
    store->saveBody(id, "Gone", 1, 9, "orphan body, never opened");
    // A message stays if its date or its last opening lies within 90 days. Message 1 is 365 days
    // old but was opened 3 days ago, so it stays; message 5 was opened 100 days ago and goes. A
    // body without a head, as in "Gone", goes too.
    store->pruneCache(id, 90);
    for (const auto& m : msgs) {
        EXPECT_EQ(raw().number("SELECT count(*) FROM msgs WHERE uid=" + std::to_string(m.uid)), m.headKept)
            << m.uid;
        EXPECT_EQ(raw().number("SELECT count(*) FROM bodies WHERE uid=" + std::to_string(m.uid)), m.bodyKept)
            << m.uid;
    }
    EXPECT_EQ(raw().number("SELECT count(*) FROM bodies WHERE folder='Gone'"), 0);
}

TEST_F(StoreBodiesTest, BodiesToFetchAreRecentMissingOnesNewestFirst) {
    int64_t t = now();
    store->saveFolderState(id, "INBOX", FolderState{6, 10, 5, 5, 0});
    store->saveHeads(
        id, "INBOX",
        {head(1, t - 1 * kDay), head(2, t - 2 * kDay), head(3, t - 3 * kDay), head(4, t - 40 * kDay)});
    store->saveBody(id, "INBOX", 6, 1, "have it");
    store->saveBody(id, "INBOX", 5, 2, "under the old UIDVALIDITY");
    store->saveHeads(id, "NoCounters", {head(7, t), head(8, t - kDay)});
    store->saveBody(id, "NoCounters", 0, 7, "counts as UIDVALIDITY 0");
    std::vector<std::string> got;
    for (const auto& r : store->bodiesToFetch(id, 30, 100)) got.push_back(r.folder + std::to_string(r.uid));
    // INBOX1 has its body under the current UIDVALIDITY 6. INBOX2 has one only under 5, which
    // doesn't count, and INBOX4 is 40 days old, outside the 30. A folder without saved counters is
    // taken as UIDVALIDITY 0, so NoCounters7 is present. The rest are sorted by date across
    // folders, not folder by folder.
    EXPECT_EQ(got, (std::vector<std::string>{"NoCounters8", "INBOX2", "INBOX3"}));
    EXPECT_EQ(store->bodiesToFetch(id, 30, 1).size(), 1u);
}

}  // namespace
}  // namespace kivo::test
