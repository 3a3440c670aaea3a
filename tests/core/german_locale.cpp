// Linked into a test program, this runs the program's tests with the C library set to a German locale
// (decimal comma), as GTK leaves it on a German desktop. No result may change.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace {

class GermanLocale : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "locale de_DE.UTF-8 missing (locales-all)";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        ASSERT_STREQ(probe, "0,5");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new GermanLocale);

}  // namespace
