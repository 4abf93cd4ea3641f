// Optimising a table of one million records with two indexes (a unique one and a non-unique
// one, besides the automatic primary index) in the order of the unique index, beside SQLite's
// VACUUM of the same rows with the same two indexes, SQLite's page cache set to the engine's
// data and index buffers. Both sides must end with every row; the benchmark reports both
// times and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/shuffled_numbers.h"
#include "bench/support/side_by_side.h"
#include "bench/support/two_index_table.h"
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

// The rows' values, in one fixed order.
const std::vector<int32_t>& OptimizeValues() {
  static const std::vector<int32_t> values = bench::ShuffledNumbers(OPTIMIZE_ROW_COUNT, 17);
  return values;
}

// The table "rows" written once through the storage engine, optimised by an exclusive cursor
// without backups (the rebuilt files built in the table's own folder).
class TOptimizeEngineSide {
 public:
  TOptimizeEngineSide() { bench::BuildTwoIndexTable(*FDirectory, "rows", OptimizeValues()); }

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
    zeltim::bench::BuildTwoIndexTable(FDb, OptimizeValues());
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
