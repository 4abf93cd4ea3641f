/*
 * Pins the string helpers for cutting, searching, replacing, padding and splitting, and the
 * quoting of SQL strings. Positions count from 1, so a search can return 0 for "not found".
 * Several helpers look like twins but differ on short texts or zero counts, and the checks set
 * those differences side by side.
 */
#include "engine/storage/text/text_routines.h"

#include <gtest/gtest.h>

#include "engine/storage/text/sql_quoting.h"
#include "engine/storage/text/sql_text_functions.h"

namespace zeltim {
namespace {

TEST(TextRoutines, SubstringsFollowOneRule) {
  struct Case {
    int64_t From, Count;
    const char* Expected;
  };
  // A start below 1 is moved to 1 without shortening the count: from -5 with count 2 gives "ab",
  // not an empty text. A count past the end is cut to what is there.
  const Case mid[] = {{0, 3, "abc"}, {-5, 2, "ab"}, {1, 6, "abcdef"}, {4, 99, "def"},
                      {6, 1, "f"},   {7, 1, ""},    {2, 0, ""},       {2, -1, ""}};
  for (const auto& c : mid) {
    EXPECT_EQ(MidOfText("abcdef", c.From, c.Count), c.Expected) << c.From << "," << c.Count;
  }
  EXPECT_EQ(LeftOfText("abc", 5), "abc");
  EXPECT_EQ(LeftOfText("abc", 2), "ab");
  EXPECT_EQ(RightOfText("abc", 5), "abc");
  EXPECT_EQ(RightOfText("abc", 2), "bc");
  EXPECT_EQ(RightOfText("abc", 0), "");
  EXPECT_EQ(RightOfText("abc", -2), "");
}

TEST(TextRoutines, LeftAndRightOfTheSqlFunctionsDifferOnShortTexts) {
  EXPECT_EQ(CopyCharsFromLeft("abc", 5), "abc");
  // Asking for more characters than there are gives nothing here, while RightOfText returns the
  // whole text.
  EXPECT_EQ(CopyCharsFromRight("abc", 5), "");
  EXPECT_EQ(CopyCharsFromRight("abc", 3), "abc");
  EXPECT_EQ(CopyCharsFromRight("abc", 2), "bc");
  EXPECT_EQ(CopyCharsFromLeft("abc", 0), "");
  EXPECT_EQ(CopyCharsFromRight("abc", -1), "");
}

TEST(TextRoutines, Searching) {
  EXPECT_EQ(FindInText(".", "a.b.c"), 2);
  EXPECT_EQ(FindLastInText(".", "a.b.c"), 4);
  EXPECT_EQ(FindLastInText("x", "abc"), 0);
  EXPECT_EQ(FindLastInText("x", ""), 0);
  EXPECT_EQ(FindLastInText("bc", "abcbc"), 4);
  // An empty search text is never found, which also keeps the counting and replacing below from
  // matching everywhere.
  EXPECT_EQ(FindLastInText("", "abc"), 0);
  EXPECT_EQ(PCharPosition("cd", "abcdcd"), 3);
  EXPECT_EQ(PCharPosition("", "abc"), 0);
  EXPECT_EQ(PCharPosition("x", "abc"), 0);
  EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);  // non-overlapping
  EXPECT_EQ(CountOccurrences("", "abc"), 0);
}

TEST(TextRoutines, Replacing) {
  // Two pairs are replaced from the left and the fifth a is left over, hence "bba".
  EXPECT_EQ(ReplaceAllInPChar("aa", "b", "aaaaa"), "bba");
  EXPECT_EQ(ReplaceAllInPChar("a", "aa", "aba"), "aabaa");  // no rescanning of replacements
  EXPECT_EQ(ReplaceAllInPChar("x", "y", "abc"), "abc");
  EXPECT_EQ(ReplaceAllInPChar("", "y", "abc"), "abc");
  EXPECT_EQ(ReplaceAllInPChar("b", "b", "abc"), "abc");
  EXPECT_EQ(ReplacedTextLength("aa", "b", "aaaaa"), 3);
  // Both a's become three characters and the b stays: 3 + 1 + 3 = 7.
  EXPECT_EQ(ReplacedTextLength("a", "xyz", "aba"), 7);
}

TEST(TextRoutines, TrimPadRepeat) {
  std::string s = "xxabcxx";
  TrimCharLeft(s, 'x');
  EXPECT_EQ(s, "abcxx");
  TrimCharRight(s, 'x');
  EXPECT_EQ(s, "abc");
  s = "xxxx";
  TrimCharBoth(s, 'x');
  EXPECT_EQ(s, "");
  EXPECT_EQ(PadTextLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadTextRight("7", 3, '.'), "7..");
  EXPECT_EQ(PadTextLeft("1234", 3, '0'), "1234");
  EXPECT_EQ(ReplicateText("ab", 3), "ababab");
  EXPECT_EQ(ReplicateText("ab", 0), "");
  // A count of 0 still yields the text once, unlike ReplicateText.
  EXPECT_EQ(ReplicatePChar("ab", 0), "ab");
  EXPECT_EQ(ReplicatePChar("ab", 2), "abab");
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "abc");
}

TEST(TextRoutines, Splitting) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a,b,", {"a", "b"}}, {"a,,b", {"a", "", "b"}}, {",a", {"", "a"}}, {"", {}}, {"abc", {"abc"}},
  };
  // The old entry shows that each split replaces the list's contents. A delimiter at the very end
  // adds no empty item, but one at the start or a doubled one does.
  std::vector<std::string> list = {"stale"};
  for (const auto& [text, items] : cases) {
    SplitTextToList(text, ",", list);
    EXPECT_EQ(list, items) << text;
  }
  std::string rest = "one::two::three", item;
  // The first item and its delimiter are cut from rest itself; without a delimiter the item takes
  // everything and rest ends up empty.
  CutFirstItem(rest, "::", item);
  EXPECT_EQ(item, "one");
  EXPECT_EQ(rest, "two::three");
  rest = "single";
  CutFirstItem(rest, "::", item);
  EXPECT_EQ(item, "single");
  EXPECT_EQ(rest, "");
}

TEST(SqlQuoting, QuoteSQLString) {
  // Control characters stand outside the quotes as # and their decimal code, joined by +. The
  // result begins with a quoted part even if that is empty, so "\r" gives ''+#13, but no empty
  // part is added at the end.
  const std::pair<std::string, const char*> cases[] = {
      {"", "''"},         {"a'b", "'a''b'"}, {"a\r\nb", "'a'+#13+#10+'b'"},
      {"\r", "''+#13"},   {"a\t", "'a'+#9"}, {"\x01'", "''+#1+''''"},
      {"\xC7", "'\xC7'"},  // 8-bit letters are no control characters
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(QuoteSQLString(text), quoted) << quoted;
}

TEST(SqlQuoting, UndoubleQuotes) {
  EXPECT_EQ(UndoubleQuotes('"', "a\"\"b"), "a\"b");
  // Each pair shrinks once, so four quotes give two and not one.
  EXPECT_EQ(UndoubleQuotes('"', "\"\"\"\""), "\"\"");
  EXPECT_EQ(UndoubleQuotes('"', "a''b"), "a''b");
  EXPECT_EQ(UndoubleQuotes('\'', "'it''s'"), "'it's'");
  // A blank as the quote character means that pairs of either kind are halved.
  EXPECT_EQ(UndoubleQuotes(' ', "a''b\"\"c"), "a'b\"c");
  EXPECT_EQ(UndoubleQuotes(' ', "'\""), "'\"");  // different quotes are no pair
}

}  // namespace
}  // namespace zeltim
