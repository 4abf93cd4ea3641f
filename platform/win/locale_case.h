// Case mapping of the engine's 8-bit text under a Windows locale: linguistic simple case
// mapping that keeps the text's length, decoded by the locale's ANSI code page. Locale 0
// maps by root rules in the engine's code page.
#pragma once

#include <cstdint>

namespace zplat {

// Map the zero-terminated Text in place. Under Turkish and Azeri, "i" upper-cases to "İ" and
// "I" lower-cases to "ı"; elsewhere the Unicode simple mappings apply. A character whose
// mapping the code page cannot hold stays as it is; an unknown locale leaves the text alone.
void UpperLocaleText(int32_t LocaleID, char* Text);
void LowerLocaleText(int32_t LocaleID, char* Text);

// The byte tables behind the two routines: Upper[b] and Lower[b] for every byte; nullptr for
// a locale the engine does not offer.
struct TCaseTables {
  uint8_t Upper[256];
  uint8_t Lower[256];
};
const TCaseTables* LocaleCaseTables(int32_t LocaleID);

}  // namespace zplat
