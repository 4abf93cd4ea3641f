// Windows locale and language identifiers: a locale ID holds the language identifier in its
// low 16 bits and the sort identifier above; a language identifier holds the primary language
// in bits 0-9 and the sub-language in bits 10-15. Locale 0 means no locale.
#pragma once

#include <cstdint>

namespace zplat {

constexpr int32_t MakeLocaleID(uint16_t LanguageID, uint16_t SortID) {
  return static_cast<int32_t>((static_cast<uint32_t>(SortID) << 16) | LanguageID);
}

constexpr uint16_t MakeLanguageID(uint8_t Primary, uint8_t Sub) {
  return static_cast<uint16_t>((static_cast<uint32_t>(Sub) << 10) | Primary);
}

constexpr uint16_t PrimaryLanguageOf(uint16_t LanguageID) { return LanguageID & 0x3FF; }

constexpr uint16_t SubLanguageOf(uint16_t LanguageID) { return LanguageID >> 10; }

}  // namespace zplat
