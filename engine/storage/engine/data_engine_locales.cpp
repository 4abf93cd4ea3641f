// The engine object's locale list: built from the locales the system offers when the engine is
// initialised, freed when it is reset, and the conversions between locale IDs, names and
// collation maps.
#include <algorithm>

#include "engine/storage/engine/data_engine.h"
#include "platform/win/locale_compare.h"
#include "platform/win/locale_ids.h"
#include "platform/win/locale_table.h"
#include "platform/win/locale_text.h"

namespace zeltim {
namespace {

// Names sort as the user reads them. This system keeps no locale of its own per user, so
// English (United States), which ICU sorts by its root order, stands in.
constexpr int32_t USER_LOCALE_ID = 0x0409;

constexpr uint16_t LANG_GERMAN = 7;
constexpr uint16_t SUBLANG_GERMAN = 1;
constexpr uint16_t SORT_GERMAN_PHONE_BOOK = 1;

}  // namespace

void TDataEngine::PopulateLocales() {
  std::vector<std::unique_ptr<TDataLocale>> locales;
  for (const zplat::TWindowsLocale& entry : zplat::WindowsLocales()) {
    if (entry.Abbreviation == nullptr || entry.Abbreviation[0] == '\0') continue;
    // The language identifier only: the sort part is dropped.
    const auto language = static_cast<uint16_t>(entry.LocaleID & 0xFFFF);
    locales.push_back(
        std::make_unique<TDataLocale>(this, language, entry.Name, entry.Abbreviation));
    if (zplat::PrimaryLanguageOf(language) == LANG_GERMAN &&
        zplat::SubLanguageOf(language) == SUBLANG_GERMAN) {
      const zplat::TWindowsLocale* phoneBook =
          zplat::FindWindowsLocale(zplat::MakeLocaleID(language, SORT_GERMAN_PHONE_BOOK));
      if (phoneBook != nullptr) {
        locales.push_back(std::make_unique<TDataLocale>(this, phoneBook->LocaleID, phoneBook->Name,
                                                        phoneBook->Abbreviation));
      }
    }
  }
  // Case counts; names the collation ranks equal stand in byte order, so the list never
  // depends on how the sort ran.
  std::stable_sort(locales.begin(), locales.end(), [](const auto& a, const auto& b) {
    const int order =
        zplat::CompareLocaleText(USER_LOCALE_ID, a->Name().c_str(), b->Name().c_str(), 0, false);
    return order != 0 ? order < 0 : a->Name() < b->Name();
  });
  locales.insert(locales.begin(), std::make_unique<TDataLocale>(this, 0, "ANSI Standard", "ANSI"));
  FLocaleList = std::move(locales);
}

void TDataEngine::FreeLocales() { FLocaleList.clear(); }

bool TDataEngine::IsValidLocale(int32_t LocaleID) const {
  return LocaleID == 0 || zplat::IsLocaleInstalled(LocaleID);
}

bool TDataEngine::IsValidLocaleConstant(const std::string& LocaleConstant) const {
  return std::any_of(FLocaleList.begin(), FLocaleList.end(), [&](const auto& locale) {
    return zplat::CompareNoCase(locale->Name(), LocaleConstant) == 0;
  });
}

int32_t TDataEngine::ConvertLocaleConstantToID(const std::string& LocaleConstant) const {
  for (const auto& locale : FLocaleList) {
    if (zplat::CompareNoCase(locale->Name(), LocaleConstant) == 0) return locale->ID();
  }
  return 0;
}

std::string TDataEngine::ConvertIDToLocaleConstant(int32_t LocaleID) const {
  for (const auto& locale : FLocaleList) {
    if (locale->ID() == LocaleID) return locale->Name();
  }
  return {};
}

const TLocaleCharMap& TDataEngine::GetLocaleCharMap(int32_t LocaleID) const {
  for (const auto& locale : FLocaleList) {
    if (locale->ID() == LocaleID) return locale->GetCharMap();
  }
  return IdentityCharMap();
}

void TDataEngine::GetLocaleNames(std::vector<TLocaleName>& List) const {
  List.clear();
  for (const auto& locale : FLocaleList) List.push_back({locale->Name(), locale->ID()});
}

}  // namespace zeltim
