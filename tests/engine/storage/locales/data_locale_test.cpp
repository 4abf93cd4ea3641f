#include "engine/storage/locales/data_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/win/locale_compare.h"
#include "platform/win/locale_table.h"
#include "tests/platform/win/locale_ids.h"

namespace zeltim {
namespace {

using zplat::test::TURKISH;

// Place of character C in Map.
int PlaceOf(const TLocaleCharMap& Map, unsigned char C) {
  return static_cast<int>(std::find(Map.begin(), Map.end(), static_cast<char>(C)) - Map.begin());
}

// Turkish letters in Windows-1254 between their neighbours: Ç after C, Ğ after G, the dotless
// and the dotted i after H (dotless first), Ö after O, Ş after S, Ü after U, in both cases.
TEST(DataLocale, TurkishMapPlacesTurkishLetters) {
  const TLocaleCharMap map = TDataLocale(nullptr, TURKISH).GetCharMap();
  struct Order {
    unsigned char Before, Letter, After;
  };
  const Order orders[] = {
      {'C', 0xC7, 'D'},  {'c', 0xE7, 'd'},   // Ç ç
      {'G', 0xD0, 'H'},  {'g', 0xF0, 'h'},   // Ğ ğ
      {'H', 0xFD, 0xDD}, {0xFD, 0xDD, 'J'},  // ı before İ, both between H and J
      {'h', 0xFD, 'i'},  {'i', 0xDD, 'j'},   // ı ... i, İ ... j
      {'O', 0xD6, 'P'},  {'o', 0xF6, 'p'},   // Ö ö
      {'S', 0xDE, 'T'},  {'s', 0xFE, 't'},   // Ş ş
      {'U', 0xDC, 'V'},  {'u', 0xFC, 'v'},   // Ü ü
  };
  for (const Order& o : orders) {
    EXPECT_LT(PlaceOf(map, o.Before), PlaceOf(map, o.Letter)) << int(o.Letter);
    EXPECT_LT(PlaceOf(map, o.Letter), PlaceOf(map, o.After)) << int(o.Letter);
  }
}

TEST(DataLocale, AnsiStandardMapIsTheIdentity) {
  TDataLocale ansi(nullptr, 0, "ANSI Standard", "ANSI");
  EXPECT_EQ(ansi.GetCharMap(), IdentityCharMap());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<unsigned char>(IdentityCharMap()[i]), i);
  // A locale the engine does not offer has nothing to sort by.
  EXPECT_EQ(BuildLocaleCharMap(0x0404), IdentityCharMap());
}

// Every map keeps the control characters in place and orders the rest strictly: each
// neighbour pair either collates in order or collates equal with the lower byte first. That
// order is total, so the map is the only one the locale allows, on every run and thread.
TEST(DataLocale, EveryMapIsTheOnePermutationItsLocaleAllows) {
  for (const zplat::TWindowsLocale& locale : zplat::WindowsLocales()) {
    const TLocaleCharMap map = BuildLocaleCharMap(locale.LocaleID);
    std::vector<unsigned char> bytes(map.begin(), map.end());
    for (int i = 0; i < 32; ++i) ASSERT_EQ(bytes[i], i) << locale.ICULocale;
    std::vector<unsigned char> sorted(bytes.begin() + 32, bytes.end());
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 224; ++i) ASSERT_EQ(sorted[i], i + 32) << locale.ICULocale;
    for (int i = 32; i < 255; ++i) {
      const int order = zplat::CompareLocaleChar(locale.LocaleID, map[i], map[i + 1]);
      ASSERT_TRUE(order < 0 || (order == 0 && bytes[i] < bytes[i + 1]))
          << locale.ICULocale << " at " << i;
    }
  }
}

TEST(DataLocale, MapIsBuiltOnceWhenThreadsRace) {
  TDataLocale locale(nullptr, TURKISH, "Turkish (Turkey)", "TRK");
  EXPECT_FALSE(locale.CharMapBuilt());
  std::vector<const TLocaleCharMap*> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] { seen[t] = &locale.GetCharMap(); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(locale.CharMapBuilt());
  for (const TLocaleCharMap* map : seen) EXPECT_EQ(map, seen[0]);
  EXPECT_EQ(*seen[0], BuildLocaleCharMap(TURKISH));
}

}  // namespace
}  // namespace zeltim
