// Verifying a table of one million records with two indexes (a unique one and a non-unique
// one, besides the automatic primary index): the engine's table verification beside SQLite's
// PRAGMA integrity_check on the same rows with the same two indexes, SQLite's page cache set
// to the engine's data and index buffers. Both sides must find their table sound; the
// benchmark reports both times and their ratio (engine / SQLite).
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

constexpr int32_t VERIFY_ROW_COUNT = 1000000;
constexpr uint8_t VERIFY_BY_VALUE = 1;
constexpr uint8_t VERIFY_BY_GROUP = 2;

// Row i (1-based) holds Value = a fixed permutation of 1..VERIFY_ROW_COUNT and Group = i % 1000.
const std::vector<int32_t>& VerifyValues() {
  static const std::vector<int32_t> values = [] {
    std::vector<int32_t> v(VERIFY_ROW_COUNT);
    std::iota(v.begin(), v.end(), 1);
    std::shuffle(v.begin(), v.end(), std::mt19937(11));
    return v;
  }();
  return values;
}

// The table "checked" (Id, Value, Group) written once through the storage engine, with sound
// record hashes and keys, and verified by an exclusive cursor.
class TVerifyEngineSide {
 public:
  TVerifyEngineSide() {
    bench::CreateIntegerTable(*FSession.Directory, "checked", {"Id", "Value", "Grp"},
                              {{"ByValue", true, 2}, {"ByGroup", false, 3}});
    Fill();
  }

  // 1 when the table verifies clean.
  int64_t Verify() {
    TDataCursor cursor(FDirectory);
    cursor.SetTableName("checked");
    cursor.SetExclusive(true);
    return cursor.RepairTable(true, false, false, false, false, false) ? 1 : 0;
  }

 private:
  void Fill() {
    bench::BulkFillIntegerTable(*FDirectory, "checked", VERIFY_ROW_COUNT, true,
                                [](int32_t Number, uint16_t Field) {
                                  return Field == 1   ? Number
                                         : Field == 2 ? VerifyValues()[size_t(Number - 1)]
                                                      : Number % 1000;
                                });
  }

  bench::TBenchSession FSession{"repair-bench", "Verify"};
  TDataDirectory* FDirectory = FSession.Directory;
};

class TVerifySqliteSide {
 public:
  TVerifySqliteSide() {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    bench::SetSqliteCacheBytes(FDb, bench::TEngineMemory::CacheBytes(true));
    sqlite3_exec(FDb,
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER, g INTEGER);"
                 "CREATE UNIQUE INDEX tv ON t(v); CREATE INDEX tg ON t(g);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
    for (int32_t i = 1; i <= VERIFY_ROW_COUNT; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, VerifyValues()[size_t(i - 1)]);
      sqlite3_bind_int(insert, 3, i % 1000);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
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
