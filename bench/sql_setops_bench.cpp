// Sub-selects and set operations beside SQLite on the same rows: x IN (SELECT y FROM u) over
// 100,000 outer rows and 10,000 rows in u, with and without an index on u's column, and a
// UNION of two 100,000-row tables. SQLite works on a file beside the engine's tables with the
// same index, no sync at commit and a page cache of the engine's buffers, once at the engine's
// default buffers and once at 8 MB. Each side reads every result row and folds it into one
// number; the two must agree, and the benchmark reports both times and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/tables/data_directory.h"

namespace {

using namespace zeltim;

constexpr int32_t OUTER_ROWS = 100000;
constexpr int32_t INNER_ROWS = 10000;

// Outer values spread over three times the inner ones, so that a third of them is found.
int32_t OuterValue(int32_t Row) { return static_cast<int32_t>((int64_t{Row} * 7919) % 30000); }
int32_t InnerValue(int32_t Row) { return Row * 3; }
int32_t SecondValue(int32_t Row) { return static_cast<int32_t>((int64_t{Row} * 104729) % 150000); }

const char* const IN_SQL = "SELECT x FROM t WHERE x IN (SELECT x FROM u)";
const char* const IN_INDEXED_SQL = "SELECT x FROM t WHERE x IN (SELECT x FROM ui)";
const char* const UNION_SQL = "SELECT x FROM t UNION SELECT x FROM t2";

// The rows' count and the sum of their values: the order differs between the two sides.
int64_t Fold(int64_t Accumulated, int64_t Value) { return Accumulated + Value * 1000003 + 1; }

class TSetopsEngineSide {
 public:
  TSetopsEngineSide() : FSession("sql-setops-bench", "SetopsBench") {
    Fill("t", OUTER_ROWS, OuterValue);
    Fill("t2", OUTER_ROWS, SecondValue);
    Fill("u", INNER_ROWS, InnerValue);
    Fill("ui", INNER_ROWS, InnerValue);
    Run("CREATE INDEX byx ON ui (x)");
  }

  const std::string& Folder() const { return FSession.Folder.Path; }

  int64_t Select(const char* Sql) {
    TQueryStatement statement(FSession.Directory);
    statement.SetMaxNumOfRows(-1);
    statement.PrepareStatement(Sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    int64_t folded = 0;
    std::vector<uint8_t> buffer(result->RecordSize());
    result->SetToBegin();
    while (result->GetNextRecord(buffer.data()) == 0) {
      int32_t value = 0;
      bool blank = true;
      result->GetField(1, buffer.data(), &value, blank);
      folded = Fold(folded, blank ? 0 : value);
    }
    return folded;
  }

 private:
  void Run(const std::string& Sql) {
    TQueryStatement statement(FSession.Directory);
    statement.PrepareStatement(Sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  }

  void Fill(const std::string& Name, int32_t Rows, int32_t (*Value)(int32_t)) {
    Run("CREATE TABLE " + Name + " (x INTEGER)");
    TDataCursor cursor(FSession.Directory);
    cursor.SetTableName(Name);
    cursor.SetExclusive(true);
    cursor.OpenCursor(false);
    std::vector<uint8_t> buffer(cursor.RecordSize());
    for (int32_t row = 0; row < Rows; ++row) {
      cursor.InitRecord(buffer.data());
      const int32_t value = Value(row);
      cursor.PutField(1, buffer.data(), &value, false, false);
      cursor.AppendRecord(buffer.data(), false, true, false, false, false);
    }
    cursor.CloseCursor(false);
  }

  bench::TBenchSession FSession;
};

class TSetopsSqliteSide {
 public:
  explicit TSetopsSqliteSide(const std::string& Folder)
      : FDb(bench::OpenSqliteBeside(Folder, "setops.db", bench::TEngineMemory::CacheBytes(true))) {
    sqlite3_exec(FDb,
                 "CREATE TABLE t(x INTEGER); CREATE TABLE t2(x INTEGER); CREATE TABLE u(x "
                 "INTEGER); CREATE TABLE ui(x INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    Fill("t", OUTER_ROWS, OuterValue);
    Fill("t2", OUTER_ROWS, SecondValue);
    Fill("u", INNER_ROWS, InnerValue);
    Fill("ui", INNER_ROWS, InnerValue);
    sqlite3_exec(FDb, "COMMIT; CREATE INDEX byx ON ui(x)", nullptr, nullptr, nullptr);
  }
  ~TSetopsSqliteSide() { sqlite3_close(FDb); }

  int64_t Select(const char* Sql) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(FDb, Sql, -1, &query, nullptr);
    int64_t folded = 0;
    while (sqlite3_step(query) == SQLITE_ROW) folded = Fold(folded, sqlite3_column_int(query, 0));
    sqlite3_finalize(query);
    return folded;
  }

 private:
  void Fill(const std::string& Name, int32_t Rows, int32_t (*Value)(int32_t)) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, ("INSERT INTO " + Name + " VALUES(?)").c_str(), -1, &insert, nullptr);
    for (int32_t row = 0; row < Rows; ++row) {
      sqlite3_bind_int(insert, 1, Value(row));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }

  sqlite3* FDb = nullptr;
};

enum class TSetopsCase { In, InIndexed, Union };

// Both sides, SQLite's database in the engine's folder.
struct TSetopsSides {
  TSetopsEngineSide Engine;
  TSetopsSqliteSide Sqlite{Engine.Folder()};
};

void RunSetops(benchmark::State& State, TSetopsCase Case) {
  const bench::TBenchMemory memoryCase = bench::TBenchMemory(State.range(0));
  const bench::TEngineMemory memory(memoryCase);
  State.SetLabel(bench::MemoryName(memoryCase));
  TSetopsSides& sides = bench::SidesAt<TSetopsSides>(memoryCase);
  TSetopsEngineSide& engine = sides.Engine;
  TSetopsSqliteSide& sqlite = sides.Sqlite;
  const char* sql = Case == TSetopsCase::In          ? IN_SQL
                    : Case == TSetopsCase::InIndexed ? IN_INDEXED_SQL
                                                     : UNION_SQL;
  bench::TimeSideBySide(
      State, OUTER_ROWS, true, [&] { return engine.Select(sql); },
      [&] { return sqlite.Select(sql); });
}

void BM_InSubSelect(benchmark::State& State) { RunSetops(State, TSetopsCase::In); }
void BM_InSubSelectIndexed(benchmark::State& State) { RunSetops(State, TSetopsCase::InIndexed); }
void BM_UnionOfTwoTables(benchmark::State& State) { RunSetops(State, TSetopsCase::Union); }

// Argument 0: the default buffers; 1: 8 MB.
BENCHMARK(BM_InSubSelect)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InSubSelectIndexed)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionOfTwoTables)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
