// One million integer keys through an index B-tree of an exclusive table: inserted in random
// order, each looked up once, and read back in key order; beside SQLite doing the same on one
// tree too, a table keyed by the value that holds the record number beside it, in a file in the
// same folder: the inserts in one transaction with no sync at commit (the engine syncs only when
// asked), the lookups in one read transaction (the engine's exclusive table takes no lock per
// lookup either). Each benchmark reports the engine's time as its
// own and SQLite's, with the ratio of the two (engine / SQLite) and the memory each took, as
// counters; once at the engine's default index buffers and once at 8 MB, SQLite's page cache
// the same size each time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/shuffled_numbers.h"
#include "bench/support/side_by_side.h"
#include "bench/support/walks.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "tests/support/table_definitions.h"

namespace {

using namespace zeltim;
using bench::TBenchMemory;

constexpr int32_t KEY_COUNT = 1000000;
constexpr int32_t KEY_SIZE = 5;  // flag byte and the 4-byte integer sort form

// 1 .. KEY_COUNT in a fixed random order.
const std::vector<int32_t>& Values() {
  static const std::vector<int32_t> values = bench::ShuffledNumbers(KEY_COUNT, 42);
  return values;
}

std::array<uint8_t, KEY_SIZE> KeyOf(int32_t Value) {
  const uint32_t sortForm = static_cast<uint32_t>(Value) ^ 0x80000000u;
  return {1, uint8_t(sortForm >> 24), uint8_t(sortForm >> 16), uint8_t(sortForm >> 8),
          uint8_t(sortForm)};
}

// An exclusive table with an index on one integer field, and the tree on that index.
class TEngineSide {
 public:
  TEngineSide() {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    engine.StartDataSession(FSession);
    TDataDirectory* directory =
        FSession->OpenDataDirectory("Bench", FFolder.Path, false, false, true);
    const std::vector<TFieldDefinition> fields =
        test::LaidOut({test::SampleField("Value", dtInteger)});
    const TIndexDefinition byValue = test::OneFieldIndex("ByValue", 1, KEY_SIZE, true);
    TIndexDefinitionSlots indexes{};
    indexes[1] = &byValue;
    FTable = std::make_unique<TDataTable>(directory);
    FTable->SetTableName("bench");
    FTable->SetExclusive(true);
    FTable->CreateTable(0, 1, 0, false, "", "Bench", 4096, 512, -1, fields, 1, indexes, false,
                        false);
    FPath.FIndexName = "ByValue";
    FPath.FIndexPos = 1;
    FPath.FKeySize = KEY_SIZE;
    FPath.FKeyUnique = true;
    FPath.FKeyFieldCount = 1;
    FPath.FKeyFields[0] = 1;
    FPath.FKeyFieldDefinitions[0] = FTable->GetFieldDefinitionByNumber(1);
    FTree = std::make_unique<TIndexTree>(FPath, *FTable, nullptr);
  }

  ~TEngineSide() {
    FTree.reset();
    FTable.reset();
    GetDataEngine()->CloseDataSession(FSession);
  }

  const std::string& Folder() const { return FFolder.Path; }

  void InsertAll() {
    for (int32_t value : Values()) FTree->InsertIndexKey(KeyOf(value).data(), value);
    FTable->FlushBuffers(false, false, false, false, false);
  }

  int64_t SearchAll() {
    int64_t found = 0;
    for (int32_t value : Values()) found += FTree->SearchKey(KeyOf(value).data()) ? 1 : 0;
    return found;
  }

  int64_t ScanAll() {
    TPageRef page(*FTree);
    bool restart = false;
    if (!FTree->GetRootPage(page, restart)) return 0;
    while (!page->IsLeaf()) FTree->GetPage(page->GetRecordNumber(1), page);
    int32_t keyCounter = 1;
    int32_t sequence = 1;
    bool moved = false;
    int64_t sum = page->GetRecordNumber(1);
    while (FTree->StepNextKey(page, sequence, moved, restart, keyCounter)) {
      sum += page->GetRecordNumber(keyCounter);
    }
    return sum;
  }

 private:
  bench::TScratchFolder FFolder{"btree-bench"};
  TDataSession* FSession = nullptr;
  std::unique_ptr<TDataTable> FTable;
  TCursorKeyPath FPath;
  std::unique_ptr<TIndexTree> FTree;
};

// A database file in Folder with the same keys in one tree: the value and, beside it, the
// record number the engine's key points at.
class TSqliteSide {
 public:
  explicit TSqliteSide(const std::string& Folder)
      : FDb(bench::OpenSqliteBeside(Folder, "bench.db", bench::TEngineMemory::CacheBytes(false))) {
    sqlite3_exec(FDb, "CREATE TABLE t(v INTEGER PRIMARY KEY, id INTEGER) WITHOUT ROWID", nullptr,
                 nullptr, nullptr);
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  void InsertAll() {
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t(v, id) VALUES(?, ?)", -1, &insert, nullptr);
    for (int32_t value : Values()) {
      sqlite3_bind_int(insert, 1, value);
      sqlite3_bind_int(insert, 2, value);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }

  int64_t SearchAll() {
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* search = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT id FROM t WHERE v = ?", -1, &search, nullptr);
    int64_t found = 0;
    for (int32_t value : Values()) {
      sqlite3_bind_int(search, 1, value);
      if (sqlite3_step(search) == SQLITE_ROW) ++found;
      sqlite3_reset(search);
    }
    sqlite3_finalize(search);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    return found;
  }

  int64_t ScanAll() { return bench::SqliteSumFirstColumn(FDb, "SELECT id FROM t ORDER BY v"); }

 private:
  sqlite3* FDb = nullptr;
};

enum class TWork { Insert, Search, Scan };

int64_t Run(TEngineSide& Engine, TWork Work) {
  switch (Work) {
    case TWork::Insert:
      Engine.InsertAll();
      return KEY_COUNT;
    case TWork::Search:
      return Engine.SearchAll();
    case TWork::Scan:
      return Engine.ScanAll();
  }
  return 0;
}

int64_t Run(TSqliteSide& Sqlite, TWork Work) {
  switch (Work) {
    case TWork::Insert:
      Sqlite.InsertAll();
      return KEY_COUNT;
    case TWork::Search:
      return Sqlite.SearchAll();
    case TWork::Scan:
      return Sqlite.ScanAll();
  }
  return 0;
}

void RunSide(benchmark::State& State, TWork Work) {
  const bench::TEngineMemory memory(TBenchMemory(State.range(0)));
  State.SetLabel(bench::MemoryName(TBenchMemory(State.range(0))));
  for (auto _ : State) {
    TEngineSide engine;
    TSqliteSide sqlite(engine.Folder());
    if (Work != TWork::Insert) {
      engine.InsertAll();
      sqlite.InsertAll();
    }
    int64_t engineResult = 0, sqliteResult = 0;
    const bench::TPhase engineTime = bench::TimePhase([&] { engineResult = Run(engine, Work); });
    const bench::TPhase sqliteTime = bench::TimePhase([&] { sqliteResult = Run(sqlite, Work); });
    if (engineResult != sqliteResult) {
      State.SkipWithError("the engine and SQLite differ");
    }
    bench::ReportPhases(State, engineTime, sqliteTime, KEY_COUNT);
  }
}

void BM_MillionKeysInsert(benchmark::State& State) { RunSide(State, TWork::Insert); }
void BM_MillionKeysPointSearch(benchmark::State& State) { RunSide(State, TWork::Search); }
void BM_MillionKeysOrderedScan(benchmark::State& State) { RunSide(State, TWork::Scan); }

// Argument 0: the default buffers; 1: 8 MB.
BENCHMARK(BM_MillionKeysInsert)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionKeysPointSearch)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionKeysOrderedScan)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
