#include "platform/win/locale_text.h"

#include <gtest/gtest.h>

namespace zplat {
namespace {

TEST(CompareNoCase, RootCaseFolding) {
  struct Case {
    const char* A;
    const char* B;
    int Expected;
  };
  const Case cases[] = {
      {"GIDEN", "giden", 0},
      {"Gelen", "GELEN", 0},
      {"", "", 0},
      {"a", "", 1},
      {"", "a", -1},
      {"abc", "ABD", -1},
      {"ABD", "abc", 1},
      {"ab", "ABC", -1},
      {"\xC7\xD6\xDC", "\xE7\xF6\xFC", 0},  // C-cedilla, O and U with diaeresis
      {"\xDE", "\xFE", 0},                  // S-cedilla
      {"I", "\xFD", -1},                    // root rules: I is the capital of i only
      {"Stra\xDF"
       "e",
       "STRASSE", 0},  // sharp s folds to ss
      {"_", "a", -1},
      {"a", "B", -1},
      {"xa\xC7", "XA\xE7", 0},  // ASCII first, then a letter of the code page
      {"Ma\xDF"
       "e",
       "MASSE", 0},
      {"Ma\xDF", "MASSE", -1},  // folding, not upper-casing: '_' sorts before 'a'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNoCase(c.A, c.B), c.Expected) << c.A << " " << c.B;
    EXPECT_EQ(CompareNoCase(c.B, c.A), -c.Expected) << c.B << " " << c.A;
  }
}

}  // namespace
}  // namespace zplat
