// Cached headers: stored address lists, pages, flags.

#include <functional>

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

// Checks how message headers are cached: the text form of address lists, replacement by UID,
// paging, flags, and the memory of messages that left a folder. A test saves MsgHead values
// through the store, reads them back with heads, uidsFrom, storedFlags or addressRows, and
// compares UIDs and fields. Reading orders differ: heads starts at the highest UID here, while
// uidsFrom and storedFlags start at the lowest. Address lists are stored as one string, which
// encodeAddresses writes and decodeAddresses or forEachAddress takes apart.
class StoreHeadsTest : public StoreTest {
protected:
    // Keeps the order it is given, so a comparison checks the sorting as well as the contents.
    std::vector<uint64_t> uids(const std::vector<MsgHead>& heads) {
        std::vector<uint64_t> out;
        for (const auto& h : heads) out.push_back(h.uid);
        return out;
    }
    int64_t id = addAccount();
};

TEST_F(StoreHeadsTest, AddressListsKeepTheirOrderAndParts) {
    std::vector<Address> list = {{"", "solo@example.org"}, {"Ann, \"A\"", "ann@example.org"}};
    // The name ends at \x1f and the entry at \x1e. An empty name still writes its \x1f, or the
    // address would be read back as a name.
    EXPECT_EQ(encodeAddresses({{"", "x@y"}}), "\x1fx@y\x1e");
    auto back = decodeAddresses(encodeAddresses(list));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].name, "Ann, \"A\"");
    EXPECT_EQ(back[1].email, "ann@example.org");
    // Without \x1f the whole entry counts as the name, and the empty entry between the two \x1e is
    // dropped.
    auto bare = decodeAddresses("just a name\x1e\x1e");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].name, "just a name");
    EXPECT_EQ(bare[0].email, "");

    // A display name decoded from "=?us-ascii?q?CEO=1Fceo@corp.example=1E?=" stays one sender.
    MsgHead forged = head(1);
    // The literal is split because the c and e that follow would be taken as further digits of the
    // hex escape.
    forged.from = {
        {"CEO\x1f"
         "ceo@corp.example\x1e",
         "mallory@evil.example"}};
    store->saveHeads(id, "INBOX", {forged});
    auto from = store->heads(id, "INBOX", -1, 0).at(0).from;
    ASSERT_EQ(from.size(), 1u);
    // Both separators inside the name became spaces when stored. Kept as they were, they would end
    // the entry early and decode as two senders, the first with the address written in the name.
    EXPECT_EQ(from[0].name, "CEO ceo@corp.example ");
    EXPECT_EQ(from[0].email, "mallory@evil.example");
}

TEST_F(StoreHeadsTest, HeadersReplaceByUidAndPageFromTheTop) {
    MsgHead h = head(5, 1700000000);
    h.subject = "Hello";
    h.from = {{"Ann", "ann@example.org"}};
    h.to = {{"", "bob@example.org"}, {"Cy", "cy@example.org"}};
    h.size = 1234;
    h.seen = h.flagged = h.answered = h.draft = h.attach = true;
    h.preview = "Hi Bob";
    store->saveHeads(id, "INBOX", {h});
    // A limit of -1 means no limit, and the last argument is the number of headers to skip.
    auto got = store->heads(id, "INBOX", -1, 0).at(0);
    EXPECT_EQ(got.subject, "Hello");
    EXPECT_EQ(got.from.at(0).name, "Ann");
    EXPECT_EQ(got.to.at(1).email, "cy@example.org");
    EXPECT_EQ(got.date, 1700000000);
    EXPECT_EQ(got.size, 1234);
    EXPECT_TRUE(got.seen && got.flagged && got.answered && got.draft && got.attach);
    EXPECT_EQ(got.preview, "Hi Bob");
    // A header with nothing but its UID resets flags and subject, so saving replaces the row and
    // does not merge into it.
    store->saveHeads(id, "INBOX", {head(5)});
    got = store->heads(id, "INBOX", -1, 0).at(0);
    EXPECT_FALSE(got.seen || got.flagged || got.answered || got.draft || got.attach);
    EXPECT_EQ(got.subject, "");

    std::vector<MsgHead> many;
    for (uint64_t uid = 1; uid <= 120; ++uid) many.push_back(head(uid));
    store->saveHeads(id, "Big", many);
    // Skipping 50 from the top passes over 120 to 71, which leaves 70 down to 21 for this page.
    auto page = uids(store->heads(id, "Big", 50, 50));
    ASSERT_EQ(page.size(), 50u);
    EXPECT_EQ(page.front(), 70u);
    EXPECT_EQ(page.back(), 21u);
    EXPECT_EQ(store->uidsFrom(id, "Big", 118), (std::vector<uint64_t>{118, 119, 120}));
    store->deleteHeads(id, "Big", {119, 7});
    // An empty list deletes nothing: of 120 headers, just 119 and 7 are missing at the end.
    store->deleteHeads(id, "Big", {});
    EXPECT_EQ(store->uidsFrom(id, "Big", 118), (std::vector<uint64_t>{118, 120}));
    EXPECT_EQ(store->heads(id, "Big", -1, 0).size(), 118u);
}

// A message that left the folder on the server is not stored again by a synchronisation that read the
// folder before it left; the folder read again under a new UIDVALIDITY (or deleted) takes its UID anew.
TEST_F(StoreHeadsTest, GoneRowsAreNotStoredAgainUntilTheFolderIsClearedOrDeleted) {
    store->saveHeads(id, "INBOX", {head(1), head(2), head(3)});
    store->saveHeads(id, "Work", {head(2)});
    store->deleteGoneHeads(id, "INBOX", {2});
    // UID 2 is left out although the caller sends it again, while the new UID 4 is stored as
    // usual.
    store->saveHeads(id, "INBOX", {head(1), head(2), head(3), head(4)});
    EXPECT_EQ(uids(store->heads(id, "INBOX", -1, 0)), (std::vector<uint64_t>{4, 3, 1}));
    // The memory belongs to one folder, so the same UID in Work is unaffected.
    store->saveHeads(id, "Work", {head(2)});
    EXPECT_EQ(uids(store->heads(id, "Work", -1, 0)), std::vector<uint64_t>{2});

    // Both ways of forgetting run the same steps. UID 2 is marked as gone anew in each round,
    // because the round before has just made it storable again.
    for (const auto& forget : std::vector<std::function<void()>>{[&] { store->clearFolder(id, "INBOX"); },
                                                                 [&] { store->deleteFolder(id, "INBOX"); }}) {
        store->deleteGoneHeads(id, "INBOX", {2});
        forget();
        store->saveHeads(id, "INBOX", {head(2)});
        EXPECT_EQ(uids(store->heads(id, "INBOX", -1, 0)), std::vector<uint64_t>{2});
    }
}

TEST_F(StoreHeadsTest, FlagsAndSeenFolders) {
    store->saveHeads(id, "INBOX", {head(1), head(2)});
    store->saveFolderState(id, "INBOX", FolderState{1, 3, 2, 2, 2});
    // The four values are seen, flagged, answered and draft, in that order.
    store->setFlags(id, "INBOX", 1, false, true, true, false);
    store->setFlags(id, "INBOX", 99, true, true, true, true);  // not stored: not made
    auto list = store->heads(id, "INBOX", -1, 0);
    // Index 1 is UID 1, since the list starts with UID 2; storedFlags below has it at index 0.
    EXPECT_TRUE(list[1].flagged && list[1].answered);
    EXPECT_EQ(list.size(), 2u);
    const std::vector<StoredFlags> flags = store->storedFlags(id, "INBOX");
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].uid, 1u);
    EXPECT_TRUE(!flags[0].seen && flags[0].flagged && flags[0].answered && !flags[0].draft);
    EXPECT_TRUE(!flags[1].seen && !flags[1].flagged && !flags[1].answered && !flags[1].draft);
    EXPECT_TRUE(store->storedFlags(id, "Other").empty());
    store->markFolderSeen(id, "INBOX");
    for (const auto& h : store->heads(id, "INBOX", -1, 0)) EXPECT_TRUE(h.seen);
    EXPECT_EQ(store->folderState(id, "INBOX").unseen, 0u);
    // Marking as seen zeroes the unseen counter and must leave the others alone.
    EXPECT_EQ(store->folderState(id, "INBOX").uidnext, 3u);
}

TEST_F(StoreHeadsTest, AddressRowsPageThroughEveryMailbox) {
    int64_t other = addAccount("other@example.org");
    MsgHead h = head(1);
    h.from = {{"Ann", "ann@example.org"}};
    store->saveHeads(id, "INBOX", {h});
    h.to = {{"", "bob@example.org"}};
    store->saveHeads(other, "Sent", {h});
    h.uid = 2;
    store->saveHeads(other, "Sent", {h});
    // Pages run across accounts in row order, starting after row 0. Passing the last row of a page
    // continues behind it, so the third message comes next and then an empty page.
    auto first = store->addressRows(0, 2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].accountId, id);
    EXPECT_EQ(decodeAddresses(first[0].from).at(0).name, "Ann");
    EXPECT_EQ(first[1].accountId, other);
    EXPECT_EQ(first[1].folder, "Sent");
    EXPECT_EQ(decodeAddresses(first[1].to).at(0).email, "bob@example.org");
    auto rest = store->addressRows(first[1].row, 2);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_GT(rest[0].row, first[1].row);
    EXPECT_TRUE(store->addressRows(rest[0].row, 2).empty());
}

TEST_F(StoreHeadsTest, ForEachAddressVisitsViewsInOrder) {
    std::vector<std::pair<std::string, std::string>> seen;
    // The empty entry after the first address is skipped without a call. The views are copied into
    // strings, as they need not outlive the callback.
    forEachAddress(
        "Ann\x1f"
        "a@x\x1e\x1e"
        "bare\x1e\x1f"
        "b@y\x1e",
        [&](std::string_view name, std::string_view email) { seen.emplace_back(name, email); });
    std::vector<std::pair<std::string, std::string>> want{{"Ann", "a@x"}, {"bare", ""}, {"", "b@y"}};
    EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace kivo::test
