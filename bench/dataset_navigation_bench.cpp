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

#include "bench/support/bulk_fill.h"
#include "bench/support/side_by_side.h"
#include "bench/support/walks.h"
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
    bench::CreateIntegerTable(*FDirectory, "walk", {"Id", "W"}, {});
    bench::BulkFillIntegerTable(
        *FDirectory, "walk", ROW_COUNT, false,
        [](int32_t Number, uint16_t Field) { return Field == 1 ? Number : 2 * Number; });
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
  }

  int64_t Walk() {
    int64_t sum = 0;
    for (FData->First(); !FData->Eof(); FData->Next()) sum += FW->AsInteger();
    return sum;
  }

 private:
  bench::TBenchSession FSession{"ds-bench", "Bench"};
  TDataDirectory* FDirectory = FSession.Directory;
  std::unique_ptr<TWalkDataSet> FData;
  zplat::TDataSource FSource;
  zplat::TDataLink FLink;
  zplat::TField* FW = nullptr;
};

class TSqliteSide {
 public:
  TSqliteSide() {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    bench::SetSqliteCacheBytes(FDb, bench::TEngineMemory::CacheBytes(true));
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

  int64_t Walk() { return bench::SqliteSumFirstColumn(FDb, "SELECT w FROM t ORDER BY id"); }

 private:
  bench::TScratchFolder FFolder{"ds-bench"};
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
