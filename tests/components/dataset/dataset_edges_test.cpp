// The engine dataset's edges: the end of the data, inserted buffers, record hashes, counts
// under a cursor filter, deletes during an edit, copies of the current record, field
// definitions and labels, a dataset without a cursor, an index switch that cannot make its
// buffers, and an edit of a row another cursor changed or deleted since it was read.
#include <cctype>

#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "tests/components/dataset/dataset_fixture.h"
#include "tests/support/engine_error_code.h"

namespace zeltim::dataset_test {
namespace {

using namespace zplat;

class DataSetEdgesTest : public DataSetTest {};

TEST_F(DataSetEdgesTest, EndsInsertedBuffersHashesAndDefinitions) {
  CreateStock();
  FillStock(40);
  TStockDataSet& data = NewDataSet(BY_CODE);
  TStockWindow window(data, 4);
  data.SetAutoDisplayLabels(true);
  data.Open();

  // The end of the data is a place, not a failure.
  data.Last();
  const int32_t last = IdOf(data);
  EXPECT_NO_THROW(data.Next());
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(IdOf(data), last);

  std::vector<uint8_t> buffer(size_t(data.RecordSize()) + 64);
  EXPECT_TRUE(data.GetCurrentRecord(buffer.data()));
  data.Insert();
  EXPECT_FALSE(data.GetCurrentRecord(buffer.data()));
  data.Cancel();

  const std::string hash = data.RecordHash();
  EXPECT_EQ(hash.size(), 32u);
  EXPECT_TRUE(std::all_of(hash.begin(), hash.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
  })) << hash;

  ASSERT_EQ(data.FieldDefs().Count(), 4);
  struct TDefRow {
    const char* Name;
    TFieldType Type;
    int Size;
    bool Required;
  };
  const TDefRow defs[] = {{"Id", ftAutoInc, 0, false},
                          {"Code", ftInteger, 0, false},
                          {"Name", ftString, NAME_LENGTH, false},
                          {"Note", ftMemo, 0, false}};
  for (int i = 0; i < 4; ++i) {
    TFieldDef* def = data.FieldDefs().Items(i);
    EXPECT_EQ(def->Name(), defs[i].Name);
    EXPECT_EQ(def->DataType(), defs[i].Type) << defs[i].Name;
    EXPECT_EQ(def->Size(), defs[i].Size) << defs[i].Name;
    EXPECT_EQ(def->Required(), defs[i].Required) << defs[i].Name;
    EXPECT_EQ(def->FieldNo(), i + 1);
  }
  EXPECT_EQ(data.FieldByName("Code")->DisplayLabel(), "Stock code");
  EXPECT_EQ(data.FieldByName("Name")->DisplayLabel(), "Name");
  EXPECT_TRUE(data.FieldByName("Id")->ReadOnly() || !data.FieldByName("Id")->Required());

  // Deleting during an edit cancels the edit first: the record's lock goes with it.
  data.First();
  const int32_t doomed = IdOf(data);
  data.Edit();
  data.Delete();
  EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
  EXPECT_NE(IdOf(data), doomed);
  EXPECT_EQ(data.RecordCount(), int(FModel.Rows.size()) - 1);

  // A new record copied from the current one has its own AUTOINC value to come.
  data.SetCopyOnAppend(true);
  const int32_t code = data.FieldByName("Code")->AsInteger();
  const std::string name = data.FieldByName("Name")->AsString();
  data.Insert();
  EXPECT_TRUE(data.FieldByName("Id")->IsNull());
  EXPECT_EQ(data.FieldByName("Code")->AsInteger(), code);
  EXPECT_EQ(data.FieldByName("Name")->AsString(), name);
  data.FieldByName("Code")->SetAsInteger(999999);
  data.Post();
  EXPECT_FALSE(data.FieldByName("Id")->IsNull());
  EXPECT_EQ(data.FieldByName("Name")->AsString(), name);
  // An edit keeps the record as it was: its old values, and the record again on cancel.
  data.Edit();
  data.FieldByName("Code")->SetAsInteger(123456);
  EXPECT_EQ(data.FieldByName("Code")->OldValue().AsInteger(), 999999);
  data.Cancel();
  EXPECT_EQ(data.FieldByName("Code")->AsInteger(), 999999);
  // Old values are read, never written; a data field is not written while calculating.
  TField* codeField = data.FieldByName("Code");
  EXPECT_EQ(test::DatabaseErrorOf([&] {
              data.WriteStateFieldValue(TDataSetState::dsOldValue, codeField, TVariant(1));
            }),
            "Field 'Stock code' cannot be modified");
  EXPECT_EQ(test::DatabaseErrorOf([&] {
              data.WriteStateFieldValue(TDataSetState::dsCalcFields, codeField, TVariant(1));
            }),
            "Dataset is not in edit or insert mode");
}

TEST_F(DataSetEdgesTest, RecordCountUnderACursorFilterFollowsTheEngineSetting) {
  CreateStock();
  FillStock(120);
  TStockDataSet& data = NewDataSet(BY_CODE);
  data.Open();
  int32_t filter = 0;
  data.Handle()->AddFilter(nullptr, "Code < 50000", nullptr, false, nullptr, false, false, false,
                           false, filter);
  data.Handle()->ActivateFilter(filter);
  data.First();
  const int visible = int(std::count_if(FModel.Rows.begin(), FModel.Rows.end(),
                                        [](const TStockRow& Row) { return Row.Code < 50000; }));
  ASSERT_GT(visible, 0);
  ASSERT_LT(visible, int(FModel.Rows.size()));
  EXPECT_EQ(data.RecordCount(), visible);
  EXPECT_EQ(data.FilterRecordCount(), visible);
  EXPECT_FALSE(data.IsSequenced());
  EngineInstance()->SetFilterRecordCounts(false);
  const int total = data.RecordCount();
  const bool sequenced = data.IsSequenced();
  const int filtered = data.FilterRecordCount();
  EngineInstance()->SetFilterRecordCounts(true);
  EXPECT_EQ(total, int(FModel.Rows.size()));
  EXPECT_TRUE(sequenced);
  EXPECT_EQ(filtered, visible);
}

TEST_F(DataSetEdgesTest, WithoutACursorTheOpenFailsAndHoldsNothing) {
  TZELTIMDataSet bare;
  EXPECT_EQ(test::DatabaseErrorOf([&] { bare.Open(); }), "Error creating table handle");
  EXPECT_FALSE(bare.Active());
  EXPECT_EQ(bare.Handle(), nullptr);
}

TEST_F(DataSetEdgesTest, AnIndexSwitchThatCannotMakeItsBuffersClosesTheDataSet) {
  CreateStock();
  FillStock(30);
  TStockDataSet& data = NewDataSet(PHYSICAL_INDEX_POS);
  TStockWindow window(data, 5);
  data.Open();
  data.BuffersBeforeFailure = 2;
  EXPECT_THROW(data.SwitchToIndex("ByName"), std::bad_alloc);
  EXPECT_FALSE(data.Active());
  EXPECT_EQ(data.Handle(), nullptr);
  EXPECT_EQ(data.CursorsFreed, 1);
  // It opens again as before.
  data.Open();
  EXPECT_EQ(WalkForward(data), IdsOf(FModel.InOrder(PHYSICAL_INDEX_POS)));
}

// The row as the dataset shows it is compared with the record on disk when the edit starts:
// a change or delete by another cursor since the row was read is refused with 8708, wherever
// the deleted row stood, and the row shown and the other cursor's record stay as they are.
TEST_F(DataSetEdgesTest, AnEditOfARowChangedOrDeletedSinceItWasReadIsRefused) {
  CreateStock();
  FillStock(6);
  struct TCase {
    const char* Name;
    bool Last;    // the dataset's current row is the last one, not the first
    bool Delete;  // the other cursor deletes the row, else changes its code
    bool Only;    // every other row is deleted first, so the row is the only one
  };
  // Each case reads the table afresh; the only row's case comes last.
  const std::vector<TCase> cases = {{"changed", false, false, false},
                                    {"changed last", true, false, false},
                                    {"deleted first", false, true, false},
                                    {"deleted last", true, true, false},
                                    {"deleted only", false, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStockDataSet& data = NewDataSet(PHYSICAL_INDEX_POS);
    TDataCursor& other = NewCursor();
    other.SetIndexPos(PHYSICAL_INDEX_POS);
    std::vector<uint8_t> buffer(other.RecordSize());
    if (c.Only) {
      other.SetToBegin();
      ASSERT_EQ(other.GetNextRecord(buffer.data()), 0);
      while (other.GetNextRecord(buffer.data()) == 0) other.DeleteRecord(buffer.data(), false);
    }
    data.Open();
    if (c.Last) data.Last();
    const int32_t shown = IdOf(data);
    const int32_t code = data.FieldByName("Code")->AsInteger();
    if (c.Last) {
      other.SetToEnd();
      ASSERT_EQ(other.GetPriorRecord(buffer.data()), 0);
    } else {
      other.SetToBegin();
      ASSERT_EQ(other.GetNextRecord(buffer.data()), 0);
    }
    if (c.Delete) {
      other.DeleteRecord(buffer.data(), false);
    } else {
      ASSERT_EQ(other.GetCurrentRecord(buffer.data(), true), 0);
      const int32_t changed = code + 1000000;
      other.PutField(2, buffer.data(), &changed, false, false);
      other.ModifyRecord(buffer.data(), true, false, false);
    }
    EXPECT_EQ(test::ErrorCodeOf([&] { data.Edit(); }), ZELTIM_KEYORRECDELETED);
    EXPECT_EQ(data.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(IdOf(data), shown);
    EXPECT_EQ(data.FieldByName("Code")->AsInteger(), code);
    // Nothing of the refused edit is left behind: the record is not locked.
    if (!c.Delete) {
      ASSERT_EQ(other.GetCurrentRecord(buffer.data(), true), 0);
      other.CancelRecord();
    }
    data.Close();
    FDataSets.pop_back();
    FCursors.pop_back();
  }
}

}  // namespace
}  // namespace zeltim::dataset_test
