// The engine's 8-bit text and its conversions. Engine text is in one ANSI code page
// (Windows-1254, Turkish); file names, Qt strings and messages are UTF-8. A character the
// code page cannot hold becomes "?".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zplat {

constexpr uint32_t ANSI_CODE_PAGE = 1254;

// Converts text in the given Windows code page (0 means the ANSI code page) to UTF-8.
std::string CodePageToUtf8(std::string_view Text, uint32_t CodePage = 0);
// Converts UTF-8 to the given Windows code page; unmappable characters become '?'.
std::string Utf8ToCodePage(std::string_view Text, uint32_t CodePage = 0);

// Whether every byte is below 0x80: plain ASCII, which reads the same in UTF-8.
inline bool IsAscii(std::string_view Text) {
  for (const unsigned char c : Text) {
    if (c >= 0x80) return false;
  }
  return true;
}

inline std::string AnsiToUtf8(std::string_view Text) { return CodePageToUtf8(Text); }
inline std::string Utf8ToAnsi(std::string_view Text) { return Utf8ToCodePage(Text); }

}  // namespace zplat
