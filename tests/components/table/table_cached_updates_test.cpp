// Cached updates on the table component: while caching the table works without its filters,
// range and master link, and after applying or cancelling all of them are back (the
// OnFilterRecord handler too); a start that fails midway leaves nothing of itself behind; the
// handler of refused changes steers the engine with each of its answers; the update object
// belongs to one dataset at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/dataset/dataset_update_object.h"
#include "components/record/zeltim_record.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/errors/error_codes.h"
#include "platform/db/dataset/data_source.h"
#include "tests/components/table/table_fixture.h"

namespace zeltim::table_test {
namespace {

// A table whose start of cached updates fails right after its filters were put aside.
class TFailingCacheTable : public TZELTIMTable {
 public:
  using TZELTIMTable::TZELTIMTable;

 protected:
  void SuspendFilters() override {
    TZELTIMTable::SuspendFilters();
    throw zplat::EDatabaseError("suspend failed");
  }
};

class TableCachedUpdatesTest : public TableTest {
 protected:
  // "Dosya" (files 1 to 3) and "Gelen" with rows 1 to 12, each in file No % 3 + 1, under an
  // index on the file number.
  void MakeTables() {
    auto dosya = NewTable("Dosya");
    dosya->FieldDefs().Add("No", zplat::ftInteger, 0, true);
    dosya->IndexDefs().Add("", "No", zplat::ixPrimary);
    dosya->CreateTable();
    dosya->Open();
    for (int32_t no = 1; no <= 3; ++no) {
      dosya->Append();
      dosya->FieldByName("No")->SetAsInteger(no);
      dosya->Post();
    }
    auto gelen = NewTable();
    DefineGelen(*gelen);
    gelen->FieldDefs().Add("DosyaNo", zplat::ftInteger);
    gelen->IndexDefs().Add("ByDosya", "DosyaNo", 0);
    gelen->CreateTable();
    gelen->Open();
    for (int32_t no = 1; no <= 12; ++no) {
      gelen->Append();
      gelen->FieldByName("No")->SetAsInteger(no);
      gelen->FieldByName("Konu")->SetAsString(KonuOf(no));
      gelen->FieldByName("DosyaNo")->SetAsInteger(no % 3 + 1);
      gelen->Post();
    }
  }

  // The filter settings a table is given before caching, and the calls of its handler.
  void GiveFilters(TZELTIMTable& Table) {
    Table.SetFilter("Konu <> 'yok'");
    Table.SetFilterOptions(zplat::foCaseInsensitive);
    Table.SetFiltered(true);
    Table.SetOnFilterRecord([this](zplat::TDataSet*, bool& Accept) {
      ++FHandlerCalls;
      Accept = true;
    });
  }

  void ExpectFiltersBack(TZELTIMTable& Table) {
    EXPECT_EQ(Table.Filter(), "Konu <> 'yok'");
    EXPECT_EQ(Table.FilterOptions(), zplat::TFilterOptions(zplat::foCaseInsensitive));
    EXPECT_TRUE(Table.Filtered());
    ASSERT_TRUE(Table.OnFilterRecord());
    bool accept = false;
    const int calls = FHandlerCalls;
    Table.OnFilterRecord()(&Table, accept);
    EXPECT_EQ(FHandlerCalls, calls + 1);
    EXPECT_TRUE(accept);
  }

  static std::vector<int32_t> Numbers(TZELTIMTable& Table) {
    std::vector<int32_t> numbers;
    for (Table.First(); !Table.Eof(); Table.Next())
      numbers.push_back(Table.FieldByName("No")->AsInteger());
    return numbers;
  }

  int FHandlerCalls = 0;
};

// The detail of file 2 (a master link) and a table under a plain range, each cached with its
// filter settings and handler, then applied or cancelled: filters, handler, range and link
// are back, and only the applied change reaches the table.
TEST_F(TableCachedUpdatesTest, FiltersRangeAndMasterLinkComeBack) {
  MakeTables();
  for (const bool apply : {true, false}) {
    for (const bool masterLink : {true, false}) {
      SCOPED_TRACE(std::string(apply ? "apply" : "cancel") + (masterLink ? ", link" : ", range"));
      auto dosya = NewTable("Dosya");
      zplat::TDataSource source;
      source.SetDataSet(dosya.get());
      dosya->Open();
      dosya->Next();  // file 2
      auto gelen = NewTable();
      gelen->SetIndexName("ByDosya");
      if (masterLink) {
        gelen->SetMasterSource(&source);
        gelen->SetMasterFields("No");
      }
      GiveFilters(*gelen);
      gelen->Open();
      if (!masterLink) gelen->SetRange({int32_t(2)}, {int32_t(2)});
      const std::vector<int32_t> inFile2 = {1, 4, 7, 10};
      ASSERT_EQ(Numbers(*gelen), inFile2);

      gelen->BeginCachedUpdates();
      EXPECT_TRUE(gelen->CachingUpdates());
      EXPECT_TRUE(gelen->Filter().empty());
      EXPECT_FALSE(gelen->Filtered());
      EXPECT_EQ(gelen->MasterSource(), nullptr);
      EXPECT_FALSE(gelen->Ranged());
      // The copy holds the records the table showed.
      EXPECT_EQ(Numbers(*gelen), inFile2);
      gelen->First();
      gelen->Edit();
      gelen->FieldByName("Konu")->SetAsString("Degisti");
      gelen->Post();

      if (apply) {
        gelen->ApplyCachedUpdates();
      } else {
        gelen->CancelCachedUpdates();
      }
      EXPECT_FALSE(gelen->CachingUpdates());
      ExpectFiltersBack(*gelen);
      EXPECT_TRUE(gelen->Ranged());
      EXPECT_EQ(Numbers(*gelen), inFile2);
      gelen->First();
      EXPECT_EQ(gelen->FieldByName("Konu")->AsString(), apply ? "Degisti" : KonuOf(1));
      if (masterLink) {
        EXPECT_EQ(gelen->MasterSource(), &source);
        EXPECT_EQ(gelen->MasterFields(), "No");
        dosya->Next();  // file 3: the link follows the master again
        EXPECT_EQ(Numbers(*gelen), (std::vector<int32_t>{2, 5, 8, 11}));
      }
      if (apply) {
        // Undone for the next round.
        gelen->First();
        gelen->Edit();
        gelen->FieldByName("Konu")->SetAsString(KonuOf(gelen->FieldByName("No")->AsInteger()));
        gelen->Post();
      }
      gelen->Close();
    }
  }
}

// Closed while caching, the table drops the cached changes but keeps its filter settings,
// handler and master link for the next open.
TEST_F(TableCachedUpdatesTest, ClosingWhileCachingKeepsTheSettings) {
  MakeTables();
  auto dosya = NewTable("Dosya");
  zplat::TDataSource source;
  source.SetDataSet(dosya.get());
  dosya->Open();
  dosya->Next();
  auto gelen = NewTable();
  gelen->SetIndexName("ByDosya");
  gelen->SetMasterSource(&source);
  gelen->SetMasterFields("No");
  GiveFilters(*gelen);
  gelen->Open();
  gelen->BeginCachedUpdates();
  gelen->Edit();
  gelen->FieldByName("Konu")->SetAsString("Kayboldu");
  gelen->Post();
  gelen->Close();
  EXPECT_FALSE(gelen->CachingUpdates());
  ExpectFiltersBack(*gelen);
  EXPECT_EQ(gelen->MasterSource(), &source);
  EXPECT_EQ(gelen->MasterFields(), "No");
  gelen->Open();
  EXPECT_TRUE(gelen->Ranged());
  EXPECT_EQ(Numbers(*gelen), (std::vector<int32_t>{1, 4, 7, 10}));
  gelen->First();
  EXPECT_EQ(gelen->FieldByName("Konu")->AsString(), KonuOf(1));
}

// A start of cached updates that fails after caching was switched on undoes every step: the
// real cursor is back without its copy, the filters, handler, range and link are back, and
// a change is written straight to the table.
TEST_F(TableCachedUpdatesTest, FailedStartLeavesNothingBehind) {
  MakeTables();
  auto dosya = NewTable("Dosya");
  zplat::TDataSource source;
  source.SetDataSet(dosya.get());
  dosya->Open();
  dosya->Next();
  TFailingCacheTable gelen;
  gelen.SetDatabaseName(FFolder);
  gelen.SetTableName("Gelen");
  gelen.SetIndexName("ByDosya");
  gelen.SetMasterSource(&source);
  gelen.SetMasterFields("No");
  GiveFilters(gelen);
  gelen.Open();
  TDataCursor* real = gelen.Handle();

  EXPECT_THROW(gelen.BeginCachedUpdates(), zplat::EDatabaseError);
  EXPECT_FALSE(gelen.CachingUpdates());
  EXPECT_EQ(gelen.Handle(), real);
  EXPECT_EQ(real->CacheDataCursor(), nullptr);
  ExpectFiltersBack(gelen);
  EXPECT_TRUE(gelen.Ranged());
  EXPECT_EQ(gelen.MasterSource(), &source);
  EXPECT_EQ(Numbers(gelen), (std::vector<int32_t>{1, 4, 7, 10}));

  gelen.ApplyCachedUpdates();  // nothing to apply
  gelen.First();
  gelen.Edit();
  gelen.FieldByName("Konu")->SetAsString("Dogrudan");
  gelen.Post();
  auto other = NewTable();
  other->Open();
  ASSERT_TRUE(other->FindKey({int32_t(1)}));
  EXPECT_EQ(other->FieldByName("Konu")->AsString(), "Dogrudan");
}

// A cached new record whose key another component took meanwhile, then a second new record:
// each answer of the handler does what it says (a retry asks again about the same record, as
// the handler left it through the record object), and caching ends in every case.
TEST_F(TableCachedUpdatesTest, ErrorHandlerAnswersSteerTheApply) {
  struct TCase {
    const char* Name;
    bool Handler;
    zplat::TUpdateAction Action;
    bool Raises;
    bool Has14;
    // The handler moves the record to key 15 before its answer.
    bool Fix;
  };
  const TCase cases[] = {
      {"no handler", false, zplat::TUpdateAction::uaFail, true, false, false},
      {"fail", true, zplat::TUpdateAction::uaFail, true, false, false},
      {"abort", true, zplat::TUpdateAction::uaAbort, false, false, false},
      {"skip", true, zplat::TUpdateAction::uaSkip, false, true, false},
      {"applied", true, zplat::TUpdateAction::uaApplied, false, true, false},
      {"retry", true, zplat::TUpdateAction::uaRetry, false, true, false},
      {"retry with a new key", true, zplat::TUpdateAction::uaRetry, false, true, true},
  };
  MakeTables();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto cached = NewTable();
    auto outside = NewTable();
    cached->Open();
    outside->Open();
    cached->BeginCachedUpdates();
    for (int32_t no : {13, 14}) {
      cached->Append();
      cached->FieldByName("No")->SetAsInteger(no);
      cached->FieldByName("Konu")->SetAsString("cached");
      cached->Post();
    }
    outside->Append();
    outside->FieldByName("No")->SetAsInteger(13);
    outside->FieldByName("Konu")->SetAsString("outside");
    outside->Post();

    int calls = 0;
    if (c.Handler) {
      cached->OnCachedUpdateError = [&](zplat::TDataSet* Sender, TZELTIMRecord* CurrentRecord,
                                        const std::exception& E, TUpdateType UpdateType,
                                        zplat::TUpdateAction& Action) {
        ++calls;
        EXPECT_EQ(Sender, cached.get());
        ASSERT_NE(CurrentRecord, nullptr);
        EXPECT_EQ(CurrentRecord->GetFieldValue("No").AsInteger(), 13);
        EXPECT_EQ(UpdateType, TUpdateType::utInsert);
        if (c.Fix) CurrentRecord->SetFieldValue("No", int32_t(15));
        const auto* engineError = dynamic_cast<const EZELTIMEngineError*>(&E);
        ASSERT_NE(engineError, nullptr);
        EXPECT_EQ(engineError->ErrorCode(), ZELTIM_KEYVIOL);
        EXPECT_EQ(Action, zplat::TUpdateAction::uaFail);
        // A retry of the same record fails again; the second answer gives it up.
        Action = c.Action == zplat::TUpdateAction::uaRetry && calls > 1
                     ? zplat::TUpdateAction::uaSkip
                     : c.Action;
      };
    }
    const int code = test::ErrorCodeOf([&] { cached->ApplyCachedUpdates(); });
    EXPECT_EQ(code, c.Raises ? ZELTIM_KEYVIOL : 0);
    EXPECT_EQ(calls, !c.Handler ? 0 : c.Action == zplat::TUpdateAction::uaRetry && !c.Fix ? 2 : 1);
    EXPECT_FALSE(cached->CachingUpdates());

    outside->Refresh();
    ASSERT_TRUE(outside->FindKey({int32_t(13)}));
    // Record 13 stays the other component's in every case.
    EXPECT_EQ(outside->FieldByName("Konu")->AsString(), "outside");
    EXPECT_EQ(outside->FindKey({int32_t(14)}), c.Has14);
    EXPECT_EQ(outside->FindKey({int32_t(15)}), c.Fix);
    // The real cursor no longer asks the handler.
    cached->OnCachedUpdateError = nullptr;
    for (int32_t no : {13, 14, 15}) {
      if (!outside->FindKey({no})) continue;
      outside->Delete();
    }
  }
}

// The update object of this system names its dataset; no kind of it exists yet.
class TTestUpdateObject : public TZELTIMDataSetUpdateObject {
 public:
  zplat::TDataSet* GetDataSet() const override { return FDataSet; }
  void SetDataSet(zplat::TDataSet* Value) override { FDataSet = Value; }
  std::string GetSQL(zplat::TUpdateKind) const override { return {}; }

 private:
  zplat::TDataSet* FDataSet = nullptr;
};

TEST_F(TableCachedUpdatesTest, UpdateObjectBelongsToOneDataSet) {
  TTestUpdateObject object;
  auto first = NewTable();
  auto second = NewTable("Ikinci");
  first->SetUpdateObject(&object);
  EXPECT_EQ(object.GetDataSet(), first.get());
  second->SetUpdateObject(&object);
  EXPECT_EQ(first->UpdateObject(), nullptr);
  EXPECT_EQ(second->UpdateObject(), &object);
  EXPECT_EQ(object.GetDataSet(), second.get());
  second->SetUpdateObject(&object);  // unchanged: nothing happens
  EXPECT_EQ(object.GetDataSet(), second.get());
  second.reset();
  EXPECT_EQ(object.GetDataSet(), nullptr);
  first->SetUpdateObject(&object);
  first->SetUpdateObject(nullptr);
  EXPECT_EQ(object.GetDataSet(), nullptr);
}

}  // namespace
}  // namespace zeltim::table_test
