#pragma once
// The program's version, defined once by the build.

namespace kivo {

inline constexpr const char* kVersion = KIVO_VERSION;

}  // namespace kivo
