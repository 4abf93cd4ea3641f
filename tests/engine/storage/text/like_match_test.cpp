/*
 * Pins LIKE matching, where % takes any run of characters, empty included, and _ takes exactly
 * one. A table of cases runs with locale 0, which compares plain bytes, and further checks use a
 * Turkish locale, where some accents are ignored. The last test covers the character and word-list
 * comparisons that take the same locale argument.
 */
#include "engine/storage/text/like_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/locales/locale_chars.h"
#include "tests/platform/win/locale_ids.h"

namespace zeltim {
namespace {

using zplat::test::TURKISH;

struct LikeCase {
  const char *Text, *Pattern;
  char Escape;
  bool Expected;
};

TEST(LikeMatch, BytewiseWithoutLocale) {
  const LikeCase cases[] = {
      {"abc", "a%c", 0, true},
      {"abc", "a_c", 0, true},
      {"ac", "a_c", 0, false},
      {"a%c", "a\\%c", '\\', true},
      {"abc", "a\\%c", '\\', false},
      {"a_c", "a\\_c", '\\', true},
      {"abc", "a\\_c", '\\', false},
      {"a\\", "a\\\\", '\\', true},
      {"ab", "a\\", '\\', false},  // a dangling escape matches nothing
      {"", "%", 0, true},
      {"abc", "%b", 0, false},
      {"aXbXc", "%X%c", 0, true},
      {"abcabd", "%ab_", 0, true},
      {"abcabd", "a%b%e", 0, false},
      {"mississippi", "%iss%ppi", 0, true},
      {"abc", "abc", 0, true},
      {"abc", "ab", 0, false},
      {"ab", "abc", 0, false},
      {"", "", 0, true},
      {"", "_", 0, false},
      {"abc", "ABC", 0, false},
      {"\xE7", "_", 0, true},
      // Wildcards left over when the text is used up match nothing.
      {"a", "a%%", 0, true},
      {"", "%%", 0, true},
      {"ab", "a%%%", 0, true},
      {"a", "a%\\%", '\\', false},
      {"a", "a%_", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchLikePattern(0, c.Text, c.Pattern, c.Escape), c.Expected)
        << "'" << c.Text << "' LIKE '" << c.Pattern << "'";
  }
}

TEST(LikeMatch, LongTextWithManyWildcards) {
  // Without a b in the text the match has to fail, yet every wildcard could take thousands of
  // different lengths. A matcher that tried all combinations would practically never return.
  const std::string text(5000, 'a');
  EXPECT_FALSE(MatchLikePattern(0, text.c_str(), "%a%a%a%a%a%a%a%a%b", 0));
  EXPECT_TRUE(MatchLikePattern(0, (text + "b").c_str(), "%a%a%a%a%a%a%a%a%b", 0));
}

TEST(LikeMatch, UnderALocaleAccentsDoNotCountButCaseDoes) {
  // Windows-1254: 0xE2 is a with circumflex, an accented a; 0xE7 (c with cedilla) is a
  // letter of its own in Turkish.
  EXPECT_TRUE(MatchLikePattern(TURKISH, "k\xE2r", "kar", 0));
  EXPECT_FALSE(MatchLikePattern(0, "k\xE2r", "kar", 0));
  // The literal is split because a hex escape runs on through all following hex digits, and the a
  // of "ay" is one.
  EXPECT_FALSE(MatchLikePattern(TURKISH,
                                "\xE7"
                                "ay",
                                "cay", 0));
  EXPECT_FALSE(MatchLikePattern(TURKISH, "Kar", "kar", 0));
  // The first % takes everything before "bah", _ takes the single byte 0xE7, and the last % takes
  // "si".
  EXPECT_TRUE(MatchLikePattern(TURKISH,
                               "\xE7"
                               "ay bah\xE7"
                               "esi",
                               "%bah_e%", 0));
}

TEST(LocaleChars, CompareAndLists) {
  const char* text = "ab";
  const char* p = text;
  NextCharPointer(TURKISH, p);
  EXPECT_EQ(p, text + 1);
  // Bytes compare as unsigned: 0x80 is 128 and sorts after A (65), whereas a signed char would put
  // it first.
  EXPECT_EQ(CompareMBChars(0, "\x80", "A"), 1);
  EXPECT_EQ(LocaleCharCompare(0, 'a', 'b'), -1);
  EXPECT_EQ(LocaleCharCompare(TURKISH, '\xE2', 'a'), 0);
  EXPECT_NE(LocaleCharCompare(TURKISH, '\xE7', 'c'), 0);

  const std::vector<std::string> words = {"THE", "AND"};
  const std::vector<std::string> lower = {"the", "and"};
  const std::vector<std::string> other = {"THE", "OR"};
  const std::vector<std::string> shorter = {"THE"};
  // Word lists ignore case even with locale 0, unlike the LIKE patterns above.
  EXPECT_TRUE(SameLocaleLists(0, &words, &lower));
  EXPECT_TRUE(SameLocaleLists(TURKISH, &words, &words));
  EXPECT_FALSE(SameLocaleLists(0, &words, &other));
  EXPECT_FALSE(SameLocaleLists(0, &words, &shorter));
  // A null list equals only another null list, not a filled one.
  EXPECT_FALSE(SameLocaleLists(0, &words, nullptr));
  EXPECT_TRUE(SameLocaleLists(0, nullptr, nullptr));
}

}  // namespace
}  // namespace zeltim
