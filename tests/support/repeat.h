#pragma once
// Long test inputs made of one piece repeated.

#include <string>

namespace kivo::test {

inline std::string repeat(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace kivo::test
