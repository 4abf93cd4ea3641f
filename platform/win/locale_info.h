// The formatting data of a Windows locale (separators, date and time patterns, day and month
// names, currency layout), read from ICU and given as the Windows locale information call
// gives it: 8-bit text in the locale's ANSI code page, patterns in Windows picture letters.
#pragma once

#include <cstdint>
#include <string>

namespace zplat {

// The kinds of locale information served, with their Windows numbers.
constexpr uint32_t LOCALE_SDECIMAL = 0x0E;
constexpr uint32_t LOCALE_STHOUSAND = 0x0F;
constexpr uint32_t LOCALE_SCURRENCY = 0x14;
constexpr uint32_t LOCALE_ICURRDIGITS = 0x19;
constexpr uint32_t LOCALE_ICURRENCY = 0x1B;
constexpr uint32_t LOCALE_INEGCURR = 0x1C;
constexpr uint32_t LOCALE_SDATE = 0x1D;
constexpr uint32_t LOCALE_STIME = 0x1E;
constexpr uint32_t LOCALE_SSHORTDATE = 0x1F;
constexpr uint32_t LOCALE_SLONGDATE = 0x20;
constexpr uint32_t LOCALE_ITIME = 0x23;
constexpr uint32_t LOCALE_ITLZERO = 0x25;
constexpr uint32_t LOCALE_S1159 = 0x28;
constexpr uint32_t LOCALE_S2359 = 0x29;
// Day names run Monday (1) to Sunday (7); month names January (1) to December (12).
constexpr uint32_t LOCALE_SDAYNAME1 = 0x2A;
constexpr uint32_t LOCALE_SABBREVDAYNAME1 = 0x31;
constexpr uint32_t LOCALE_SMONTHNAME1 = 0x38;
constexpr uint32_t LOCALE_SABBREVMONTHNAME1 = 0x44;

// The value of LCType for LocaleID: the locale's own data, never a user's changes to it.
// Numbers come as decimal texts ("0", "1", ...), as Windows gives them. Empty for a locale the
// engine does not offer (including 0) and for a kind not listed above. A character the code
// page cannot hold becomes "?", except that a space the code page lacks (a narrow no-break
// space, say) becomes its no-break space or a plain space, so a separator stays a blank.
// Values are read from ICU once per locale and kept for the life of the process.
std::string GetLocaleInfoText(int32_t LocaleID, uint32_t LCType);

}  // namespace zplat
