/*
 * Tests the engine's list of locales and the lookups built on it: ID to name, name to ID, validity
 * checks and character maps. The fixture initializes a new engine for each test, which fills the
 * list, and Reset empties it until the next Initialize. Lookups that find nothing do not throw but
 * fall back to 0, an empty name or the identity map.
 */
#include <gtest/gtest.h>

#include "engine/storage/engine/data_engine.h"
#include "platform/win/locale_compare.h"
#include "platform/win/locale_table.h"
#include "tests/platform/win/locale_ids.h"

namespace zeltim {
namespace {

using zplat::test::GERMAN;
using zplat::test::GERMAN_PHONE_BOOK;
using zplat::test::TURKISH;

class DataEngineLocales : public ::testing::Test {
 protected:
  void SetUp() override { Engine.Initialize("zeltim.lck"); }
  TDataEngine Engine;
};

TEST_F(DataEngineLocales, ListStartsWithAnsiStandardThenSortsByName) {
  const auto& list = Engine.LocaleList();
  // Every offered locale, plus "ANSI Standard" and the German phone book sort.
  ASSERT_EQ(list.size(), zplat::WindowsLocales().size() + 2);
  EXPECT_EQ(list[0]->ID(), 0);
  EXPECT_EQ(list[0]->Name(), "ANSI Standard");
  EXPECT_EQ(list[0]->ShortName(), "ANSI");
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->DataEngine(), &Engine);
  // Starts at 2 because "ANSI Standard" at 0 stands outside the sort order, so entry 1 has no
  // sorted neighbour before it.
  for (size_t i = 2; i < list.size(); ++i) {
    EXPECT_LE(zplat::CompareLocaleText(0x0409, list[i - 1]->Name().c_str(), list[i]->Name().c_str(),
                                       0, false),
              0)
        << list[i - 1]->Name() << " / " << list[i]->Name();
  }
  const TDataLocale* phoneBook = nullptr;
  for (const auto& locale : list) {
    if (locale->ID() == GERMAN_PHONE_BOOK) phoneBook = locale.get();
  }
  ASSERT_NE(phoneBook, nullptr);
  EXPECT_EQ(phoneBook->Name(), "German (German Phone Book)");
  EXPECT_EQ(phoneBook->ShortName(), "DEP");
}

TEST_F(DataEngineLocales, IDsAndNamesConvertBothWays) {
  EXPECT_EQ(Engine.ConvertLocaleConstantToID("German (Germany)"), GERMAN);
  // Letter case does not matter in names, but the whole name must match: "Turkish" alone is
  // refused below.
  EXPECT_EQ(Engine.ConvertLocaleConstantToID("german (german phone book)"), GERMAN_PHONE_BOOK);
  EXPECT_EQ(Engine.ConvertLocaleConstantToID("TURKISH (TURKEY)"), TURKISH);
  EXPECT_EQ(Engine.ConvertLocaleConstantToID("ANSI Standard"), 0);
  // An unknown name gives 0, the same as "ANSI Standard". Only IsValidLocaleConstant tells the two
  // apart.
  EXPECT_EQ(Engine.ConvertLocaleConstantToID("Klingon"), 0);
  EXPECT_EQ(Engine.ConvertIDToLocaleConstant(TURKISH), "Turkish (Turkey)");
  EXPECT_EQ(Engine.ConvertIDToLocaleConstant(0), "ANSI Standard");
  EXPECT_EQ(Engine.ConvertIDToLocaleConstant(0x0404), "");
  EXPECT_TRUE(Engine.IsValidLocaleConstant("turkish (turkey)"));
  EXPECT_TRUE(Engine.IsValidLocaleConstant("ansi standard"));
  EXPECT_FALSE(Engine.IsValidLocaleConstant("Turkish"));
  // 0 needs no system locale; the others must be offered.
  EXPECT_TRUE(Engine.IsValidLocale(0));
  EXPECT_TRUE(Engine.IsValidLocale(TURKISH));
  EXPECT_TRUE(Engine.IsValidLocale(GERMAN_PHONE_BOOK));
  EXPECT_FALSE(Engine.IsValidLocale(0x0404));
  // This is the Turkish language ID 0x041F with sort order 2 in the bits above it, so a known
  // language does not make an unlisted sort valid.
  EXPECT_FALSE(Engine.IsValidLocale(0x2041F));
}

TEST_F(DataEngineLocales, NamesListedWithTheirIDs) {
  // The stale entry shows that GetLocaleNames replaces what the vector held rather than adding to
  // it.
  std::vector<TLocaleName> names{{"stale", 99}};
  Engine.GetLocaleNames(names);
  ASSERT_EQ(names.size(), Engine.LocaleList().size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].Name, Engine.LocaleList()[i]->Name());
    EXPECT_EQ(names[i].ID, Engine.LocaleList()[i]->ID());
  }
}

TEST_F(DataEngineLocales, CharMapsOfListedLocalesElseAnsiStandard) {
  const TLocaleCharMap& turkish = Engine.GetLocaleCharMap(TURKISH);
  EXPECT_EQ(turkish, BuildLocaleCharMap(TURKISH));
  // Compares addresses, not contents, so a map rebuilt or copied for each call would fail here.
  EXPECT_EQ(&Engine.GetLocaleCharMap(TURKISH), &turkish);  // built once, kept by the locale
  EXPECT_NE(turkish, IdentityCharMap());
  EXPECT_EQ(Engine.GetLocaleCharMap(0), IdentityCharMap());
  // An ID that is not in the list gets the identity map instead of an error.
  EXPECT_EQ(Engine.GetLocaleCharMap(0x0404), IdentityCharMap());
}

TEST_F(DataEngineLocales, ResetFreesTheListAndInitializeBuildsItOnce) {
  const size_t count = Engine.LocaleList().size();
  Engine.Initialize("zeltim.lck");  // no second fill without a reset
  EXPECT_EQ(Engine.LocaleList().size(), count);
  Engine.Reset();
  EXPECT_TRUE(Engine.LocaleList().empty());
  // With the list empty, even a real locale name is unknown and gives 0, and its character map
  // falls back to the identity map.
  EXPECT_EQ(Engine.ConvertLocaleConstantToID("Turkish (Turkey)"), 0);
  EXPECT_EQ(Engine.GetLocaleCharMap(TURKISH), IdentityCharMap());
  Engine.Initialize("zeltim.lck");
  EXPECT_EQ(Engine.LocaleList().size(), count);
}

}  // namespace
}  // namespace zeltim
