// Verifying a table of one million records with two indexes (a unique one and a non-unique
// one, besides the automatic primary index): the engine's table verification beside SQLite's
// PRAGMA integrity_check on the same rows with the same two indexes, SQLite's page cache set
// to the engine's data and index buffers. Both sides must find their table sound; the
// benchmark reports both times and their ratio (engine / SQLite).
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

constexpr int32_t VERIFY_ROW_COUNT = 1000000;
constexpr uint8_t VERIFY_BY_VALUE = 1;
constexpr uint8_t VERIFY_BY_GROUP = 2;

// The rows' values, in one fixed order.
const std::vector<int32_t>& VerifyValues() {
  static const std::vector<int32_t> values = bench::ShuffledNumbers(VERIFY_ROW_COUNT, 11);
  return values;
}

// The table "checked" written once through the storage engine, and verified by an exclusive cursor.
class TVerifyEngineSide {
 public:
  TVerifyEngineSide() { bench::BuildTwoIndexTable(*FDirectory, "checked", VerifyValues()); }

  // 1 when the table verifies clean.
  int64_t Verify() {
    TDataCursor cursor(FDirectory);
    cursor.SetTableName("checked");
    cursor.SetExclusive(true);
    return cursor.RepairTable(true, false, false, false, false, false) ? 1 : 0;
  }

 private:
  bench::TBenchSession FSession{"repair-bench", "Verify"};
  TDataDirectory* FDirectory = FSession.Directory;
};

class TVerifySqliteSide {
 public:
  TVerifySqliteSide() {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    bench::SetSqliteCacheBytes(FDb, bench::TEngineMemory::CacheBytes(true));
    bench::BuildTwoIndexTable(FDb, VerifyValues());
  }
  ~TVerifySqliteSide() { sqlite3_close(FDb); }

  // 1 when the integrity check answers "ok".
  int64_t IntegrityCheck() {
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(FDb, "PRAGMA integrity_check", -1, &check, nullptr);
    int64_t sound = 0;
    if (sqlite3_step(check) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      sound = text != nullptr && std::strcmp(text, "ok") == 0 ? 1 : 0;
    }
    sqlite3_finalize(check);
    return sound;
  }

 private:
  bench::TScratchFolder FFolder{"repair-bench"};
  sqlite3* FDb = nullptr;
};

void BM_VerifyMillionRecordsTwoIndexes(benchmark::State& State) {
  static TVerifyEngineSide engine;
  static TVerifySqliteSide sqlite;
  zeltim::bench::TimeSideBySide(
      State, VERIFY_ROW_COUNT, true, [] { return engine.Verify(); },
      [] { return sqlite.IntegrityCheck(); });
}

BENCHMARK(BM_VerifyMillionRecordsTwoIndexes)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
