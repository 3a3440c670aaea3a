/*
 * Checks the length and digits of random hex text and that separate draws differ.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace kivo {
namespace {

TEST(Random, HexOfTheAskedLength) {
    EXPECT_EQ(randomHex(0), "");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        // The argument counts bytes, so 12 gives 24 digits.
        std::string id = randomHex(12);
        ASSERT_EQ(id.size(), 24u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Random, EachThreadDrawsItsOwn) {
    std::string a, b;
    std::thread ta([&] { a = randomHex(16); });
    std::thread tb([&] { b = randomHex(16); });
    // Both threads must end before their strings are read here.
    ta.join();
    tb.join();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kivo
