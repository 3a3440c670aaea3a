// The offline operation queue.

#include "tests/store/store_fixture.h"

namespace kivo::test {
namespace {

using StoreOpsTest = StoreTest;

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
    store->bumpOpTries(12345);
    EXPECT_EQ(store->ops(a)[0].tries, 2);
    store->deleteOp(first);
    store->deleteOp(12345);
    EXPECT_EQ(store->opCount(a), 1);
    store->deleteAccount(a);
    EXPECT_EQ(store->opCount(0), 1);
}

}  // namespace
}  // namespace kivo::test
