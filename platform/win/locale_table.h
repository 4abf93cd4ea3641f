// The Windows locales the engine offers: for each locale ID its English name as Windows gives
// it, the three-letter abbreviated language name, the ANSI code page and the ICU locale that
// serves its collation and case mapping. Only locales with a single-byte ANSI code page are
// listed, since engine text holds one character per byte.
#pragma once

#include <cstdint>
#include <span>

namespace zplat {

struct TWindowsLocale {
  int32_t LocaleID;
  const char* Name;          // 8-bit text in the engine's code page, e.g. "Turkish (Turkey)"
  const char* Abbreviation;  // e.g. "TRK"
  uint16_t AnsiCodePage;     // the code page the locale's 8-bit text is read in
  const char* ICULocale;     // e.g. "tr_TR"
};

// Locales with the default sort (sort identifier 0), in ascending ID order.
std::span<const TWindowsLocale> WindowsLocales();
// Locales with another sort of the same language (German phone book, 0x10407).
std::span<const TWindowsLocale> WindowsSortVariants();
// The entry of LocaleID from either list; nullptr when the engine does not offer it.
const TWindowsLocale* FindWindowsLocale(int32_t LocaleID);
// Position of Locale in the combined list (default sorts first, then variants); lets callers
// keep per-locale caches in plain arrays.
size_t WindowsLocaleIndex(const TWindowsLocale& Locale);
size_t WindowsLocaleCount();

// Whether LocaleID is one the engine can serve. Locale 0 is no locale, so false.
bool IsLocaleInstalled(int32_t LocaleID);

}  // namespace zplat
