#include "platform/double_click.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(DoubleClick, ClassifiesPressesLikeTheSystem) {
    struct Press {
        int button;
        unsigned time;
        int x, y;
        bool expectDouble;
    };
    // 400 ms and 5 pixels.
    const Press presses[] = {
        {1, 1000, 10, 10, false},  // first press
        {1, 1300, 12, 13, true},   // within time and distance
        {1, 1400, 12, 13, false},  // a third press starts over
        {1, 1900, 12, 13, false},  // too late after the previous press
        {1, 2000, 18, 13, false},  // moved 6 pixels
        {1, 2100, 18, 13, true},  {1, 3000, 50, 50, false},
        {3, 3100, 50, 50, false},                           // another button breaks the pair
        {1, 3200, 50, 50, false}, {1, 3600, 50, 50, true},  // exactly at the limit
    };
    DoubleClickClassifier c(400, 5);
    for (const Press& p : presses)
        EXPECT_EQ(c.press(p.button, p.time, p.x, p.y), p.expectDouble) << "press at " << p.time;
}

}  // namespace
}  // namespace kivo
