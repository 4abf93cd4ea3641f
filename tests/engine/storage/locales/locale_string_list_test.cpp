/*
 * Exercises a string list that keeps its items sorted without regard to case, under byte order or
 * a chosen locale. The tests fill a list through AddAll and then check the stored order, the
 * lookups by whole text, by starred item and by prefix, and the handling of duplicates. Lookups
 * report through both a result and an index, so most cases check the two together. After each
 * change of locale the list is sorted again before it is searched.
 */
#include "engine/storage/locales/locale_string_list.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/rtl/exceptions.h"

namespace zeltim {
namespace {

void AddAll(TLocaleStringList& List, std::initializer_list<const char*> Items) {
  for (const char* Item : Items) List.Add(Item);
}

// Copies the items in stored order, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> Items(const TLocaleStringList& List) {
  std::vector<std::string> Result;
  for (int32_t I = 0; I < List.Count(); ++I) Result.push_back(List.Strings(I));
  return Result;
}

TEST(LocaleStringList, NewListIsSortedIgnoresDuplicatesWithoutCaseAndHasNoLocale) {
  TLocaleStringList List;
  EXPECT_EQ(List.GetLocaleID(), 0);
  EXPECT_EQ(List.Duplicates(), TDuplicates::dupIgnore);
  AddAll(List, {"pear", "Apple", "fig", "APPLE", "Fig"});
  // The first spelling added stays: "APPLE" and "Fig" are dropped in favour of "Apple" and "fig".
  EXPECT_EQ(Items(List), (std::vector<std::string>{"Apple", "fig", "pear"}));
  // Adding an ignored duplicate returns the position of the item already there.
  EXPECT_EQ(List.Add("PEAR"), 2);
}

TEST(LocaleStringList, FindAnswersThePositionOfTheItemOrWhereItWouldGo) {
  TLocaleStringList List;
  int32_t Index = -1;
  EXPECT_FALSE(List.Find("x", Index));
  EXPECT_EQ(Index, 0);

  AddAll(List, {"abc", "ghi", "mno"});
  struct {
    const char* Text;
    bool Found;
    int32_t Index;
  } const Cases[] = {
      {"ABC", true, 0},  {"Mno", true, 2},   {"a", false, 0},
      {"def", false, 1}, {"ghij", false, 2}, {"zzz", false, 3},
  };
  // On a miss the index is the insertion place: "ghij" sorts after "ghi" at 1 and before "mno",
  // giving 2.
  for (const auto& Case : Cases) {
    EXPECT_EQ(List.Find(Case.Text, Index), Case.Found) << Case.Text;
    EXPECT_EQ(Index, Case.Index) << Case.Text;
  }
}

TEST(LocaleStringList, ItemEndingInStarMatchesEveryTextThatBeginsWithIt) {
  TLocaleStringList List;
  AddAll(List, {"and", "temp*", "the", "zero"});
  int32_t Index = -1;
  // The star may stand for nothing, so "temp" itself matches "temp*".
  for (const char* Text : {"temporary", "temp", "TEMPO"}) {
    EXPECT_TRUE(List.FindUsingPartials(Text, Index)) << Text;
    EXPECT_EQ(Index, 1) << Text;
  }
  EXPECT_FALSE(List.FindUsingPartials("tem", Index));
  EXPECT_TRUE(List.FindUsingPartials("THE", Index));
  EXPECT_EQ(Index, 2);
  // Find takes the star literally; only FindUsingPartials expands it.
  EXPECT_FALSE(List.Find("temporary", Index));
}

TEST(LocaleStringList, FindPartialComparesThePrefixFromTheGivenIndexOn) {
  TLocaleStringList List;
  AddAll(List, {"ab", "abcdef", "xyz"});
  int32_t Index = 0;
  // Only "ABC" is compared: "ab" at 0 is too short to match, "abcdef" at 1 does.
  EXPECT_TRUE(List.FindPartial("ABCxyz", Index, 3));
  EXPECT_EQ(Index, 1);
  Index = 2;
  EXPECT_FALSE(List.FindPartial("ABCxyz", Index, 3));
  EXPECT_EQ(Index, 2);
  // Length 0 compares whole texts; a start outside the list is clamped.
  Index = 0;
  EXPECT_FALSE(List.FindPartial("ABCxyz", Index, 0));
  Index = -5;
  EXPECT_TRUE(List.FindPartial("XYZ", Index, 2));
  EXPECT_EQ(Index, 2);
  Index = 99;
  EXPECT_FALSE(List.FindPartial("XYZ", Index, 2));
  // The start 99 comes back as 3, the item count, which is one past the last item.
  EXPECT_EQ(Index, 3);
}

TEST(LocaleStringList, ComparisonFollowsTheLocale) {
  constexpr int32_t ENGLISH = 0x0409;
  constexpr int32_t TURKISH = 0x041F;
  TLocaleStringList List;
  AddAll(List, {"zebra",
                "\xE9"
                "clair",
                "item"});  // e acute sorts after z as a byte
  EXPECT_EQ(Items(List), (std::vector<std::string>{"item", "zebra",
                                                   "\xE9"
                                                   "clair"}));

  // Setting the locale leaves the order; Sort applies it, accents not counting.
  List.SetLocaleID(ENGLISH);
  EXPECT_EQ(List.Strings(0), "item");
  List.Sort();
  EXPECT_EQ(Items(List), (std::vector<std::string>{"\xE9"
                                                   "clair",
                                                   "item", "zebra"}));
  int32_t Index = -1;
  EXPECT_TRUE(List.Find("ECLAIR", Index));
  EXPECT_EQ(Index, 0);
  EXPECT_TRUE(List.Find("ITEM", Index));

  // Under Turkish the capital of i is the dotted one; dotless i belongs to I.
  List.SetLocaleID(TURKISH);
  List.Sort();
  // Turkish pairs "I" with the dotless i, so "ITEM" no longer equals "item"; byte DD is the dotted
  // capital in Windows-1254.
  EXPECT_FALSE(List.Find("ITEM", Index));
  EXPECT_TRUE(List.Find("\xDDTEM", Index));
  EXPECT_EQ(List.Strings(Index), "item");

  // A locale the engine does not offer compares as no locale.
  List.SetLocaleID(0x7FFF);
  List.Sort();
  EXPECT_TRUE(List.Find("ITEM", Index));
  EXPECT_EQ(Items(List), (std::vector<std::string>{"item", "zebra",
                                                   "\xE9"
                                                   "clair"}));
}

TEST(LocaleStringList, DuplicatesSetting) {
  TLocaleStringList List;
  List.SetDuplicates(TDuplicates::dupAccept);
  AddAll(List, {"b", "a", "B", "c", "b"});
  EXPECT_EQ(List.Count(), 5);
  int32_t Index = -1;
  EXPECT_TRUE(List.Find("b", Index));
  // The order is "a", three spellings of "b", then "c", so the equal run starts at 1.
  EXPECT_EQ(Index, 1) << "the first of the equal items";

  // The new setting leaves the duplicates already stored; it applies to the next Add, where "C"
  // meets "c" and the count stays 5.
  List.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(List.Add("C"), zplat::Exception);
  EXPECT_EQ(List.Count(), 5);
  // With five items the valid positions are 0 to 4.
  EXPECT_THROW(List.Strings(5), zplat::Exception);
  List.Delete(0);
  EXPECT_EQ(List.Strings(0), "b");
}

}  // namespace
}  // namespace zeltim
