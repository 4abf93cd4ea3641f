// Record changes through the cursor: 100,000 appends into a table with two secondary
// indexes, in one transaction and one by one; 100,000 point lookups through Find; a full scan
// in key order with GetNextRecord; and, one by one, 10,000 modifies of rows found by their
// unique key (an indexed and a plain field changed) and 10,000 deletes of rows found so.
// Beside SQLite doing the same on a table with two indexed columns, in a file beside the
// engine's table (synchronous OFF: the engine does not sync a plain change either), each change
// made one by one a statement of its own, for which SQLite writes and deletes its rollback
// journal. Each benchmark reports both times, their ratio (engine / SQLite) and the memory each
// took; once at the engine's default buffers and once at 8 MB, SQLite's page cache the same size
// each time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/shuffled_numbers.h"
#include "bench/support/side_by_side.h"
#include "bench/support/walks.h"
#include "engine/cursor/core/data_cursor.h"

namespace {

using namespace zeltim;

constexpr int32_t ROWS = 100000;
constexpr int32_t CHANGES = 10000;  // the modifies and the deletes one by one
constexpr uint8_t BY_A = 1;

// The keys the modifies hit (some more than once), the same on both sides.
std::vector<int32_t> ModifiedKeys() {
  std::mt19937 random(11);
  std::vector<int32_t> keys(CHANGES);
  for (int32_t& key : keys) key = int32_t(random() % ROWS) + 1;
  return keys;
}

// The keys the deletes hit, each once.
std::vector<int32_t> DeletedKeys() {
  std::vector<int32_t> keys = bench::ShuffledNumbers(ROWS, 13);
  keys.resize(CHANGES);
  return keys;
}

int32_t ValueA(int32_t Row) { return int32_t((int64_t(Row) * 7919) % ROWS) + 1; }
int32_t ValueB(int32_t Row) { return Row % 1000; }

// The table "chg" (A unique, B not unique, C) through a shared cursor.
class TEngineSide {
 public:
  TEngineSide() {
    bench::CreateIntegerTable(*FSession.Directory, "chg", {"A", "B", "C"},
                              {{"ByA", true, 1}, {"ByB", false, 2}});
    FCursor = std::make_unique<TDataCursor>(FSession.Directory);
    FCursor->SetTableName("chg");
    FCursor->OpenCursor(false);
    FBuffer.assign(FCursor->RecordSize(), 0);
  }
  ~TEngineSide() { FCursor.reset(); }
  const std::string& Folder() const { return FSession.Folder.Path; }

  void Append(bool OneTransaction) {
    if (OneTransaction) FSession.Directory->StartTransaction(false, nullptr);
    for (int32_t row = 1; row <= ROWS; ++row) {
      FCursor->ClearRecord(FBuffer.data());
      const int32_t values[] = {ValueA(row), ValueB(row), row};
      for (uint16_t field = 1; field <= 3; ++field) {
        FCursor->PutField(field, FBuffer.data(), &values[field - 1], false, false);
      }
      FCursor->AppendRecord(FBuffer.data(), false, true, false, false, false);
    }
    if (OneTransaction) FSession.Directory->CommitTransaction(false, true, false);
    FCursor->RefreshRangeAndFilters();
  }

  int64_t Lookups() {
    if (FCursor->IndexPos() != BY_A) {
      FCursor->SelectIndexPos(BY_A);
      FCursor->RefreshRangeAndFilters();
    }
    int64_t sum = 0;
    std::mt19937 random(5);
    for (int32_t i = 0; i < ROWS; ++i) {
      const int32_t a = int32_t(random() % ROWS) + 1;
      FCursor->PutField(1, FBuffer.data(), &a, false, false);
      if (FCursor->Find(false, FBuffer.data(), 1, false, 0, FBuffer.data()))
        sum += bench::IntegerField(*FCursor, FBuffer, 3);
    }
    return sum;
  }

  int64_t Scan() {
    FCursor->SetToBegin();
    return bench::SumToTheEnd(*FCursor, FBuffer, 3);
  }

  // Each change finds its row by A and writes on its own; the rows changed.
  int64_t ModifyByKey() {
    int64_t changed = 0;
    int32_t value = ROWS;
    for (const int32_t a : ModifiedKeys()) {
      if (!FindA(a) || FCursor->GetCurrentRecord(FBuffer.data(), true) != 0) continue;
      const int32_t b = (a + ++value) % 1000;
      FCursor->PutField(2, FBuffer.data(), &b, false, false);
      FCursor->PutField(3, FBuffer.data(), &value, false, false);
      FCursor->ModifyRecord(FBuffer.data(), true, false, false);
      ++changed;
    }
    return changed;
  }

  int64_t DeleteByKey() {
    int64_t deleted = 0;
    for (const int32_t a : DeletedKeys()) {
      if (!FindA(a)) continue;
      FCursor->DeleteRecord(FBuffer.data(), false);
      ++deleted;
    }
    return deleted;
  }

 private:
  bool FindA(int32_t A) {
    if (FCursor->IndexPos() != BY_A) {
      FCursor->SelectIndexPos(BY_A);
      FCursor->RefreshRangeAndFilters();
    }
    FCursor->PutField(1, FBuffer.data(), &A, false, false);
    return FCursor->Find(false, FBuffer.data(), 1, false, 0, FBuffer.data());
  }

  bench::TBenchSession FSession{"chg-bench", "Bench"};
  std::unique_ptr<TDataCursor> FCursor;
  std::vector<uint8_t> FBuffer;
};

class TSqliteSide {
 public:
  // The database in Folder, the engine's.
  explicit TSqliteSide(const std::string& Folder)
      : FDb(bench::OpenSqliteBeside(Folder, "chg.db", bench::TEngineMemory::CacheBytes(true))) {
    Exec("CREATE TABLE t(a INTEGER UNIQUE, b INTEGER, c INTEGER)");
    Exec("CREATE INDEX tb ON t(b)");
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  void Append(bool OneTransaction) {
    if (OneTransaction) Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?,?,?)", -1, &insert, nullptr);
    for (int32_t row = 1; row <= ROWS; ++row) {
      sqlite3_bind_int(insert, 1, ValueA(row));
      sqlite3_bind_int(insert, 2, ValueB(row));
      sqlite3_bind_int(insert, 3, row);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (OneTransaction) Exec("COMMIT");
  }

  int64_t Lookups() {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT c FROM t WHERE a=?", -1, &query, nullptr);
    int64_t sum = 0;
    std::mt19937 random(5);
    for (int32_t i = 0; i < ROWS; ++i) {
      sqlite3_bind_int(query, 1, int32_t(random() % ROWS) + 1);
      if (sqlite3_step(query) == SQLITE_ROW) sum += sqlite3_column_int(query, 0);
      sqlite3_reset(query);
    }
    sqlite3_finalize(query);
    return sum;
  }

  int64_t Scan() { return bench::SqliteSumFirstColumn(FDb, "SELECT c FROM t ORDER BY a"); }

  int64_t ModifyByKey() {
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(FDb, "UPDATE t SET b = ?, c = ? WHERE a = ?", -1, &update, nullptr);
    int64_t changed = 0;
    int32_t value = ROWS;
    for (const int32_t a : ModifiedKeys()) {
      ++value;
      sqlite3_bind_int(update, 1, (a + value) % 1000);
      sqlite3_bind_int(update, 2, value);
      sqlite3_bind_int(update, 3, a);
      if (sqlite3_step(update) == SQLITE_DONE) changed += sqlite3_changes(FDb);
      sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    return changed;
  }

  int64_t DeleteByKey() {
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(FDb, "DELETE FROM t WHERE a = ?", -1, &remove, nullptr);
    int64_t deleted = 0;
    for (const int32_t a : DeletedKeys()) {
      sqlite3_bind_int(remove, 1, a);
      if (sqlite3_step(remove) == SQLITE_DONE) deleted += sqlite3_changes(FDb);
      sqlite3_reset(remove);
    }
    sqlite3_finalize(remove);
    return deleted;
  }

 private:
  void Exec(const char* Sql) { sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr); }

  sqlite3* FDb = nullptr;
};

// What a benchmark times after the untimed fill (the fill itself when Appends).
enum class TChangePhase { Appends, Lookups, Scan, ModifyByKey, DeleteByKey };

// Each iteration fills fresh tables; the lookups, the scan or the changes then run on them.
// After the changes both sides must hold the same rows.
void RunChanges(benchmark::State& State, bool OneTransaction, TChangePhase Phase) {
  const bench::TEngineMemory memory(bench::TBenchMemory(State.range(0)));
  State.SetLabel(bench::MemoryName(bench::TBenchMemory(State.range(0))));
  for (auto _ : State) {
    TEngineSide engine;
    TSqliteSide sqlite(engine.Folder());
    bench::TPhase engineTime = bench::TimePhase([&] { engine.Append(OneTransaction); });
    bench::TPhase sqliteTime = bench::TimePhase([&] { sqlite.Append(OneTransaction); });
    int64_t engineSum = 0, sqliteSum = 0;
    if (Phase == TChangePhase::Lookups) {
      engineTime = bench::TimePhase([&] { engineSum = engine.Lookups(); });
      sqliteTime = bench::TimePhase([&] { sqliteSum = sqlite.Lookups(); });
    } else if (Phase == TChangePhase::Scan) {
      engineTime = bench::TimePhase([&] { engineSum = engine.Scan(); });
      sqliteTime = bench::TimePhase([&] { sqliteSum = sqlite.Scan(); });
    } else if (Phase == TChangePhase::ModifyByKey || Phase == TChangePhase::DeleteByKey) {
      const bool modify = Phase == TChangePhase::ModifyByKey;
      engineTime = bench::TimePhase(
          [&] { engineSum = modify ? engine.ModifyByKey() : engine.DeleteByKey(); });
      sqliteTime = bench::TimePhase(
          [&] { sqliteSum = modify ? sqlite.ModifyByKey() : sqlite.DeleteByKey(); });
      if (engine.Scan() != sqlite.Scan()) State.SkipWithError("the rows left differ");
    }
    if (engineSum != sqliteSum) State.SkipWithError("the engine and SQLite differ");
    const bool changes = Phase == TChangePhase::ModifyByKey || Phase == TChangePhase::DeleteByKey;
    bench::ReportPhases(State, engineTime, sqliteTime, changes ? CHANGES : ROWS);
  }
}

void BM_AppendInOneTransaction(benchmark::State& State) {
  RunChanges(State, true, TChangePhase::Appends);
}
void BM_AppendOneByOne(benchmark::State& State) { RunChanges(State, false, TChangePhase::Appends); }
void BM_PointLookupsWithFind(benchmark::State& State) {
  RunChanges(State, true, TChangePhase::Lookups);
}
void BM_ScanInKeyOrder(benchmark::State& State) { RunChanges(State, true, TChangePhase::Scan); }
void BM_ModifyByKeyOneByOne(benchmark::State& State) {
  RunChanges(State, true, TChangePhase::ModifyByKey);
}
void BM_DeleteByKeyOneByOne(benchmark::State& State) {
  RunChanges(State, true, TChangePhase::DeleteByKey);
}

// Argument 0: the default buffers; 1: 8 MB.
BENCHMARK(BM_AppendInOneTransaction)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendOneByOne)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointLookupsWithFind)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInKeyOrder)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ModifyByKeyOneByOne)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteByKeyOneByOne)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
