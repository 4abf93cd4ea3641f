// Set-up of the engine dataset tests: a stock table (an AUTOINC Id, a unique Code, a Name
// under a non-unique index, a memo) in a directory of an engine session, filled through a
// cursor with some records deleted again; a dataset whose cursor opens on it in a chosen
// order; and a model of the live rows in each order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "platform/db/dataset/data_link.h"
#include "platform/db/dataset/data_source.h"
#include "tests/components/components_fixture.h"
#include "tests/support/table_definitions.h"

namespace zeltim::dataset_test {

inline constexpr const char* STOCK_TABLE = "stock";
inline constexpr uint8_t BY_CODE = 1;
inline constexpr uint8_t BY_NAME = 2;
inline constexpr uint16_t NAME_LENGTH = 12;

// A dataset over a cursor of one table of Directory, opened in the order of IndexName (empty:
// the primary index) or in physical order. It can refuse to make a record buffer on demand.
class TStockDataSet : public TZELTIMDataSet {
 public:
  // Named as a form's datasets are, so that the messages that name it show.
  TStockDataSet(TDataDirectory* Directory, std::string Table)
      : FDirectory(Directory), FTable(std::move(Table)) {
    SetName("Stock1");
  }
  ~TStockDataSet() override {
    Destroying();
    Close();
  }

  std::string IndexName;
  bool Physical = false;
  // Buffers made before the next one fails; -1: none fails.
  int BuffersBeforeFailure = -1;
  int CursorsFreed = 0;

 protected:
  TDataCursor* CreateCursor() override {
    auto cursor = std::make_unique<TDataCursor>(FDirectory);
    cursor->SetTableName(FTable);
    cursor->OpenCursor(false);
    if (Physical) {
      cursor->SetIndexPos(PHYSICAL_INDEX_POS);
    } else if (!IndexName.empty()) {
      cursor->SetIndexName(IndexName);
    }
    return cursor.release();
  }
  void FreeCursor() override {
    if (Handle() != nullptr) ++CursorsFreed;
    TZELTIMDataSet::FreeCursor();
  }
  zplat::TRecordBuffer NewRecordBuffer() override {
    if (BuffersBeforeFailure == 0) {
      BuffersBeforeFailure = -1;
      throw std::bad_alloc();
    }
    if (BuffersBeforeFailure > 0) --BuffersBeforeFailure;
    return TZELTIMDataSet::NewRecordBuffer();
  }

 private:
  TDataDirectory* FDirectory;
  std::string FTable;
};

struct TStockRow {
  int32_t Id = 0;
  int32_t Code = 0;
  std::string Name;
  int32_t RecordID = 0;
};

// The live rows; physical and primary order are the order they were added in.
struct TStockModel {
  std::vector<TStockRow> Rows;

  std::vector<TStockRow> InOrder(uint8_t IndexPos) const {
    std::vector<TStockRow> rows = Rows;
    if (IndexPos == BY_CODE) {
      std::sort(rows.begin(), rows.end(),
                [](const TStockRow& A, const TStockRow& B) { return A.Code < B.Code; });
    } else if (IndexPos == BY_NAME) {
      std::sort(rows.begin(), rows.end(), [](const TStockRow& A, const TStockRow& B) {
        return A.Name != B.Name ? A.Name < B.Name : A.RecordID < B.RecordID;
      });
    }
    return rows;
  }
  TStockRow* ById(int32_t Id) {
    for (TStockRow& row : Rows)
      if (row.Id == Id) return &row;
    return nullptr;
  }
  bool CodeTaken(int32_t Code) const {
    return std::any_of(Rows.begin(), Rows.end(),
                       [Code](const TStockRow& Row) { return Row.Code == Code; });
  }
};

class DataSetTest : public test::ComponentsTest {
 protected:
  void SetUp() override {
    test::ComponentsTest::SetUp();
    FDatabase = std::make_unique<TZELTIMDatabase>(nullptr);
    FDatabase->SetDatabaseName("stockdb");
    FDatabase->SetDirectory(FDir.Path());
    FDatabase->Open();
    FDirectory = FDatabase->Handle();
    FSession = FDirectory->DataSession();
    FSession->SetLockRetries(2);
    FSession->SetLockWait(1);
  }
  void TearDown() override {
    FDataSets.clear();
    FCursors.clear();
    FDatabase.reset();
    test::ComponentsTest::TearDown();
  }

  static std::vector<TFieldDefinition> StockFields() {
    std::vector<TFieldDefinition> fields = {test::SampleField("Id", dtInteger, stAutoInc),
                                            test::SampleField("Code", dtInteger),
                                            test::SampleField("Name", dtString, 0, NAME_LENGTH),
                                            test::SampleField("Note", dtBlob, stMemo)};
    fields[1].Description = "Stock code";
    return test::LaidOut(std::move(fields));
  }

  void CreateStock() {
    const std::vector<TFieldDefinition> fields = StockFields();
    const TIndexDefinition byCode = test::OneFieldIndex("ByCode", 2, 1 + 4, true);
    const TIndexDefinition byName = test::OneFieldIndex(
        "ByName", 3, uint16_t(1 + fields[2].DataSize + KEY_RECORD_ID_SIZE), false);
    TIndexDefinitionSlots indexes{};
    indexes[BY_CODE] = &byCode;
    indexes[BY_NAME] = &byName;
    TDataTable* table =
        FDirectory->CreateDataTable(STOCK_TABLE, 0, 1, 0, false, "", "Stock", 1024, 512, 0, fields,
                                    2, indexes, false, false, false);
    FDirectory->CloseDataTable(table, false, false, false, false);
  }

  // Two digits, so that the table's collation and the model's plain order agree.
  static std::string NameFor(int32_t Code) {
    const int32_t n = Code % 37;
    return std::string("n") + char('0' + n / 10) + char('0' + n % 10);
  }

  // Count rows with unique codes through a cursor; every seventh is deleted again.
  void FillStock(int32_t Count) {
    TDataCursor& cursor = NewCursor();
    std::vector<uint8_t> buffer(cursor.RecordSize());
    for (int32_t i = 1; i <= Count; ++i) {
      const int32_t code = int32_t((int64_t(i) * 7919) % 100003);
      cursor.InitRecord(buffer.data());
      cursor.PutField(2, buffer.data(), &code, false, false);
      const std::string name = NameFor(code);
      cursor.PutField(3, buffer.data(), name.c_str(), false, false);
      cursor.AppendRecord(buffer.data(), false, true, false, false, false);
      FModel.Rows.push_back({i, code, name, 0});
    }
    cursor.SetIndexPos(PHYSICAL_INDEX_POS);
    cursor.SetToBegin();
    int32_t seen = 0;
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      int32_t id = 0;
      bool blank = true;
      cursor.GetField(1, buffer.data(), &id, blank);
      FModel.ById(id)->RecordID = TDataCursor::GetRecordID(buffer.data());
      if (++seen % 7 != 0) continue;
      cursor.DeleteRecord(buffer.data(), false);
      std::erase_if(FModel.Rows, [id](const TStockRow& Row) { return Row.Id == id; });
    }
  }

  TDataCursor& NewCursor() {
    FCursors.push_back(std::make_unique<TDataCursor>(FDirectory));
    FCursors.back()->SetTableName(STOCK_TABLE);
    FCursors.back()->OpenCursor(false);
    return *FCursors.back();
  }

  // A dataset in the order of IndexPos (PHYSICAL_INDEX_POS, 0, BY_CODE or BY_NAME), closed.
  TStockDataSet& NewDataSet(uint8_t IndexPos = 0) {
    FDataSets.push_back(std::make_unique<TStockDataSet>(FDirectory, STOCK_TABLE));
    TStockDataSet& data = *FDataSets.back();
    data.Physical = IndexPos == PHYSICAL_INDEX_POS;
    if (IndexPos == BY_CODE) data.IndexName = "ByCode";
    if (IndexPos == BY_NAME) data.IndexName = "ByName";
    return data;
  }

  // The ids a cursor of its own delivers in IndexPos's order.
  std::vector<int32_t> CursorIds(uint8_t IndexPos) {
    TDataCursor& cursor = NewCursor();
    cursor.SetIndexPos(IndexPos);
    cursor.SetToBegin();
    std::vector<uint8_t> buffer(cursor.RecordSize());
    std::vector<int32_t> ids;
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      int32_t id = 0;
      bool blank = true;
      cursor.GetField(1, buffer.data(), &id, blank);
      ids.push_back(id);
    }
    FCursors.pop_back();
    return ids;
  }

  // The Code stored in the record whose Id is Id, read by a cursor of its own; -1 for none.
  int32_t StoredCode(int32_t Id) {
    TDataCursor& cursor = NewCursor();
    cursor.SetIndexPos(PHYSICAL_INDEX_POS);
    cursor.SetToBegin();
    std::vector<uint8_t> buffer(cursor.RecordSize());
    int32_t code = -1;
    while (code < 0 && cursor.GetNextRecord(buffer.data()) == 0) {
      int32_t id = 0;
      bool blank = true;
      cursor.GetField(1, buffer.data(), &id, blank);
      if (id == Id) cursor.GetField(2, buffer.data(), &code, blank);
    }
    FCursors.pop_back();
    return code;
  }

  static std::vector<int32_t> IdsOf(const std::vector<TStockRow>& Rows) {
    std::vector<int32_t> ids;
    for (const TStockRow& row : Rows) ids.push_back(row.Id);
    return ids;
  }

  static int32_t IdOf(zplat::TDataSet& Data) { return Data.FieldByName("Id")->AsInteger(); }

  // Every id from the first record to the last, and from the last back to the first.
  static std::vector<int32_t> WalkForward(zplat::TDataSet& Data) {
    std::vector<int32_t> ids;
    for (Data.First(); !Data.Eof(); Data.Next()) ids.push_back(IdOf(Data));
    return ids;
  }
  static std::vector<int32_t> WalkBackward(zplat::TDataSet& Data) {
    std::vector<int32_t> ids;
    for (Data.Last(); !Data.Bof(); Data.Prior()) ids.push_back(IdOf(Data));
    return ids;
  }

  std::unique_ptr<TZELTIMDatabase> FDatabase;
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
  TStockModel FModel;
  std::vector<std::unique_ptr<TDataCursor>> FCursors;
  std::vector<std::unique_ptr<TStockDataSet>> FDataSets;
};

// A window of BufferCount records on a dataset, as a grid keeps one.
struct TStockWindow {
  TStockWindow(zplat::TDataSet& Data, int BufferCount) {
    Source.SetDataSet(&Data);
    Link.SetBufferCount(BufferCount);
    Link.SetDataSource(&Source);
  }
  zplat::TDataSource Source;
  zplat::TDataLink Link;
};

}  // namespace zeltim::dataset_test
