// A typed period password against the stored one: compared as the table would store the
// typed text, letter case counting.
#include "app/data/period_password.h"

#include <gtest/gtest.h>

namespace korvadin {
namespace {

TEST(PeriodPasswordTest, ComparesTheTypedTextInItsStoredForm) {
  struct Case {
    const char* typed;
    const char* stored;
    bool matches;
  };
  const Case cases[] = {
      {"abc", "abc", true},
      {"abc ", "abc", true},   // trailing blanks are not stored
      {" abc", "abc", false},  // leading ones are
      {"ABC", "abc", false},
      {"Şİıi", "Şİıi", true},
      {"łódź", "?ód?", true},  // letters the code page lacks are stored as "?"
      {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PeriodPasswordMatches(c.typed, c.stored), c.matches) << c.typed << "|" << c.stored;
}

}  // namespace
}  // namespace korvadin
