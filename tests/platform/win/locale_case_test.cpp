#include "platform/win/locale_case.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/win/locale_ids.h"

namespace zplat {
namespace {

using namespace test;

std::string Upper(int32_t Locale, std::string Text) {
  UpperLocaleText(Locale, Text.data());
  return Text;
}

std::string Lower(int32_t Locale, std::string Text) {
  LowerLocaleText(Locale, Text.data());
  return Text;
}

TEST(LocaleCase, TurkishAndRootMappingOnWindows1254) {
  // 0xDD dotted capital I, 0xFD dotless i, 0xFE s-cedilla, 0xDE its capital, 0xF0 g-breve,
  // 0xD0 its capital, 0xE7 c-cedilla, 0xC7 its capital.
  struct Case {
    int32_t Locale;
    const char* Text;
    const char* Upper;
    const char* Lower;
  };
  const Case cases[] = {
      {TURKISH, "i\xFD", "\xDDI", "i\xFD"},
      {TURKISH, "I\xDD", "I\xDD", "\xFDi"},
      {AZERI, "i", "\xDD", "i"},
      {TURKISH, "\xFE\xF0\xE7 giden",
       "\xDE\xD0\xC7 G\xDD"
       "DEN",
       "\xFE\xF0\xE7 giden"},
      {TURKISH,
       "G\xDD"
       "DEN I",
       "G\xDD"
       "DEN I",
       "giden \xFD"},
      {0, "i\xFD", "II", "i\xFD"},
      {0, "I\xDD", "I\xDD", "ii"},
      {0, "\xFE\xF0\xE7 giden", "\xDE\xD0\xC7 GIDEN", "\xFE\xF0\xE7 giden"},
      {ENGLISH, "giden", "GIDEN", "giden"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Upper(c.Locale, c.Text), c.Upper) << c.Locale << " " << c.Text;
    EXPECT_EQ(Lower(c.Locale, c.Text), c.Lower) << c.Locale << " " << c.Text;
  }
}

TEST(LocaleCase, LengthIsKept) {
  // sharp s has no single upper-case letter; micro sign upper-cases to Greek Mu, which the
  // code page lacks; y-diaeresis upper-cases to 0x9F in both code pages.
  EXPECT_EQ(Upper(0, "\xDF\xB5\xFF"), "\xDF\xB5\x9F");
  EXPECT_EQ(Upper(ENGLISH, "\xDF\xB5\xFF"), "\xDF\xB5\x9F");
  EXPECT_EQ(Lower(0, "\x9F"), "\xFF");
  // Russian text is read in Windows-1251: 0xE0 is Cyrillic a, 0xC0 its capital.
  EXPECT_EQ(Upper(RUSSIAN, "\xE0z"), "\xC0Z");
  EXPECT_EQ(Upper(0, ""), "");
}

TEST(LocaleCase, UnknownLocaleLeavesTheText) {
  EXPECT_EQ(Upper(0x0411, "abc"), "abc");
  EXPECT_EQ(LocaleCaseTables(0x0411), nullptr);
}

}  // namespace
}  // namespace zplat
