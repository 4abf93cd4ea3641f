// The index the table component reads in: index names and key field names, indexes added and
// deleted on the open table (whose cursor moves to other indexes meanwhile, so that the
// buffers must follow it), and taking over another component's position.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "platform/rtl/text_compare.h"
#include "tests/components/table/table_fixture.h"

namespace zeltim::table_test {
namespace {

class TableIndexesTest : public TableTest {
 protected:
  // "Gelen" without a primary index of its own (the engine's on the record ID), the subject
  // long enough to make a key far larger than the record ID's; indexes on Konu and Tarih.
  void MakeWithoutPrimary(int Rows) {
    auto table = NewTable();
    table->FieldDefs().Add("No", zplat::ftInteger, 0, true);
    table->FieldDefs().Add("Konu", zplat::ftString, 120);
    table->FieldDefs().Add("Tarih", zplat::ftDate);
    table->IndexDefs().Add("ByTarih", "Tarih", 0);
    table->IndexDefs().Add("ByKonu", "Konu", zplat::ixCaseInsensitive);
    table->CreateTable();
    // Added in an order that no index keeps.
    table->Open();
    for (int32_t i = 0; i < Rows; ++i) {
      const int32_t no = (i * 7) % Rows + 1;
      table->Append();
      table->FieldByName("No")->SetAsInteger(no);
      table->FieldByName("Konu")->SetAsString(KonuOf(no));
      table->Post();
    }
  }

  // What a reader sees: the rows in order, and each row found again by its bookmark after
  // moving away.
  struct TView {
    std::vector<TGelenRow> Rows;
    std::vector<TGelenRow> ByBookmark;
    bool operator==(const TView&) const = default;
  };
  static TView Look(TZELTIMTable& Table) {
    TView view;
    view.Rows = AllRows(Table);
    std::vector<zplat::TBookmark> marks;
    for (Table.First(); !Table.Eof(); Table.Next()) marks.push_back(Table.Bookmark());
    std::reverse(marks.begin(), marks.end());
    for (const zplat::TBookmark& mark : marks) {
      Table.Last();
      Table.GotoBookmark(mark);
      view.ByBookmark.insert(view.ByBookmark.begin(), {Table.FieldByName("No")->AsInteger(),
                                                       Table.FieldByName("Konu")->AsString()});
    }
    return view;
  }

  TView FreshLook(const std::string& IndexName, const std::string& IndexFieldNames) {
    auto fresh = NewTable();
    if (!IndexName.empty()) fresh->SetIndexName(IndexName);
    if (!IndexFieldNames.empty()) fresh->SetIndexFieldNames(IndexFieldNames);
    fresh->Open();
    return Look(*fresh);
  }
};

TEST_F(TableIndexesTest, IndexNameAndIndexFieldNames) {
  MakeGelen(12);
  auto table = NewTable();
  table->SetIndexFieldNames("konu");
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(table->IndexFieldNames(), "konu");
  table->Open();
  std::vector<TGelenRow> byKonu = AllRows(*table);
  EXPECT_TRUE(
      std::is_sorted(byKonu.begin(), byKonu.end(), [](const TGelenRow& A, const TGelenRow& B) {
        return zplat::CompareText(A.Konu, B.Konu) < 0;
      }));
  table->SetIndexName("ByKonu");
  EXPECT_EQ(table->IndexFieldNames(), "");
  EXPECT_EQ(AllRows(*table), byKonu);
  table->SetIndexName("");
  std::vector<TGelenRow> byNo = AllRows(*table);
  for (size_t i = 0; i < byNo.size(); ++i) EXPECT_EQ(byNo[i].No, int32_t(i + 1));

  // Fields no index leads and names no index has leave the table where it was.
  table->First();
  table->MoveBy(3);
  // The index definitions' error names their table.
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->SetIndexFieldNames("Tarih"); }),
            "Table1: No index for fields 'Tarih'");
  EXPECT_NE(test::ErrorCodeOf([&] { table->SetIndexName("Yok"); }), 0);
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(table->IndexFieldNames(), "");
  EXPECT_EQ(table->FieldByName("No")->AsInteger(), 4);
  EXPECT_EQ(AllRows(*table), byNo);

  zplat::TStringList names;
  table->GetIndexNames(names);
  EXPECT_EQ(names.Items(), (std::vector<std::string>{"", "ByKonu"}));
  table->Close();
  table->SetIndexFieldNames("Tarih");
  EXPECT_EQ(test::DatabaseErrorOf([&] { table->Open(); }), "Table1: No index for fields 'Tarih'");
  EXPECT_FALSE(table->Active());
  EXPECT_EQ(table->DBFlags(), 0);
}

// The engine leaves the cursor of an open table on another index after adding or deleting
// indexes; reading on with buffers laid out for the old index would write past them or find
// the wrong records.
TEST_F(TableIndexesTest, IndexChangesOnTheOpenTableReadAsAFreshOpen) {
  MakeWithoutPrimary(15);
  auto table = NewTable();
  table->SetExclusive(true);
  table->Open();
  table->MoveBy(4);
  std::vector<uint16_t> progress;
  table->OnIndexProgress = [&](zplat::TDataSet*, uint16_t Percent) { progress.push_back(Percent); };
  // A primary key of its own (far larger than the record ID's) while on the engine's.
  table->AddIndex("", "Konu;No", zplat::ixPrimary);
  EXPECT_FALSE(progress.empty());
  EXPECT_EQ(table->DBFlags(), 1u << DBFLAG_OPEN);
  TView afterPrimary = Look(*table);
  EXPECT_EQ(afterPrimary.Rows.size(), 15u);
  EXPECT_EQ(afterPrimary.ByBookmark, afterPrimary.Rows);

  // Deleting another index while on the index for IndexFieldNames, whose slot moves down.
  table->SetIndexFieldNames("Konu");
  table->MoveBy(2);
  table->DeleteIndex("ByTarih");
  EXPECT_EQ(table->IndexFieldNames(), "Konu");
  TView afterDelete = Look(*table);
  EXPECT_EQ(afterDelete.ByBookmark, afterDelete.Rows);

  // An index of the current IndexName added on another slot, then deleted: back on the
  // primary index.
  table->AddIndex("ByNo", "No", zplat::ixDescending);
  table->SetIndexName("ByNo");
  TView descending = Look(*table);
  ASSERT_EQ(descending.Rows.size(), 15u);
  for (size_t i = 0; i < descending.Rows.size(); ++i)
    EXPECT_EQ(descending.Rows[i].No, int32_t(15 - i));
  EXPECT_EQ(descending.ByBookmark, descending.Rows);
  table->DeleteIndex("byno");
  EXPECT_EQ(table->IndexName(), "");
  TView onPrimary = Look(*table);
  table->Close();

  EXPECT_EQ(afterPrimary, FreshLook("", ""));
  EXPECT_EQ(afterDelete, FreshLook("", "Konu"));
  EXPECT_EQ(onPrimary, FreshLook("", ""));
}

TEST_F(TableIndexesTest, DeletingEveryIndexAndIndexesOfTheClosedTable) {
  MakeGelen(8);
  auto table = NewTable();
  // Closed: an exclusive maintenance cursor; the definitions follow.
  table->AddIndex("ByTarih", "Tarih;No", zplat::ixDescending);
  table->IndexDefs().Update();
  ASSERT_EQ(table->IndexDefs().Count(), 3);
  EXPECT_EQ(table->IndexDefs().Items(2)->DescFields(), "Tarih;No");
  EXPECT_EQ(table->DBFlags(), 0);

  table->SetExclusive(true);
  table->SetIndexFieldNames("Konu");
  table->Open();
  table->DeleteAllIndexes();
  EXPECT_EQ(table->IndexFieldNames(), "");
  TView view = Look(*table);
  EXPECT_EQ(view.ByBookmark, view.Rows);
  table->IndexDefs().Update();
  EXPECT_EQ(table->IndexDefs().Count(), 1);
  // Without the index for IndexFieldNames the table reads in primary order.
  for (size_t i = 0; i < view.Rows.size(); ++i) EXPECT_EQ(view.Rows[i].No, int32_t(i + 1));

  // A shared table refuses index changes with the engine's error, and stays readable.
  table->Close();
  table->SetExclusive(false);
  table->Open();
  table->MoveBy(2);
  EXPECT_NE(test::ErrorCodeOf([&] { table->AddIndex("ByKonu", "Konu", 0); }), 0);
  EXPECT_EQ(table->DBFlags(), 1u << DBFLAG_OPEN);
  EXPECT_EQ(table->FieldByName("No")->AsInteger(), 3);
  EXPECT_EQ(Look(*table), view);
}

TEST_F(TableIndexesTest, GotoCurrentTakesAnotherComponentsPosition) {
  MakeGelen(10);
  auto first = NewTable();
  auto second = NewTable("Gelen.dat");
  first->Open();
  second->SetIndexName("ByKonu");
  second->Open();
  second->MoveBy(6);
  const int32_t no = second->FieldByName("No")->AsInteger();
  int scrolls = 0;
  first->AfterScroll = [&](zplat::TDataSet*) { ++scrolls; };
  first->GotoCurrent(second.get());
  EXPECT_EQ(first->FieldByName("No")->AsInteger(), no);
  EXPECT_EQ(scrolls, 1);
  first->Next();
  EXPECT_EQ(first->FieldByName("No")->AsInteger(), no + 1);

  // Another table, or the same name in another database, is refused.
  auto giden = NewTable("Giden");
  DefineGelen(*giden);
  giden->CreateTable();
  giden->Open();
  const std::string other = NewFolder("other");
  std::filesystem::copy(FilePath("Gelen.dat"), other + "/Gelen.dat");
  std::filesystem::copy(FilePath("Gelen.idx"), other + "/Gelen.idx");
  std::filesystem::copy(FilePath("Gelen.blb"), other + "/Gelen.blb");
  TZELTIMTable elsewhere;
  elsewhere.SetDatabaseName(other);
  elsewhere.SetTableName("Gelen");
  elsewhere.Open();
  for (TZELTIMTable* table : {giden.get(), &elsewhere}) {
    EXPECT_EQ(test::DatabaseErrorOf([&] { first->GotoCurrent(table); }),
              "Source and destination tables are incompatible");
  }
  EXPECT_EQ(first->FieldByName("No")->AsInteger(), no + 1);
  second->Close();
  EXPECT_EQ(test::DatabaseErrorOf([&] { first->GotoCurrent(second.get()); }),
            "Table1: Cannot perform this operation on a closed dataset");
}

}  // namespace
}  // namespace zeltim::table_test
