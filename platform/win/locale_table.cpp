/*
 * Serves every locale lookup from one constant table built at compile time, so it needs no setup,
 * no lock and no order of calls. The table is cut at a fixed position into default sorts and other
 * sorts, and the two list functions return views of those parts. A lookup by ID yields a pointer
 * into the same table, and that entry's position then serves as an index for per-locale caches
 * such as the one in ValuesOf.
 */
#include "platform/win/locale_table.h"

#include <algorithm>
#include <array>

namespace zplat {
namespace {

// Default sorts first (ascending ID, for the binary search), then the other sorts.
constexpr size_t DEFAULT_SORT_COUNT = 60;
// A new default-sort locale goes in at its place by ID, and DEFAULT_SORT_COUNT rises by one with
// it. An entry out of order would compile, yet the binary search could then miss it or its
// neighbours.
constexpr std::array<TWindowsLocale, DEFAULT_SORT_COUNT + 1> LOCALES{{
    {0x0401, "Arabic (Saudi Arabia)", "ARA", 1256, "ar_SA"},
    {0x0402, "Bulgarian (Bulgaria)", "BGR", 1251, "bg_BG"},
    {0x0403, "Catalan (Catalan)", "CAT", 1252, "ca_ES"},
    {0x0405, "Czech (Czech Republic)", "CSY", 1250, "cs_CZ"},
    {0x0406, "Danish (Denmark)", "DAN", 1252, "da_DK"},
    {0x0407, "German (Germany)", "DEU", 1252, "de_DE"},
    {0x0408, "Greek (Greece)", "ELL", 1253, "el_GR"},
    {0x0409, "English (United States)", "ENU", 1252, "en_US"},
    {0x040A, "Spanish (Spain, Traditional Sort)", "ESP", 1252, "es_ES@collation=traditional"},
    {0x040B, "Finnish (Finland)", "FIN", 1252, "fi_FI"},
    {0x040C, "French (France)", "FRA", 1252, "fr_FR"},
    {0x040D, "Hebrew (Israel)", "HEB", 1255, "he_IL"},
    {0x040E, "Hungarian (Hungary)", "HUN", 1250, "hu_HU"},
    {0x040F, "Icelandic (Iceland)", "ISL", 1252, "is_IS"},
    {0x0410, "Italian (Italy)", "ITA", 1252, "it_IT"},
    {0x0413, "Dutch (Netherlands)", "NLD", 1252, "nl_NL"},
    {0x0414, "Norwegian, Bokm\xE5l (Norway)", "NOR", 1252, "nb_NO"},
    {0x0415, "Polish (Poland)", "PLK", 1250, "pl_PL"},
    {0x0416, "Portuguese (Brazil)", "PTB", 1252, "pt_BR"},
    {0x0418, "Romanian (Romania)", "ROM", 1250, "ro_RO"},
    {0x0419, "Russian (Russia)", "RUS", 1251, "ru_RU"},
    {0x041A, "Croatian (Croatia)", "HRV", 1250, "hr_HR"},
    {0x041B, "Slovak (Slovakia)", "SKY", 1250, "sk_SK"},
    {0x041C, "Albanian (Albania)", "SQI", 1250, "sq_AL"},
    {0x041D, "Swedish (Sweden)", "SVE", 1252, "sv_SE"},
    {0x041E, "Thai (Thailand)", "THA", 874, "th_TH"},
    {0x041F, "Turkish (Turkey)", "TRK", 1254, "tr_TR"},
    {0x0421, "Indonesian (Indonesia)", "IND", 1252, "id_ID"},
    {0x0422, "Ukrainian (Ukraine)", "UKR", 1251, "uk_UA"},
    {0x0423, "Belarusian (Belarus)", "BEL", 1251, "be_BY"},
    {0x0424, "Slovenian (Slovenia)", "SLV", 1250, "sl_SI"},
    {0x0425, "Estonian (Estonia)", "ETI", 1257, "et_EE"},
    {0x0426, "Latvian (Latvia)", "LVI", 1257, "lv_LV"},
    {0x0427, "Lithuanian (Lithuania)", "LTH", 1257, "lt_LT"},
    {0x042A, "Vietnamese (Vietnam)", "VIT", 1258, "vi_VN"},
    {0x042C, "Azeri (Latin, Azerbaijan)", "AZE", 1254, "az_Latn_AZ"},
    {0x042D, "Basque (Basque)", "EUQ", 1252, "eu_ES"},
    {0x0436, "Afrikaans (South Africa)", "AFK", 1252, "af_ZA"},
    {0x0438, "Faroese (Faroe Islands)", "FOS", 1252, "fo_FO"},
    {0x043E, "Malay (Malaysia)", "MSL", 1252, "ms_MY"},
    {0x0456, "Galician (Galician)", "GLC", 1252, "gl_ES"},
    {0x0807, "German (Switzerland)", "DES", 1252, "de_CH"},
    {0x0809, "English (United Kingdom)", "ENG", 1252, "en_GB"},
    {0x080A, "Spanish (Mexico)", "ESM", 1252, "es_MX"},
    {0x080C, "French (Belgium)", "FRB", 1252, "fr_BE"},
    {0x0810, "Italian (Switzerland)", "ITS", 1252, "it_CH"},
    {0x0813, "Dutch (Belgium)", "NLB", 1252, "nl_BE"},
    {0x0814, "Norwegian, Nynorsk (Norway)", "NON", 1252, "nn_NO"},
    {0x0816, "Portuguese (Portugal)", "PTG", 1252, "pt_PT"},
    {0x081D, "Swedish (Finland)", "SVF", 1252, "sv_FI"},
    {0x0C01, "Arabic (Egypt)", "ARE", 1256, "ar_EG"},
    {0x0C07, "German (Austria)", "DEA", 1252, "de_AT"},
    {0x0C09, "English (Australia)", "ENA", 1252, "en_AU"},
    {0x0C0A, "Spanish (Spain, International Sort)", "ESN", 1252, "es_ES"},
    {0x0C0C, "French (Canada)", "FRC", 1252, "fr_CA"},
    {0x1007, "German (Luxembourg)", "DEL", 1252, "de_LU"},
    {0x1009, "English (Canada)", "ENC", 1252, "en_CA"},
    {0x100C, "French (Switzerland)", "FRS", 1252, "fr_CH"},
    {0x1409, "English (New Zealand)", "ENZ", 1252, "en_NZ"},
    {0x1809, "English (Ireland)", "ENI", 1252, "en_IE"},
    // Other sorts.
    {0x10407, "German (German Phone Book)", "DEP", 1252, "de_DE@collation=phonebook"},
}};

// Every slot filled: a missing line would leave an empty entry that the searches would meet.
static_assert(std::all_of(LOCALES.begin(), LOCALES.end(),
                          [](const TWindowsLocale& e) { return e.Name != nullptr; }));
// Pins the cut between the two parts: index 60 must be the first entry with a sort identifier
// above 0.
static_assert(LOCALES[DEFAULT_SORT_COUNT].LocaleID == 0x10407);

}  // namespace

std::span<const TWindowsLocale> WindowsLocales() {
  return std::span(LOCALES).first(DEFAULT_SORT_COUNT);
}

std::span<const TWindowsLocale> WindowsSortVariants() {
  // Runs from the cut to the end of the array, so a variant appended there is included once the
  // array size grows.
  return std::span(LOCALES).subspan(DEFAULT_SORT_COUNT);
}

const TWindowsLocale* FindWindowsLocale(int32_t LocaleID) {
  auto defaults = WindowsLocales();
  // Finds the first ID not below LocaleID: 0x0404 lands on 0x0405 and 0 on 0x0401, so the match
  // still has to be tested for equality.
  auto it = std::lower_bound(defaults.begin(), defaults.end(), LocaleID,
                             [](const TWindowsLocale& e, int32_t id) { return e.LocaleID < id; });
  // An ID above 0x1809, such as 0x10407, leaves the iterator at the end, which must be ruled out
  // before it is dereferenced.
  if (it != defaults.end() && it->LocaleID == LocaleID) return &*it;
  for (const TWindowsLocale& variant : WindowsSortVariants()) {
    if (variant.LocaleID == LocaleID) return &variant;
  }
  return nullptr;
}

// Locale must be an element of the table itself, as FindWindowsLocale returns it; the address of a
// copy would give a meaningless index. Entry 0x0402 gives 1 and 0x10407 gives 60.
size_t WindowsLocaleIndex(const TWindowsLocale& Locale) {
  return static_cast<size_t>(&Locale - LOCALES.data());
}

// Counts both parts, 61 entries, so an array of this size has a slot for every index
// WindowsLocaleIndex gives.
size_t WindowsLocaleCount() { return LOCALES.size(); }

// The whole ID must match, sort identifier included: 0x10407 is found, but 0x10409 is not,
// although 0x0409 is listed.
bool IsLocaleInstalled(int32_t LocaleID) { return FindWindowsLocale(LocaleID) != nullptr; }

}  // namespace zplat
