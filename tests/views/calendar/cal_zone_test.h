#pragma once
// The calendar views' date tables run in two zones with daylight saving, in American English, with the
// calendar's clock fixed where a test puts it.

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "calendar/calendar_clock.h"
#include "calendar/civil_time.h"
#include "tests/support/scoped_tz.h"

namespace kivo::test {

class CalZoneTest : public ::testing::TestWithParam<const char*> {
protected:
    CalZoneTest() : tz(GetParam()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    ~CalZoneTest() override { setCalendarNow(0); }

    static int64_t local(int y, int mo, int d, int h = 0, int mi = 0) {
        return makeLocalTime(y, mo, d, h, mi, 0);
    }

    ScopedTz tz;
};

inline const char* const kCalZones[] = {"Europe/Berlin", "America/New_York"};

inline std::string zoneTestName(const ::testing::TestParamInfo<const char*>& info) {
    std::string n = info.param;
    for (char& c : n)
        if (c == '/') c = '_';
    return n;
}

}  // namespace kivo::test
