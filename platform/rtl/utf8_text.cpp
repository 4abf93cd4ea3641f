/*
 * Decodes UTF-8 strictly into code points and encodes code points back. Malformed bytes become
 * U+FFFD on the way in, so a round trip does not restore them.
 */
#include "platform/rtl/utf8_text.h"

namespace zplat {

std::u32string Utf8CodePoints(std::string_view Text) {
  std::u32string Out;
  for (size_t I = 0; I < Text.size();) {
    const auto Byte = [&](size_t At) { return static_cast<unsigned char>(Text[At]); };
    const unsigned char Lead = Byte(I);
    // Length 0 marks bytes that cannot lead: continuation bytes, 0xC0 and 0xC1 (overlong forms
    // only) and 0xF5 upwards (beyond U+10FFFF).
    const int Length = Lead < 0x80                   ? 1
                       : Lead >= 0xC2 && Lead < 0xE0 ? 2
                       : Lead >= 0xE0 && Lead < 0xF0 ? 3
                       : Lead >= 0xF0 && Lead < 0xF5 ? 4
                                                     : 0;
    char32_t Code = Length == 1   ? Lead
                    : Length == 2 ? Lead & 0x1F
                    : Length == 3 ? Lead & 0x0F
                                  : Lead & 0x07;
    // This bound keeps the loop below from reading past the end of a truncated sequence.
    bool Valid = Length > 0 && I + size_t(Length) <= Text.size();
    for (int K = 1; Valid && K < Length; ++K) {
      if ((Byte(I + size_t(K)) & 0xC0) != 0x80) Valid = false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
      Code = (Code << 6) | (Byte(I + size_t(K)) & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above U+10FFFF.
    if (Valid && ((Length == 3 && (Code < 0x800 || (Code >= 0xD800 && Code < 0xE000))) ||
                  (Length == 4 && (Code < 0x10000 || Code > 0x10FFFF))))
      Valid = false;
    if (!Valid) {
      Out += U'\uFFFD';
      // Only one byte is skipped, so a valid character right after a bad lead survives.
      ++I;
      continue;
    }
    Out += Code;
    I += size_t(Length);
  }
  return Out;
}

std::string CodePointsToUtf8(std::u32string_view Text) {
  std::string Out;
  for (const char32_t Code : Text) {
    if (Code < 0x80) {
      Out += char(Code);
    } else if (Code < 0x800) {
      Out += char(0xC0 | (Code >> 6));
      Out += char(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      Out += char(0xE0 | (Code >> 12));
      Out += char(0x80 | ((Code >> 6) & 0x3F));
      Out += char(0x80 | (Code & 0x3F));
    } else {
      Out += char(0xF0 | (Code >> 18));
      Out += char(0x80 | ((Code >> 12) & 0x3F));
      Out += char(0x80 | ((Code >> 6) & 0x3F));
      Out += char(0x80 | (Code & 0x3F));
    }
  }
  return Out;
}

}  // namespace zplat
