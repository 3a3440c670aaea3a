#pragma once
// Python's standard email package as an independent reader of the messages Kivo writes and sends
// (tests/fixtures/net/read_mime.py): what it sees in each file, as JSON, with payloads as hexadecimal.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace kivo::test {

inline nlohmann::json readWithPython(const std::vector<std::string>& files) {
    std::vector<std::string> argv = {"python3", KIVO_FIXTURES "/net/read_mime.py"};
    argv.insert(argv.end(), files.begin(), files.end());
    ProgramResult result = runProgram(argv, 60000);
    nlohmann::json seen = nlohmann::json::parse(result.output, nullptr, false);
    return result.exitCode == 0 && seen.is_array() && seen.size() == files.size()
               ? seen
               : nlohmann::json(result.output);
}

inline std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

// The bytes of a hexadecimal text (as the reader gives payloads).
inline std::string fromHex(const std::string& digits) {
    std::string out;
    out.reserve(digits.size() / 2);
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace kivo::test
