// Comparison of the engine's 8-bit text under a Windows locale, as the platform's string
// compare with string sort and non-spacing characters ignored: accents do not count, case
// does unless it is ignored too. Locale 0 compares byte values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zplat {

// -1, 0 or 1; -2 when the locale is not one the engine offers.
int CompareLocaleChar(int32_t LocaleID, char C1, char C2);

// Compares the zero-terminated texts; -1, 0 or 1, or -2 for a locale the engine does not
// offer. Length 0 compares the whole texts; otherwise each text counts up to its terminator
// but at most Length characters, so a shorter text is compared whole against the first Length
// characters of the other. Without a locale no byte after a terminator is read.
int CompareLocaleText(int32_t LocaleID, const char* Text1, const char* Text2, size_t Length,
                      bool IgnoreCase);

}  // namespace zplat
