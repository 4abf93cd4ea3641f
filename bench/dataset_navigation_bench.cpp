// The engine dataset walking one million records: Next from the first record to the end with
// a window of 20 buffers (as a grid keeps one), each record's W read through its field, beside
// SQLite stepping the same rows in rowid order with its page cache set to the engine's data and
// index buffers. The benchmark reports both times and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "platform/db/dataset/data_link.h"
#include "platform/db/dataset/data_source.h"

namespace {

using namespace zeltim;

constexpr int32_t ROW_COUNT = 1000000;
constexpr int WINDOW = 20;

struct TScratchFolder {
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ds-bench-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~TScratchFolder() { std::filesystem::remove_all(Path); }
  std::string Path;
};

// A dataset over a cursor of the table "walk" in primary order.
class TWalkDataSet : public TZELTIMDataSet {
 public:
  explicit TWalkDataSet(TDataDirectory* Directory) : FDirectory(Directory) {}
  ~TWalkDataSet() override {
    Destroying();
    Close();
  }

 protected:
  TDataCursor* CreateCursor() override {
    auto cursor = std::make_unique<TDataCursor>(FDirectory);
    cursor->SetTableName("walk");
    cursor->OpenCursor(false);
    return cursor.release();
  }

 private:
  TDataDirectory* FDirectory;
};

// The table "walk" (Id, W = 2 Id) with the automatic primary index, written once through the
// storage engine, and an open dataset on it with a window of 20 records.
class TEngineSide {
 public:
  TEngineSide() {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    engine.StartDataSession(FSession);
    FDirectory = FSession->OpenDataDirectory("Bench", FFolder.Path, false, false, true);
    std::vector<TFieldDefinition> fields(2);
    const char* names[] = {"Id", "W"};
    uint16_t offset = RECORD_HEADER_SIZE;
    for (uint16_t i = 0; i < 2; ++i) {
      fields[i].FieldNum = uint16_t(i + 1);
      fields[i].FieldName = names[i];
      fields[i].DataType = dtInteger;
      fields[i].Offset = offset;
      CalcFieldDataSize(fields[i]);
      offset = uint16_t(offset + fields[i].DataSize + 1);
    }
    TIndexDefinitionSlots indexes{};
    TDataTable* table = FDirectory->CreateDataTable("walk", 0, 1, 0, false, "", "Bench", 4096, 512,
                                                    0, fields, 0, indexes, false, false, false);
    FDirectory->CloseDataTable(table, false, false, false, false);
    Fill();
    FData = std::make_unique<TWalkDataSet>(FDirectory);
    FSource.SetDataSet(FData.get());
    FLink.SetBufferCount(WINDOW);
    FLink.SetDataSource(&FSource);
    FData->Open();
    FW = FData->FieldByName("W");
  }

  ~TEngineSide() {
    FLink.SetDataSource(nullptr);
    FSource.SetDataSet(nullptr);
    FData.reset();
    GetDataEngine()->CloseDataSession(FSession);
  }

  int64_t Walk() {
    int64_t sum = 0;
    for (FData->First(); !FData->Eof(); FData->Next()) sum += FW->AsInteger();
    return sum;
  }

 private:
  void Fill() {
    TDataCursor writer(FDirectory);
    writer.SetTableName("walk");
    writer.SetExclusive(true);
    writer.OpenCursor(false);
    TDataTable& table = *writer.DataTable();
    std::vector<uint8_t> buffer(writer.RecordSize(), 0);
    writer.SelectIndexPos(PRIMARY_INDEX_POS);
    TIndexTree tree(writer, table, &writer);
    uint8_t key[8] = {};
    for (int32_t number = 1; number <= ROW_COUNT; ++number) {
      writer.ClearRecord(buffer.data());
      const int32_t w = 2 * number;
      writer.PutField(1, buffer.data(), &number, false, false);
      writer.PutField(2, buffer.data(), &w, false, false);
      TDataCursor::PutRecordNo(number, buffer.data());
      TDataCursor::PutRecordID(number, buffer.data());
      TRecord* record = nullptr;
      table.GetRecord(nullptr, number, false, READ_AHEAD_NONE, record);
      std::memcpy(record->Buffer(), buffer.data(), table.RecordSize());
      record->SetIsDirty(true);
      table.PutRecord(record);
      table.IncRecordCount();
      writer.GetKeyValues(buffer.data(), key);
      tree.InsertIndexKey(key, number);
    }
    writer.SetLastRecordID(ROW_COUNT);
    writer.FlushBuffers(true, false, true, true, false);
    writer.CloseCursor(false);
  }

  TScratchFolder FFolder;
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TWalkDataSet> FData;
  zplat::TDataSource FSource;
  zplat::TDataLink FLink;
  zplat::TField* FW = nullptr;
};

class TSqliteSide {
 public:
  TSqliteSide() {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    const TDataEngine& engine = *GetDataEngine();
    const int64_t kib = (int64_t{engine.MaxDataBufferSize()} + engine.MaxIndexBufferSize()) / 1024;
    const std::string pragma = "PRAGMA cache_size = -" + std::to_string(kib);
    sqlite3_exec(FDb, pragma.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, "CREATE TABLE t(id INTEGER PRIMARY KEY, w INTEGER)", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    for (int32_t i = 1; i <= ROW_COUNT; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, 2 * i);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  int64_t Walk() {
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT w FROM t ORDER BY id", -1, &scan, nullptr);
    int64_t sum = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) sum += sqlite3_column_int(scan, 0);
    sqlite3_finalize(scan);
    return sum;
  }

 private:
  TScratchFolder FFolder;
  sqlite3* FDb = nullptr;
};

TEngineSide& Engine() {
  static TEngineSide side;
  return side;
}

TSqliteSide& Sqlite() {
  static TSqliteSide side;
  return side;
}

void BM_DataSetNextToTheEnd(benchmark::State& State) {
  zeltim::bench::TimeSideBySide(
      State, ROW_COUNT, true, [] { return Engine().Walk(); }, [] { return Sqlite().Walk(); });
}

BENCHMARK(BM_DataSetNextToTheEnd)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
