// Index definitions of a table component: the couplings of key fields, descending fields and
// options, adding and finding, assignment to and from the framework's definitions, and the
// search for the index that serves a list of fields.
#include "platform/db/defs/index_defs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/definitions/zeltim_index_defs.h"
#include "tests/components/definitions/test_table.h"
#include "tests/support/database_error_text.h"

namespace zeltim::testing {
namespace {

using namespace zplat;

// The steps build on one another: other keeps its state from setter to setter, so moving one step
// changes what the later checks see.
TEST(ZELTIMIndexDefTest, KeyFieldsDescendingFieldsAndOptionsFollowEachOther) {
  TTestTable table;
  TZELTIMIndexDef* def = table.IndexDefs().AddIndexDef();
  def->SetFields("Tarih;No");
  // Descending without descending fields: every key field descends.
  def->SetOptions(ixDescending);
  EXPECT_EQ(def->DescFields(), "Tarih;No");
  // Descending fields bring the option.
  TZELTIMIndexDef* other = table.IndexDefs().AddIndexDef();
  other->SetFields("A;B");
  other->SetDescFields("B");
  EXPECT_EQ(other->Options(), ixDescending);
  other->SetOptions(ixUnique);  // a written option set stands as given
  EXPECT_EQ(other->Options(), ixUnique);
  // Taking the option away does not clear the list: the set now holds only ixUnique, while
  // DescFields still reads B.
  EXPECT_EQ(other->DescFields(), "B");
  // An expression index shows no key fields; writing them ends the expression.
  other->SetOptions(ixExpression);
  EXPECT_EQ(other->Fields(), "");
  // The key fields are not lost when the option arrives; the same text A;B is now read as the
  // expression.
  EXPECT_EQ(other->FieldExpression(), "A;B");
  other->SetFields("A;B");
  // Writing the fields removes ixExpression, and as the set held nothing else, 0 is left.
  EXPECT_EQ(other->Options(), 0);
  EXPECT_EQ(other->Fields(), "A;B");
  // Display names.
  def->SetOptions(ixPrimary);
  // This definition was never given a name, so the text comes from its primary option; without
  // that option an unnamed one shows an empty text, as the last check has it.
  EXPECT_EQ(def->DisplayName(), "<Primary>");
  other->SetName("ByAB");
  EXPECT_EQ(other->DisplayName(), "ByAB");
  EXPECT_EQ(table.IndexDefs().AddIndexDef()->DisplayName(), "");
}

TEST(ZELTIMIndexDefTest, AddKeepsTheDescendingOptionItsFieldsBring) {
  TTestTable table;
  TZELTIMIndexDefs& defs = table.IndexDefs();
  TZELTIMIndexDef* def =
      defs.Add("ByDate", "Tarih;No", ixUnique, "Tarih", TIndexCompression::icFull, true);
  // Only ixUnique was passed; the descending field Tarih adds the other option.
  EXPECT_EQ(def->Options(), ixUnique | ixDescending);
  EXPECT_EQ(def->DescFields(), "Tarih");
  EXPECT_EQ(def->Compression(), TIndexCompression::icFull);
  EXPECT_TRUE(def->NoKeyStatistics());
  TZELTIMIndexDef* all = defs.Add("Down", "A;B", ixDescending);
  // The coupling works the other way too: the option without a list takes over both key fields.
  EXPECT_EQ(all->DescFields(), "A;B");
  EXPECT_EQ(all->Compression(), TIndexCompression::icNone);

  EXPECT_EQ(test::DatabaseErrorOf([&] { defs.Add("BYDATE", "A", 0); }),
            "Table1: Duplicate index name 'BYDATE'");
  // The refused Add leaves no half-made definition behind, so the count stays at two.
  EXPECT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs.Find("bydate"), def);
  EXPECT_EQ(test::DatabaseErrorOf([&] { defs.Find("Yok"); }), "Table1: Index 'Yok' not found");
}

TEST(ZELTIMIndexDefTest, AssignsToAndFromFrameworkDefinitions) {
  TTestTable table;
  TIndexDefs framework(&table);
  TIndexDef* plain = framework.Add("ByName", "Ad;Soyad", ixCaseInsensitive);
  plain->SetDescFields("Soyad");

  // Starts with compression and the statistics flag set, so the checks below can tell that Assign
  // puts both back to their defaults.
  TZELTIMIndexDef* def = table.IndexDefs().Add("Old", "X", 0, "", TIndexCompression::icFull, true);
  int announcements = 0;
  // Hooked up after Add, so that only the announcements of Assign are counted; several properties
  // change, yet one announcement is expected.
  table.IndexDefs().OnUpdate = [&](TDefCollection*) { ++announcements; };
  def->Assign(plain);
  EXPECT_EQ(announcements, 1);
  EXPECT_EQ(def->Name(), "ByName");
  EXPECT_EQ(def->Fields(), "Ad;Soyad");
  EXPECT_EQ(def->DescFields(), "Soyad");
  EXPECT_EQ(def->Options(), ixCaseInsensitive);  // copied as given, no coupling
  EXPECT_EQ(def->Compression(), TIndexCompression::icNone);
  EXPECT_FALSE(def->NoKeyStatistics());

  TTestTable other("Table2");
  TZELTIMIndexDef* copy = other.IndexDefs().AddIndexDef();
  // The first Assign reset these two properties, so they are set again to give the copy something
  // other than defaults to take over.
  def->SetCompression(TIndexCompression::icTrailingByte);
  def->SetNoKeyStatistics(true);
  copy->Assign(def);
  EXPECT_EQ(copy->Name(), "ByName");
  EXPECT_EQ(copy->DescFields(), "Soyad");
  EXPECT_EQ(copy->Compression(), TIndexCompression::icTrailingByte);
  EXPECT_TRUE(copy->NoKeyStatistics());

  TIndexDef* back = framework.AddIndexDef();
  // The framework collection already holds ByName, so the definition gets a different name before
  // it goes back there.
  copy->SetName("Copy");
  back->Assign(copy);
  EXPECT_EQ(back->Name(), "Copy");
  EXPECT_EQ(back->Fields(), "Ad;Soyad");
  EXPECT_EQ(back->DescFields(), "Soyad");
  EXPECT_EQ(back->Options(), ixCaseInsensitive);

  EXPECT_THROW(def->Assign(table.FieldDefs().Add("F", ftInteger)), EConvertError);
  EXPECT_THROW(def->Assign(nullptr), EConvertError);
  // Neither refused source, a field definition or null, has changed the name taken over earlier.
  EXPECT_EQ(def->Name(), "ByName");
}

struct TIndexCase {
  const char* What;
  std::vector<std::pair<std::string, TIndexOptions>> Indexes;  // key fields and options
  std::string Fields;
  bool CaseInsensitive;
  int Expected;  // position of the index found, -1 for none
};

TEST(ZELTIMIndexDefTest, GetIndexForFieldsPrefersExactMatchesAndWholeNames) {
  const TIndexOptions ci = ixCaseInsensitive;
  // Indexes are added in list order, so Expected is a zero-based place in that list. In the first
  // row the prefix A;B stands at 0 and the exact A at 1; the answer 1 shows that an exact match
  // beats the order. In the second, AB at 0 starts with the letter A but not with the field A, so
  // A;C at 1 is found.
  std::vector<TIndexCase> cases = {
      {"exact match beats an earlier prefix", {{"A;B", 0}, {"A", 0}}, "A", false, 1},
      {"prefix followed by ';'", {{"AB", 0}, {"A;C", 0}}, "A", false, 1},
      {"a longer name is no prefix", {{"AB", 0}, {"ABC;A", 0}}, "A", false, -1},
      {"letter case ignored", {{"X", 0}, {"A;B", 0}}, "a;b", false, 1},
      {"several fields as prefix", {{"A;B;C", 0}}, "a;b", false, 0},
      {"expression indexes skipped", {{"A", ixExpression}, {"A", 0}}, "A", false, 1},
      {"case-insensitive asked", {{"A", 0}, {"A;B", ci}}, "A", true, 1},
      {"case-insensitive exact", {{"A;B", ci}, {"A", ci}}, "A", true, 1},
      {"case-insensitive none", {{"A", 0}}, "A", true, -1},
      {"empty collection", {}, "A", false, -1},
  };
  for (const TIndexCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTestTable table;
    TZELTIMIndexDefs& defs = table.IndexDefs();
    for (size_t i = 0; i < c.Indexes.size(); ++i) {
      TZELTIMIndexDef* def = defs.AddIndexDef();
      def->SetName("IX" + std::to_string(i));
      // The fields go in before the options because SetFields ends an expression: in the other
      // order the row with ixExpression would lose that option and test a plain index.
      def->SetFields(c.Indexes[i].first);
      def->SetOptions(c.Indexes[i].second);
    }
    TZELTIMIndexDef* found = defs.GetIndexForFields(c.Fields, c.CaseInsensitive);
    EXPECT_EQ(found ? found->Index() : -1, c.Expected);
    // The table is new for each case, so the single refresh belongs to the one search; adding and
    // filling the definitions must not ask for any.
    EXPECT_EQ(table.IndexDefRefreshes, 1) << "brought up to date first";
  }
}

TEST(ZELTIMIndexDefTest, FindIndexForFieldsNamesTheTable) {
  TTestTable table;
  table.IndexDefs().Add("", "No", ixPrimary);
  // The search ignores letter case, but the definition keeps the spelling it was added with.
  EXPECT_EQ(table.IndexDefs().FindIndexForFields("NO")->Fields(), "No");
  EXPECT_EQ(test::DatabaseErrorOf([&] { table.IndexDefs().FindIndexForFields("Konu"); }),
            "Table1: No index for fields 'Konu'");
  // With an empty component name the message loses its whole prefix, colon included.
  TTestTable unnamed("");
  EXPECT_EQ(test::DatabaseErrorOf([&] { unnamed.IndexDefs().FindIndexForFields("Konu"); }),
            "No index for fields 'Konu'");
  EXPECT_EQ(test::DatabaseErrorOf([&] { unnamed.IndexDefs().Find("Yok"); }),
            "Index 'Yok' not found");
  // Two failed lookups ran on this table, one by fields and one by name, and only one of them may
  // refresh the definitions.
  EXPECT_EQ(unnamed.IndexDefRefreshes, 1);
}

}  // namespace
}  // namespace zeltim::testing
