// Counting the records of a filter over one million records: a range of an indexed integer
// (answered from its index keys) and LIKE '%...%' on an unindexed text (a record scan), beside
// SQLite counting the rows of the same table with the same WHERE (case-sensitive LIKE, as the
// engine's). Each benchmark reports both times and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bulk_fill.h"
#include "bench/support/side_by_side.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/tables/data_table.h"
#include "tests/support/table_definitions.h"

namespace {

using namespace zeltim;
using namespace zeltim::bench;

constexpr int32_t FILTER_ROW_COUNT = 1000000;
constexpr uint8_t FILTER_BY_QTY = 1;
constexpr uint16_t FILTER_NOTE_LENGTH = 12;

struct TFilterRow {
  int32_t Qty;
  std::string Note;
};

// Qty uniform in 0..99,999; Note three syllables, so that a two-letter piece matches a share.
const std::vector<TFilterRow>& FilterRows() {
  static const std::vector<TFilterRow> rows = [] {
    std::vector<TFilterRow> r;
    r.reserve(FILTER_ROW_COUNT);
    std::mt19937 random(23);
    const char* syllables[] = {"ka", "li", "ye", "mi", "ru", "ab", "go", "iz"};
    for (int32_t i = 0; i < FILTER_ROW_COUNT; ++i) {
      std::string note;
      for (int k = 0; k < 3; ++k) note += syllables[random() % 8];
      r.push_back({int32_t(random() % 100000), note});
    }
    return r;
  }();
  return rows;
}

// The table "t" (Id, Qty indexed, Note) written once through the storage engine's routines.
class TFilterEngineSide {
 public:
  TFilterEngineSide() : FSession("filter-bench", "Filter") {
    const std::vector<TFieldDefinition> fields =
        test::LaidOut({test::SampleField("Id", dtInteger), test::SampleField("Qty", dtInteger),
                       test::SampleField("Note", dtString, 0, FILTER_NOTE_LENGTH)});
    const TIndexDefinition byQty = test::OneFieldIndex("ByQty", 2, 5 + KEY_RECORD_ID_SIZE, false);
    TIndexDefinitionSlots indexes{};
    indexes[FILTER_BY_QTY] = &byQty;
    TDataTable* table = FSession.Directory->CreateDataTable(
        "t", 0, 1, 0, false, "", "Bench", 4096, 512, 0, fields, 1, indexes, false, false, false);
    FSession.Directory->CloseDataTable(table, false, false, false, false);
    Fill();
    FCursor = std::make_unique<TDataCursor>(FSession.Directory);
    FCursor->SetTableName("t");
    FCursor->OpenCursor(false);
  }

  // The records passing Where, counted through an activated filter.
  int64_t Count(const char* Where) {
    int32_t handle = 0;
    FCursor->AddFilter(nullptr, Where, nullptr, true, nullptr, false, true, false, false, handle);
    FCursor->ActivateFilter(handle);
    const int64_t count = FCursor->RecordCount();
    FCursor->DropFilter(handle);
    return count;
  }

 private:
  void Fill() {
    BulkFillTable(*FSession.Directory, "t", FILTER_ROW_COUNT, true,
                  [](TDataCursor& Writer, uint8_t* Buffer, int32_t Number) {
                    const TFilterRow& row = FilterRows()[size_t(Number - 1)];
                    Writer.PutField(1, Buffer, &Number, false, false);
                    Writer.PutField(2, Buffer, &row.Qty, false, false);
                    Writer.PutField(3, Buffer, row.Note.c_str(), false, false);
                  });
  }

  TBenchSession FSession;
  std::unique_ptr<TDataCursor> FCursor;
};

class TFilterSqliteSide {
 public:
  TFilterSqliteSide() : FFolder("filter-bench-sqlite") {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    SetSqliteCacheBytes(FDb, TEngineMemory::CacheBytes(true));
    sqlite3_exec(FDb,
                 "PRAGMA case_sensitive_like = ON;"
                 "CREATE TABLE t(Id INTEGER PRIMARY KEY, Qty INTEGER, Note TEXT);"
                 "CREATE INDEX tq ON t(Qty);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
    for (int32_t i = 0; i < FILTER_ROW_COUNT; ++i) {
      const TFilterRow& row = FilterRows()[size_t(i)];
      sqlite3_bind_int(insert, 1, i + 1);
      sqlite3_bind_int(insert, 2, row.Qty);
      sqlite3_bind_text(insert, 3, row.Note.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TFilterSqliteSide() { sqlite3_close(FDb); }
  TFilterSqliteSide(const TFilterSqliteSide&) = delete;
  TFilterSqliteSide& operator=(const TFilterSqliteSide&) = delete;

  int64_t Count(const char* Where) { return SqliteCountWhere(FDb, Where); }

 private:
  TScratchFolder FFolder;
  sqlite3* FDb = nullptr;
};

struct TFilterSides {
  TFilterEngineSide Engine;
  TFilterSqliteSide Sqlite;
};

// Built on first use and kept to the end of the process, beyond the engine's own objects.
TFilterSides& Sides() {
  static auto* sides = new TFilterSides;
  return *sides;
}

void CountThroughFilter(benchmark::State& State, const char* Where) {
  TFilterSides& sides = Sides();
  TimeSideBySide(
      State, FILTER_ROW_COUNT, true, [&] { return sides.Engine.Count(Where); },
      [&] { return sides.Sqlite.Count(Where); });
}

void BM_FilterCountIndexedRange(benchmark::State& State) {
  CountThroughFilter(State, "Qty BETWEEN 25000 AND 25999");
}

void BM_FilterCountLikeOnUnindexedText(benchmark::State& State) {
  CountThroughFilter(State, "Note LIKE '%abgo%'");
}

BENCHMARK(BM_FilterCountIndexedRange)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterCountLikeOnUnindexedText)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
