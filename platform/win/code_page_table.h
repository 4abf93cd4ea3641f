// Byte-to-character tables of the single-byte Windows code pages, built once from ICU. The
// locale comparison, case mapping and name folding decode 8-bit text through them instead of
// running a converter for every call.
#pragma once

#include <array>
#include <cstdint>

namespace zplat {

struct TCodePageTable {
  uint32_t CodePage = 0;
  // The UTF-16 character of every byte. Bytes the code page leaves undefined stand for the
  // control character of the same value, as the platform's own conversion does.
  std::array<char16_t, 256> ToUnicode{};

  // The byte that holds Character in this code page, or -1 when it has none.
  int FromUnicode(char16_t Character) const;

 private:
  friend const TCodePageTable* CodePageTable(uint32_t);
  // Characters sorted by value with their bytes, for FromUnicode's binary search.
  std::array<std::pair<char16_t, uint8_t>, 256> FSorted{};
};

// The table of a single-byte Windows code page (874, 1250 to 1258; 0 is the engine's ANSI code
// page), built on first use and kept for the life of the process; nullptr when ICU has no
// converter for it.
const TCodePageTable* CodePageTable(uint32_t CodePage);

}  // namespace zplat
