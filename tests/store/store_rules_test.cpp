// Mail rules: order, hits, and the rules that point into a folder.

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

// Each helper rule differs only in mailbox, folder and actions; field and value stay the same, so
// those decide nothing in the counts below.
class StoreRulesTest : public StoreTest {
protected:
    Rule rule(int64_t account, const std::string& folder, bool markRead = false, bool flag = false) {
        Rule r;
        r.accountId = account;
        r.field = "from";
        r.value = "boss";
        r.folder = folder;
        r.markRead = markRead;
        r.flag = flag;
        // The save also puts the new row's id into r, so the returned copy can address the row in
        // later saves, hits and deletes.
        store->saveRule(r);
        return r;
    }
    // These initialisers run right after the base constructor, so the store has to be open by
    // then; a SetUp would come too late.
    int64_t a = addAccount("a@x");
    int64_t b = addAccount("b@x");
};

TEST_F(StoreRulesTest, NewRulesGoLastAcrossMailboxes) {
    Rule first = rule(a, "Work");
    EXPECT_EQ(store->rules(a).at(0).sort, 1);
    first.sort = 7;
    first.value = "chief";
    first.hits = 99;  // never written by a save
    store->saveRule(first);
    // A new rule takes the highest sort of all mailboxes plus one: the first rule of b gets 8
    // because a rule of a was moved to 7.
    Rule second = rule(b, "");
    Rule third = rule(a, "");
    third.sort = 7;
    store->saveRule(third);
    EXPECT_EQ(store->rules(b).at(0).sort, 8);

    std::vector<int64_t> all;
    for (const auto& r : store->rules(0)) all.push_back(r.id);
    // Sorts are now 7, 7 and 8; the tie at 7 comes out in creation order.
    EXPECT_EQ(all, (std::vector<int64_t>{first.id, third.id, second.id}));
    auto stored = store->rules(a).at(0);
    EXPECT_EQ(stored.value, "chief");
    EXPECT_EQ(stored.hits, 0);
    EXPECT_TRUE(stored.enabled);

    store->addRuleHits(first.id, 3);
    store->addRuleHits(first.id, 2);
    EXPECT_EQ(store->rules(a).at(0).hits, 5);
    store->deleteRule(first.id);
    store->addRuleHits(first.id, 1);
    // Saving under a deleted id returns that id but brings no row back, so only third is left in
    // a.
    Rule ghost = first;
    EXPECT_EQ(store->saveRule(ghost), first.id);
    EXPECT_EQ(store->rules(a).size(), 1u);
}

TEST_F(StoreRulesTest, RulesIntoAFolderAndBelowIt) {
    Rule onlyMove = rule(a, "Work/Old");
    Rule moveAndFlag = rule(a, "Work", false, true);
    Rule elsewhere = rule(a, "Workshop");
    Rule pattern = rule(a, "Wor%");
    Rule otherMailbox = rule(b, "Work");
    // With "/" both Work and Work/Old count, but not Workshop. Without a separator only the exact
    // name does, and the % in Wor% is a plain character, not a wildcard.
    EXPECT_EQ(store->countRulesIntoFolder(a, "Work", "/"), 2);
    EXPECT_EQ(store->countRulesIntoFolder(a, "Work", ""), 1);
    EXPECT_EQ(store->countRulesIntoFolder(a, "Wor%", "/"), 1);

    store->detachRulesFromFolder(a, "Work", "/");
    std::map<int64_t, Rule> byId;
    for (const auto& r : store->rules(0)) byId[r.id] = r;
    // Detaching empties the folder. A rule that did nothing but move is also switched off, while
    // one that still flags stays on.
    EXPECT_FALSE(byId[onlyMove.id].enabled);
    EXPECT_EQ(byId[onlyMove.id].folder, "");
    EXPECT_TRUE(byId[moveAndFlag.id].enabled);
    EXPECT_EQ(byId[moveAndFlag.id].folder, "");
    EXPECT_TRUE(byId[moveAndFlag.id].flag);
    EXPECT_EQ(byId[elsewhere.id].folder, "Workshop");
    EXPECT_EQ(byId[pattern.id].folder, "Wor%");
    EXPECT_EQ(byId[otherMailbox.id].folder, "Work");
}

}  // namespace
}  // namespace kivo::test
