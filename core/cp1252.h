#pragma once
// Windows-1252: what Kivo reads text as when it is not UTF-8 and declares nothing better.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

// The code points of the bytes 0x80-0x9F, as the WHATWG windows-1252 index gives them: the five bytes
// Windows leaves undefined map to the C1 controls of the same value.
inline constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Always well-formed UTF-8.
std::string cp1252ToUtf8(std::string_view bytes);

}  // namespace kivo
