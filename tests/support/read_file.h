#pragma once
// A whole file's bytes (empty when it cannot be read).

#include <fstream>
#include <sstream>
#include <string>

namespace kivo::test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace kivo::test
