/*
 * Walks the locale table and looks its entries up again by identifier, then checks which
 * identifiers count as installed and how identifiers are built and split.
 */
#include "platform/win/locale_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/win/locale_ids.h"

namespace zplat {
namespace {

TEST(LocaleTable, EntriesAreOrderedAndComplete) {
  int32_t previous = 0;
  std::set<std::string> abbreviations;
  for (const TWindowsLocale& locale : WindowsLocales()) {
    // Starting from 0, this demands positive, strictly rising identifiers, so a duplicate fails
    // too.
    EXPECT_GT(locale.LocaleID, previous);
    EXPECT_LE(locale.LocaleID, 0xFFFF) << locale.Name;  // default sort only
    previous = locale.LocaleID;
    EXPECT_EQ(std::string(locale.Abbreviation).size(), 3u) << locale.Name;
    EXPECT_TRUE(abbreviations.insert(locale.Abbreviation).second) << locale.Abbreviation;
    // Compares addresses: the lookup must return the table's own entry, which is why the loop
    // binds by reference.
    EXPECT_EQ(FindWindowsLocale(locale.LocaleID), &locale);
  }
  const TWindowsLocale* turkish = FindWindowsLocale(0x041F);
  ASSERT_NE(turkish, nullptr);
  EXPECT_STREQ(turkish->Name, "Turkish (Turkey)");
  EXPECT_STREQ(turkish->Abbreviation, "TRK");
  EXPECT_EQ(turkish->AnsiCodePage, 1254);
  const TWindowsLocale* phoneBook = FindWindowsLocale(0x10407);
  ASSERT_NE(phoneBook, nullptr);
  EXPECT_STREQ(phoneBook->Name, "German (German Phone Book)");
  EXPECT_STREQ(phoneBook->Abbreviation, "DEP");
  EXPECT_EQ(WindowsLocaleIndex(*phoneBook), WindowsLocaleCount() - 1);
}

TEST(LocaleTable, InstalledLocales) {
  for (int32_t id : {0x0409, 0x041F, 0x0407, 0x10407, 0x040C, 0x0419, 0x0809}) {
    EXPECT_TRUE(IsLocaleInstalled(id)) << std::hex << id;
  }
  // 0x20407 differs from the installed 0x0407 and 0x10407 only above the low 16 bits, so those
  // bits must count.
  for (int32_t id : {0, 0x0411, 0x0804, 0x20407, -1}) {
    EXPECT_FALSE(IsLocaleInstalled(id)) << std::hex << id;
  }
}

TEST(LocaleTable, IdentifierArithmetic) {
  EXPECT_EQ(MakeLanguageID(0x1F, 1), 0x041F);
  EXPECT_EQ(MakeLanguageID(0x07, 1), 0x0407);
  EXPECT_EQ(MakeLocaleID(0x0407, 1), 0x10407);
  // The low ten bits of 0x0C0A give 0x0A; 0x0C0A >> 10 gives 3.
  EXPECT_EQ(PrimaryLanguageOf(0x0C0A), 0x0A);
  EXPECT_EQ(SubLanguageOf(0x0C0A), 3);
}

}  // namespace
}  // namespace zplat
