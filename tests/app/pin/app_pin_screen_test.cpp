// The PIN screen's keys: choosing a PIN twice, entering it, the wrong tries and the lock-out, typed into
// the fields as the desktop delivers keys and characters.

#include <gtest/gtest.h>

#include "tests/app/app_fixture.h"
#include "tests/store/store_fixture.h"

namespace kivo {
namespace {

class PinScreen : public test::AppTest {
protected:
    void enter(const std::u16string& digits) {
        type(digits);
        key(kKeyEnter);
    }
    std::string meta(const std::string& key) { return store().getSetting(key, "absent"); }
};

TEST_F(PinScreen, ChoosingAPinTakesItTwice) {
    App& a = start();
    ASSERT_TRUE(a.choosingPin);
    ASSERT_EQ(a.focusedField, &a.pinField);
    paint();
    EXPECT_TRUE(a.pinField.placed);
    EXPECT_TRUE(a.pinAgainField.placed);
    EXPECT_TRUE(a.pinField.password);
    EXPECT_TRUE(a.pinAgainField.digitsOnly);

    enter(u"123");
    EXPECT_EQ(a.pinMessage, u"Use at least 4 digits");
    EXPECT_EQ(a.focusedField, &a.pinField);
    type(u"4");  // typing empties the message
    EXPECT_TRUE(a.pinMessage.empty());
    key(kKeyEnter);
    EXPECT_EQ(a.focusedField, &a.pinAgainField);
    enter(u"5678");
    EXPECT_EQ(a.pinMessage, u"The two PINs don't match");
    EXPECT_TRUE(a.pinAgainField.text.empty());
    EXPECT_EQ(a.pinAgainField.caret, 0u);
    EXPECT_EQ(a.focusedField, &a.pinAgainField);
    EXPECT_EQ(meta("pin_hash"), "absent");
    // Tab goes back and forth while choosing.
    key(kKeyTab);
    EXPECT_EQ(a.focusedField, &a.pinField);
    key(kKeyTab);
    enter(u"1234");
    EXPECT_FALSE(a.locked);
    EXPECT_NE(meta("pin_hash"), "absent");
    // Without a mailbox the mailbox form comes next, with the address to type.
    EXPECT_EQ(a.sheet, kSheetAccountForm);
    EXPECT_EQ(a.focusedField, &a.formField("email")->edit);
    EXPECT_TRUE(a.pinField.text.empty());
    EXPECT_TRUE(a.pinAgainField.text.empty());
}

TEST_F(PinScreen, WrongPinsCountDownToTheLockOut) {
    PinLock(store()).setPin("2468");
    PinLock(store()).forget();
    App& a = start();
    settle();
    ASSERT_TRUE(a.locked);
    key(kKeyTab);  // does nothing while entering
    EXPECT_EQ(a.focusedField, &a.pinField);
    const char16_t* expected[] = {u"Wrong PIN \u2014 4 attempts left", u"Wrong PIN \u2014 3 attempts left",
                                  u"Wrong PIN \u2014 2 attempts left", u"Wrong PIN \u2014 1 attempt left",
                                  kLockedOutText};
    for (const char16_t* message : expected) {
        enter(u"1111");
        EXPECT_EQ(a.pinMessage, message);
        EXPECT_TRUE(a.pinField.text.empty());
    }
    paint();
    EXPECT_FALSE(a.pinField.placed);  // no field while locked out
    enter(u"2468");
    EXPECT_TRUE(a.locked);
    EXPECT_EQ(a.pinMessage, kLockedOutText);
    EXPECT_EQ(meta("pin_failures"), "5");
}

TEST_F(PinScreen, TheRightPinUnlocksAndForgivesTheWrongOnes) {
    PinLock(store()).setPin("2468");
    PinLock(store()).forget();
    App& a = start();
    for (int i = 0; i < 3; ++i) enter(u"1357");
    EXPECT_EQ(meta("pin_failures"), "3");
    enter(u"24a68");  // only digits reach the field
    EXPECT_FALSE(a.locked);
    EXPECT_TRUE(a.pinMessage.empty());
    EXPECT_EQ(meta("pin_failures"), "0");
    EXPECT_NE(meta("pin_last_use"), "0");
}

TEST_F(PinScreen, AStoreThatFailsShowsItsErrorInTheMessageLine) {
    PinLock(store()).setPin("2468");
    PinLock(store()).forget();
    App& a = start();
    test::RawDb(dir.file("kivo.sqlite")).exec("DROP TABLE meta");
    enter(u"2468");
    EXPECT_TRUE(a.locked);
    EXPECT_EQ(a.pinMessage, u"DB error: no such table: meta");
}

}  // namespace
}  // namespace kivo
