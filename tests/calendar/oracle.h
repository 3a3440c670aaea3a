#pragma once
// The calendar tests' reference programs: Python scripts beside the tests (on the system's Python, whose
// zoneinfo, dateutil, icalendar and recurring_ical_events come from Debian), fed on standard input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "tests/support/run_command.h"
#include "tests/support/scoped_tz.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {

// The script's standard output for `input`; the test fails when it prints nothing.
inline std::string runOracle(const std::string& script, const std::string& input) {
    TempDir dir("kivo-oracle");
    const std::string in = dir.write("input", input);
    const std::string out =
        runCommand("timeout 120 /usr/bin/python3 " KIVO_CALENDAR_TESTS "/" + script + " < " + in);
    EXPECT_FALSE(out.empty()) << script << " gave no answer";
    return out;
}

inline std::vector<std::string> oracleLines(const std::string& script, const std::string& input) {
    std::vector<std::string> lines = split(runOracle(script, input), '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace kivo::test
