/*
 * Checks the PIN lock against a real store and a clock the tests move by hand. The lock keeps its
 * salt, verifier, failure count and time of last use as text settings, so the tests act through
 * PinLock and then read those settings back. Some write a broken value first, to see how it is
 * taken.
 */
#include "app/pin/pin_lock.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/hex.h"
#include "tests/store/store_fixture.h"

namespace kivo {
namespace {

class PinLockTest : public test::StoreTest {
protected:
    int64_t clock = 1700000000;
    // The lambda reads the member at each call, so changing clock moves time for the lock at once.
    // The store must exist before this member is initialised.
    PinLock pin{*store, [this] { return clock; }};

    // Yields "absent" for a setting that was never written, which tells it apart from one stored
    // empty.
    std::string meta(const std::string& key) { return store->getSetting(key, "absent"); }
};

TEST_F(PinLockTest, TheVerifierIsTheDerivedKeyOfThePinWithTheSaltText) {
    EXPECT_FALSE(pin.hasPin());
    pin.setPin("4711");
    EXPECT_TRUE(pin.hasPin());
    std::string salt = meta("pin_salt");
    ASSERT_EQ(salt.size(), 32u);
    EXPECT_EQ(salt.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The salt's 32 characters themselves, not the 16 bytes they spell.
    EXPECT_EQ(meta("pin_hash"), base64Encode(derivePinKey("4711", salt)));
    EXPECT_EQ(base64Decode(meta("pin_hash")).size(), 32u);
    EXPECT_EQ(meta("pin_failures"), "0");
    EXPECT_EQ(meta("pin_last_use"), std::to_string(clock));
    // The PIN itself is stored nowhere.
    EXPECT_EQ(raw().number("SELECT count(*) FROM meta WHERE v LIKE '%4711%'"), 0);
}

TEST_F(PinLockTest, FiveWrongPinsLockOutUntilCleared) {
    pin.setPin("4711");
    // Starts at a value no check expects, so the first comparison proves that verify() wrote it.
    int left = -1;
    for (int expected : {4, 3, 2, 1}) {
        EXPECT_EQ(pin.verify("0000", left), PinCheck::wrong);
        EXPECT_EQ(left, expected);
    }
    EXPECT_FALSE(pin.lockedOut());
    // The fifth wrong try already answers lockedOut, not wrong with 0 left.
    EXPECT_EQ(pin.verify("0000", left), PinCheck::lockedOut);
    EXPECT_TRUE(pin.lockedOut());
    EXPECT_EQ(meta("pin_failures"), "5");
    // Even the right PIN is refused now, and no more failures are counted.
    EXPECT_EQ(pin.verify("4711", left), PinCheck::lockedOut);
    EXPECT_EQ(meta("pin_failures"), "5");
    EXPECT_FALSE(pin.remembered());

    pin.clear();
    EXPECT_FALSE(pin.hasPin());
    EXPECT_FALSE(pin.lockedOut());
    // Clearing leaves the setting stored as empty text; a removed one would read "absent".
    EXPECT_EQ(meta("pin_salt"), "");
    EXPECT_EQ(meta("pin_last_use"), "0");
}

TEST_F(PinLockTest, ARightPinAfterWrongOnesCountsFromNothingAgain) {
    pin.setPin("4711");
    int left = 0;
    for (int i = 0; i < 3; ++i) pin.verify("1234", left);
    EXPECT_EQ(meta("pin_failures"), "3");
    EXPECT_EQ(pin.verify("4711", left), PinCheck::right);
    EXPECT_EQ(meta("pin_failures"), "0");
    // Failures count across restarts: a new lock on the same store sees them.
    pin.verify("1234", left);
    PinLock restarted(*store, [this] { return clock; });
    EXPECT_EQ(restarted.verify("1234", left), PinCheck::wrong);
    // One failure came from the old lock and one from the new: 5 less 2 leaves 3.
    EXPECT_EQ(left, 3);
    // A stored count that is not a number counts as none.
    store->setSetting("pin_failures", "many");
    EXPECT_FALSE(restarted.lockedOut());
}

TEST_F(PinLockTest, APinUsedLessThanFourteenDaysAgoIsRemembered) {
    pin.setPin("4711");
    const int64_t setAt = clock;
    struct {
        int64_t after;
        bool remembered;
    } cases[] = {{0, true}, {1209599, true}, {1209600, false}, {30 * 86400, false}};
    for (const auto& c : cases) {
        clock = setAt + c.after;
        EXPECT_EQ(pin.remembered(), c.remembered) << c.after;
    }
    // Back at the moment of setting, where the PIN was remembered above, so only forget() can
    // explain the change.
    clock = setAt;
    pin.forget();
    EXPECT_FALSE(pin.remembered());
    store->setSetting("pin_last_use", "yesterday");
    EXPECT_FALSE(pin.remembered());
}

TEST_F(PinLockTest, UseIsWrittenAtMostOnceInFiveMinutes) {
    pin.setPin("4711");
    const std::string first = meta("pin_last_use");
    clock += 299;
    pin.touch();
    EXPECT_EQ(meta("pin_last_use"), first);
    // Now exactly 300 seconds since the write, which is enough; 299 was not.
    clock += 1;
    pin.touch();
    EXPECT_EQ(meta("pin_last_use"), std::to_string(clock));
    const int64_t written = clock;
    // Ten uses 29 seconds apart reach only 290 seconds after the last write, so none of them is
    // stored.
    for (int i = 0; i < 10; ++i) {
        clock += 29;
        pin.touch();
    }
    EXPECT_EQ(meta("pin_last_use"), std::to_string(written));
    // Forgetting starts over: the next use is written at once.
    pin.forget();
    pin.touch();
    EXPECT_EQ(meta("pin_last_use"), std::to_string(clock));
}

}  // namespace
}  // namespace kivo
