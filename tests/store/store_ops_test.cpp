// The offline operation queue, and the messages kept as drafts when the server refused them.

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

using StoreOpsTest = StoreTest;

// Operations come back in the order they were queued, and account 0 stands for all accounts. The
// second account's entry sits between the other two, so a missing account filter would show in
// both the list and the count.
TEST_F(StoreOpsTest, QueueKeepsOrderCountsAndTries) {
    int64_t a = addAccount("a@x"), b = addAccount("b@x");
    int64_t first = store->queueOp(a, "op1", "flag", "{\"uid\":1}");
    store->queueOp(b, "op2", "move", "{}");
    store->queueOp(a, "op3", "delete", "[]");
    auto ops = store->ops(a);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].opId, "op1");
    EXPECT_EQ(ops[0].action, "flag");
    EXPECT_EQ(ops[0].args, "{\"uid\":1}");
    EXPECT_EQ(ops[0].tries, 0);
    EXPECT_NEAR(static_cast<double>(ops[0].created), static_cast<double>(now()), 5);
    EXPECT_EQ(ops[1].opId, "op3");
    EXPECT_EQ(store->ops(0).size(), 3u);
    EXPECT_EQ(store->opCount(a), 2);
    EXPECT_EQ(store->opCount(0), 3);

    store->bumpOpTries(first);
    store->bumpOpTries(first);
    // An id that is not queued is ignored, here and when deleting.
    store->bumpOpTries(12345);
    EXPECT_EQ(store->ops(a)[0].tries, 2);
    store->deleteOp(first);
    store->deleteOp(12345);
    EXPECT_EQ(store->opCount(a), 1);
    store->deleteAccount(a);
    // Deleting the account takes its remaining operation along, which leaves the one of the other
    // account.
    EXPECT_EQ(store->opCount(0), 1);
}

TEST_F(StoreOpsTest, KeptDraftsHoldTheWholeMessageAndGoWithTheirMailbox) {
    int64_t a = addAccount("a@x"), b = addAccount("b@x");
    // The length is given because a plain literal would end at the zero byte, after 18 of the 37
    // bytes.
    const std::string raw("Subject: x\r\n\r\nbody\0with a zero byte\r\n", 37);
    int64_t kept = store->keepLocalDraft(a, raw, "Couldn't send a message made while offline: No");
    store->keepLocalDraft(b, "other", "why");
    auto drafts = store->localDrafts(a);
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].id, kept);
    EXPECT_EQ(drafts[0].accountId, a);
    EXPECT_EQ(drafts[0].raw, raw);
    EXPECT_EQ(drafts[0].reason, "Couldn't send a message made while offline: No");
    EXPECT_NEAR(static_cast<double>(drafts[0].created), static_cast<double>(now()), 5);
    store->deleteLocalDraft(kept);
    EXPECT_TRUE(store->localDrafts(a).empty());
    // This draft was never deleted by its id, so it can only have gone with its account.
    store->deleteAccount(b);
    EXPECT_TRUE(store->localDrafts(b).empty());
}

}  // namespace
}  // namespace kivo::test
