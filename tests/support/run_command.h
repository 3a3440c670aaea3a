#pragma once
// Runs a shell command line and returns what it wrote to standard output (empty when it cannot start).

#include <stdio.h>

#include <string>

namespace kivo::test {

inline std::string runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

}  // namespace kivo::test
