// Navigation of a cursor over one million records: forward scans in physical order and along
// a secondary index, and moves to random bookmarks (keys of the secondary index), each record
// read whole; beside SQLite doing the same on a table with an indexed column (a rowid scan,
// an index scan that reads each row, and point lookups through the index), with SQLite's page
// cache set to the engine's data and index buffers. Each benchmark reports both times and
// their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bulk_fill.h"
#include "bench/support/shuffled_numbers.h"
#include "bench/support/side_by_side.h"
#include "bench/support/walks.h"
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

namespace {

using namespace zeltim;

constexpr int32_t ROW_COUNT = 1000000;
constexpr int32_t BOOKMARK_MOVES = 100000;
constexpr uint8_t BY_VALUE = 1;

// Row i (1-based) holds Value = a fixed permutation of 1..ROW_COUNT and W = 2 i.
const std::vector<int32_t>& Values() {
  static const std::vector<int32_t> values = bench::ShuffledNumbers(ROW_COUNT, 7);
  return values;
}

// The values whose records the bookmark moves visit, in a fixed random order.
const std::vector<int32_t>& Targets() {
  static const std::vector<int32_t> targets = [] {
    std::mt19937 random(9);
    std::vector<int32_t> t(BOOKMARK_MOVES);
    for (int32_t& value : t) value = int32_t(random() % ROW_COUNT) + 1;
    return t;
  }();
  return targets;
}

// The table "nav" (Id, Value, W) with the automatic primary index and a unique index on
// Value, written once through the storage engine, and a shared cursor that reads it.
class TEngineSide {
 public:
  TEngineSide() {
    bench::CreateIntegerTable(*FSession.Directory, "nav", {"Id", "Value", "W"},
                              {{"ByValue", true, 2}});
    Fill();
  }

  ~TEngineSide() { FCursor.reset(); }

  // A shared cursor in the order of IndexPos, before its first record.
  TDataCursor& Cursor(uint8_t IndexPos) {
    if (FCursor == nullptr) {
      FCursor = std::make_unique<TDataCursor>(FDirectory);
      FCursor->SetTableName("nav");
      FCursor->OpenCursor(false);
      FBuffer.assign(FCursor->RecordSize(), 0);
    }
    if (FCursor->IndexPos() != IndexPos) {
      FCursor->SelectIndexPos(IndexPos);
      FCursor->RefreshRangeAndFilters();
    }
    FCursor->SetToBegin();
    return *FCursor;
  }

  int64_t Scan(uint8_t IndexPos) { return bench::SumToTheEnd(Cursor(IndexPos), FBuffer, 3); }

  int64_t VisitBookmarks() {
    TDataCursor& cursor = Cursor(BY_VALUE);
    int64_t sum = 0;
    for (int32_t value : Targets()) {
      cursor.PutField(2, FBuffer.data(), &value, false, false);
      uint8_t key[8] = {};
      cursor.GetKeyValues(FBuffer.data(), key);
      if (cursor.SetToBookmark(key, false, false) &&
          cursor.GetCurrentRecord(FBuffer.data(), false) == 0) {
        sum += bench::IntegerField(cursor, FBuffer, 3);
      }
    }
    return sum;
  }

 private:
  void Fill() {
    bench::BulkFillIntegerTable(
        *FDirectory, "nav", ROW_COUNT, false, [](int32_t Number, uint16_t Field) {
          return Field == 1 ? Number : Field == 2 ? Values()[size_t(Number - 1)] : 2 * Number;
        });
  }

  bench::TBenchSession FSession{"nav-bench", "Bench"};
  TDataDirectory* FDirectory = FSession.Directory;
  std::unique_ptr<TDataCursor> FCursor;
  std::vector<uint8_t> FBuffer;
};

class TSqliteSide {
 public:
  TSqliteSide() {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    // The engine's caches: its data and index buffers.
    bench::SetSqliteCacheBytes(FDb, bench::TEngineMemory::CacheBytes(true));
    sqlite3_exec(FDb,
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER, w INTEGER);"
                 "CREATE UNIQUE INDEX tv ON t(v);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
    for (int32_t i = 1; i <= ROW_COUNT; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, Values()[size_t(i - 1)]);
      sqlite3_bind_int(insert, 3, 2 * i);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  int64_t Scan(const char* Sql) { return bench::SqliteSumFirstColumn(FDb, Sql); }

  int64_t VisitValues() {
    sqlite3_stmt* search = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT w FROM t WHERE v = ?", -1, &search, nullptr);
    int64_t sum = 0;
    for (int32_t value : Targets()) {
      sqlite3_bind_int(search, 1, value);
      if (sqlite3_step(search) == SQLITE_ROW) sum += sqlite3_column_int(search, 0);
      sqlite3_reset(search);
    }
    sqlite3_finalize(search);
    return sum;
  }

 private:
  bench::TScratchFolder FFolder{"nav-bench"};
  sqlite3* FDb = nullptr;
};

// Both sides are built once and shared by the benchmarks.
TEngineSide& Engine() {
  static TEngineSide side;
  return side;
}

TSqliteSide& Sqlite() {
  static TSqliteSide side;
  return side;
}

void BM_MillionRecordsPhysicalScan(benchmark::State& State) {
  zeltim::bench::TimeSideBySide(
      State, ROW_COUNT, true, [] { return Engine().Scan(PHYSICAL_INDEX_POS); },
      [] { return Sqlite().Scan("SELECT w FROM t"); });
}

void BM_MillionRecordsSecondaryIndexScan(benchmark::State& State) {
  zeltim::bench::TimeSideBySide(
      State, ROW_COUNT, true, [] { return Engine().Scan(BY_VALUE); },
      [] { return Sqlite().Scan("SELECT w FROM t ORDER BY v"); });
}

void BM_RandomBookmarks(benchmark::State& State) {
  zeltim::bench::TimeSideBySide(
      State, BOOKMARK_MOVES, true, [] { return Engine().VisitBookmarks(); },
      [] { return Sqlite().VisitValues(); });
}

BENCHMARK(BM_MillionRecordsPhysicalScan)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionRecordsSecondaryIndexScan)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomBookmarks)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
