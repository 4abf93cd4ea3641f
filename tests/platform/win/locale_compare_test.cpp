#include "platform/win/locale_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/win/locale_table.h"
#include "tests/platform/win/locale_ids.h"

namespace zplat {
namespace {

using namespace test;

TEST(LocaleCompare, LengthLimitsEachText) {
  EXPECT_EQ(CompareLocaleText(ENGLISH, "ab", "abc", 3, false), -1);
  EXPECT_EQ(CompareLocaleText(ENGLISH, "ab", "abc", 2, false), 0);
  EXPECT_EQ(CompareLocaleText(ENGLISH, "abc", "ab", 0, false), 1);
  EXPECT_EQ(CompareLocaleText(ENGLISH, "abX", "abY", 2, false), 0);
}

TEST(LocaleCompare, WithoutLocaleBytesDecide) {
  EXPECT_EQ(CompareLocaleText(0, "abc", "ABC", 0, true), 0);
  EXPECT_EQ(CompareLocaleText(0, "abc", "ABC", 0, false), 1);
  EXPECT_EQ(CompareLocaleText(0, "ab", "abc", 0, false), -1);
  EXPECT_EQ(CompareLocaleText(0, "\x80", "A", 0, false), 1);
  EXPECT_EQ(CompareLocaleChar(0, '\x80', 'A'), 1);
  EXPECT_EQ(CompareLocaleChar(0, 'a', 'a'), 0);
  EXPECT_EQ(CompareLocaleChar(0, 'A', '\xFF'), -1);
  // Root case mapping in the engine's code page: dotless i upper-cases to I.
  EXPECT_EQ(CompareLocaleText(0, "\xFD", "I", 0, true), 0);
  EXPECT_EQ(CompareLocaleText(0, "i", "I", 0, true), 0);
}

TEST(LocaleCompare, WithoutLocaleNothingPastTheTerminatorIsRead) {
  // Exact-size heap copies: AddressSanitizer reports any byte read beyond them.
  auto text = [](const char* s) {
    auto copy = std::make_unique<char[]>(std::strlen(s) + 1);
    std::memcpy(copy.get(), s, std::strlen(s) + 1);
    return copy;
  };
  auto a = text("ab"), b = text("ab"), c = text("abc"), upper = text("AB");
  EXPECT_EQ(CompareLocaleText(0, a.get(), b.get(), 40, false), 0);
  EXPECT_EQ(CompareLocaleText(0, a.get(), c.get(), 40, false), -1);
  EXPECT_EQ(CompareLocaleText(0, c.get(), a.get(), 40, false), 1);
  EXPECT_EQ(CompareLocaleText(0, a.get(), upper.get(), 40, true), 0);
  EXPECT_EQ(CompareLocaleText(0, a.get(), c.get(), 2, true), 0);
  // Zero-filled fields compare as before: the bytes after the text are all zero.
  char field1[8] = "abc", field2[8] = "abd";
  EXPECT_EQ(CompareLocaleText(0, field1, field2, 8, false), -1);
  EXPECT_EQ(CompareLocaleText(0, field1, field2, 2, false), 0);
}

TEST(LocaleCompare, AccentsIgnoredCaseSignificant) {
  struct Case {
    int32_t Locale;
    const char* A;
    const char* B;
    bool IgnoreCase;
    int Expected;
  };
  // Windows-1254 bytes: 0xE2 a-circumflex, 0xFE s-cedilla, 0xFD dotless i, 0xDD dotted I,
  // 0xE7 c-cedilla. Windows-1252 (English, German): 0xE9 e-acute, 0xE4 a-diaeresis.
  const Case cases[] = {
      {TURKISH, "k\xE2r", "kar", false, 0},  // circumflex is an accent in Turkish
      {TURKISH, "\xFE", "s", false, 1},      // s-cedilla is a letter of its own, after s
      {TURKISH, "\xE7", "d", false, -1},     // c-cedilla sorts between c and d
      {TURKISH, "\xFD", "i", false, -1},     // dotless i before i
      {TURKISH, "\xFD", "I", false, -1},     // lower before upper of the same letter
      {TURKISH, "\xFD", "I", true, 0},       // I is the capital of dotless i
      {TURKISH, "i", "\xDD", true, 0},       // and dotted capital I that of i
      {TURKISH, "I", "i", true, -1},         // I and i are different letters
      {ENGLISH, "I", "i", true, 0},
      {ENGLISH, "caf\xE9", "cafe", false, 0},
      {ENGLISH, "a", "A", false, -1},
      {ENGLISH, "A", "a", false, 1},
      {ENGLISH, "Abc", "abd", false, -1},  // letters decide before case
      {ENGLISH, "ABC", "abc", true, 0},
      {ENGLISH, "a-b", "ab", false, -1},  // the string sort: a hyphen counts
      {GERMAN, "\xE4", "a", false, 0},
      {GERMAN_PHONE_BOOK, "\xE4", "ae", false, 0},  // the phone book spells umlauts out
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareLocaleText(c.Locale, c.A, c.B, 0, c.IgnoreCase), c.Expected)
        << std::hex << c.Locale << " " << c.A << " " << c.B;
  }
  EXPECT_EQ(CompareLocaleChar(TURKISH, '\xE2', 'a'), 0);
  EXPECT_EQ(CompareLocaleChar(TURKISH, 'a', 'A'), -1);
  EXPECT_EQ(CompareLocaleChar(TURKISH, '\xFE', 't'), -1);
}

TEST(LocaleCompare, UnknownLocaleFails) {
  EXPECT_EQ(CompareLocaleText(0x0411, "a", "b", 0, false), -2);
  EXPECT_EQ(CompareLocaleText(0x20409, "a", "b", 0, false), -2);
  EXPECT_EQ(CompareLocaleChar(0x7FFF, 'a', 'b'), -2);
}

TEST(LocaleCompare, EveryOfferedLocaleCompares) {
  for (auto list : {WindowsLocales(), WindowsSortVariants()}) {
    for (const TWindowsLocale& locale : list) {
      EXPECT_EQ(CompareLocaleChar(locale.LocaleID, 'a', 'b'), -1) << locale.Name;
      EXPECT_EQ(CompareLocaleText(locale.LocaleID, "ab", "AB", 0, true), 0) << locale.Name;
    }
  }
}

}  // namespace
}  // namespace zplat
