// The locale identifiers the platform's locale tests name, kept in one place so that the tests
// of one folder can be compiled together.
#pragma once

#include <cstdint>

namespace zplat::test {

inline constexpr int32_t ENGLISH = 0x0409;
inline constexpr int32_t TURKISH = 0x041F;
inline constexpr int32_t AZERI = 0x042C;
inline constexpr int32_t RUSSIAN = 0x0419;
inline constexpr int32_t GERMAN = 0x0407;
inline constexpr int32_t GERMAN_PHONE_BOOK = 0x10407;

}  // namespace zplat::test
