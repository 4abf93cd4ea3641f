/*
 * Pins mask matching in two styles: file masks, where * is the wildcard, and SQL style, where %
 * and _ are. The whole text has to match the mask, so an empty mask fits only an empty text. Case
 * counts only on request.
 */
#include "engine/storage/text/wildcard_match.h"

#include <gtest/gtest.h>

namespace zeltim {
namespace {

struct WildcardCase {
  const char *Text, *Mask;
  bool SQLStyle;
  // An empty string means no escape character; otherwise the character after it in the mask is
  // taken literally, so "a!*" matches "a*" but not "ab".
  const char* Escape;
  bool CaseSensitive, Expected;
};

TEST(WildcardMatch, FileMasksAndSqlStyle) {
  const WildcardCase cases[] = {
      {"Table.DAT", "*.dat", false, "", false, true},
      {"Table.DAT", "*.dat", false, "", true, false},
      {"x", "", false, "", false, false},
      {"", "*", false, "", false, true},
      {"", "", false, "", false, true},
      {"", "a", false, "", false, false},
      {"abc", "a*c", false, "", true, true},
      {"ac", "a*c", false, "", true, true},
      {"abc", "a?c", false, "", true, false},  // "?" is an ordinary character
      {"a?c", "a?c", false, "", true, true},
      {"aXbXc", "*X*c", false, "", true, true},
      {"abcbd", "*b*d", false, "", true, true},
      {"abcbe", "*b*d", false, "", true, false},
      {"abc", "a_c", true, "", true, true},
      {"ac", "a_c", true, "", true, false},
      {"abc", "a%", true, "", true, true},
      {"a%c", "a\\%c", true, "\\", true, true},
      {"abc", "a\\%c", true, "\\", true, false},
      {"a*", "a!*", false, "!", true, true},
      {"ab", "a!*", false, "!", true, false},
      {"a!", "a!", false, "!", true, true},  // a trailing escape is an ordinary character
      // Stars at the end take nothing, however many there are.
      {"", "**", false, "", false, true},
      {"abc", "abc**", false, "", false, true},
      {"", "%%", true, "", false, true},
  };
  // In "abcbd" against "*b*d" the first star takes "a" and the second "cb"; "abcbe" fails for want
  // of a final d.
  for (const auto& c : cases) {
    EXPECT_EQ(MatchWildcard(c.Text, c.Mask, c.SQLStyle, c.Escape, c.CaseSensitive), c.Expected)
        << "'" << c.Text << "' against '" << c.Mask << "'";
  }
}

TEST(WildcardMatch, ManyStarsStayFast) {
  // Backtracking through recursion would take exponential time here.
  std::string text(200, 'a');
  // The text has no b, so the mask must fail, and only after the stars have been tried.
  EXPECT_FALSE(MatchWildcard(text, "*a*a*a*a*a*a*a*a*a*a*b", false, "", true));
}

}  // namespace
}  // namespace zeltim
