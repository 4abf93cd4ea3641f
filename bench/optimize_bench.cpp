// Optimising a table of one million records with two indexes (a unique one and a non-unique
// one, besides the automatic primary index) in the order of the unique index, beside SQLite's
// VACUUM of the same rows with the same two indexes, SQLite's page cache set to the engine's
// data and index buffers. Both sides must end with every row; the benchmark reports both
// times and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bulk_fill.h"
#include "bench/support/side_by_side.h"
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

constexpr int32_t OPTIMIZE_ROW_COUNT = 1000000;

// Row i (1-based) holds Value = a fixed permutation of 1..OPTIMIZE_ROW_COUNT and Group = i % 1000.
const std::vector<int32_t>& OptimizeValues() {
  static const std::vector<int32_t> values = [] {
    std::vector<int32_t> v(OPTIMIZE_ROW_COUNT);
    std::iota(v.begin(), v.end(), 1);
    std::shuffle(v.begin(), v.end(), std::mt19937(17));
    return v;
  }();
  return values;
}

// The table "rows" (Id, Value, Group) written once through the storage engine with sound
// hashes and keys, optimised by an exclusive cursor without backups (the rebuilt files built
// in the table's own folder).
class TOptimizeEngineSide {
 public:
  TOptimizeEngineSide() {
    bench::CreateIntegerTable(*FDirectory, "rows", {"Id", "Value", "Grp"},
                              {{"ByValue", true, 2}, {"ByGroup", false, 3}});
    bench::BulkFillIntegerTable(*FDirectory, "rows", OPTIMIZE_ROW_COUNT, true,
                                [](int32_t Number, uint16_t Field) {
                                  return Field == 1   ? Number
                                         : Field == 2 ? OptimizeValues()[size_t(Number - 1)]
                                                      : Number % 1000;
                                });
  }

  // The records copied.
  int64_t Optimize() {
    TDataEngine& engine = *GetDataEngine();
    const bool inFolder = engine.TempTablesInDataDirectory();
    engine.SetTempTablesInDataDirectory(true);
    TDataCursor cursor(FDirectory);
    cursor.SetTableName("rows");
    cursor.SetExclusive(true);
    const int64_t copied = cursor.OptimizeTable("ByValue", true, false);
    engine.SetTempTablesInDataDirectory(inFolder);
    return copied;
  }

 private:
  bench::TBenchSession FSession{"optimize-bench", "Optimize"};
  TDataDirectory* FDirectory = FSession.Directory;
};

class TOptimizeSqliteSide {
 public:
  TOptimizeSqliteSide() {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    zeltim::bench::SetSqliteCacheBytes(FDb, zeltim::bench::TEngineMemory::CacheBytes(true));
    sqlite3_exec(FDb,
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER, g INTEGER);"
                 "CREATE UNIQUE INDEX tv ON t(v); CREATE INDEX tg ON t(g);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
    for (int32_t i = 1; i <= OPTIMIZE_ROW_COUNT; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, OptimizeValues()[size_t(i - 1)]);
      sqlite3_bind_int(insert, 3, i % 1000);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TOptimizeSqliteSide() { sqlite3_close(FDb); }

  // The rows after the VACUUM.
  int64_t Vacuum() {
    sqlite3_exec(FDb, "VACUUM", nullptr, nullptr, nullptr);
    return zeltim::bench::SqliteCountWhere(FDb, "1");
  }

 private:
  zeltim::bench::TScratchFolder FFolder{"optimize-bench"};
  sqlite3* FDb = nullptr;
};

void BM_OptimizeMillionRecordsTwoIndexes(benchmark::State& State) {
  static TOptimizeEngineSide engine;
  static TOptimizeSqliteSide sqlite;
  zeltim::bench::TimeSideBySide(
      State, OPTIMIZE_ROW_COUNT, true, [] { return engine.Optimize(); },
      [] { return sqlite.Vacuum(); });
}

BENCHMARK(BM_OptimizeMillionRecordsTwoIndexes)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
