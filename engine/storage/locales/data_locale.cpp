#include "engine/storage/locales/data_locale.h"

#include <algorithm>
#include <utility>

#include "platform/win/locale_compare.h"

namespace zeltim {

const TLocaleCharMap& IdentityCharMap() {
  static const TLocaleCharMap map = [] {
    TLocaleCharMap result;
    for (int i = 0; i < 256; ++i) result[i] = static_cast<char>(i);
    return result;
  }();
  return map;
}

TLocaleCharMap BuildLocaleCharMap(int32_t LocaleID) {
  TLocaleCharMap map = IdentityCharMap();
  // -2 answers a locale that cannot compare at all; it would break the sort's ordering.
  if (LocaleID == 0 || zplat::CompareLocaleChar(LocaleID, 'a', 'a') == -2) return map;
  // The byte value breaks every tie, so the order is total: any correct sort gives this map.
  std::stable_sort(map.begin() + 32, map.end(), [LocaleID](char a, char b) {
    const int order = zplat::CompareLocaleChar(LocaleID, a, b);
    if (order != 0) return order < 0;
    return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
  });
  return map;
}

TDataLocale::TDataLocale(TDataEngine* Owner, int32_t ID, std::string Name, std::string ShortName)
    : FDataEngine(Owner), FID(ID), FName(std::move(Name)), FShortName(std::move(ShortName)) {}

const TLocaleCharMap& TDataLocale::GetCharMap() const {
  if (!FCharMapBuilt.load(std::memory_order_acquire)) {
    std::lock_guard guard(FCharMapSection);
    if (!FCharMapBuilt.load(std::memory_order_relaxed)) {
      FCharMap = BuildLocaleCharMap(FID);
      FCharMapBuilt.store(true, std::memory_order_release);
    }
  }
  return FCharMap;
}

}  // namespace zeltim
