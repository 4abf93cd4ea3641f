// INSERT, UPDATE and DELETE through prepared statements with "?" parameters, beside SQLite
// running the same statements prepared on the same rows: 100,000 INSERT ... VALUES (?, ?, ?)
// in one transaction and one by one, an UPDATE of a tenth of 100,000 rows by
// k BETWEEN ? AND ?, 10,000 UPDATEs by k = ?, a DELETE of half the rows by k < ? and 10,000
// DELETEs by k = ?; k is indexed on both sides. SQLite works on a file with synchronous OFF (the
// engine does not sync a plain change either) beside the engine's table, in BEGIN/COMMIT where the
// engine is in START TRANSACTION and in autocommit otherwise, its page cache the size of the
// engine's buffers. The rows affected and the rows left must agree; each benchmark reports both
// times, their ratio (engine / SQLite) and the memory each took, once at the engine's default
// buffers and once at 8 MB.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bulk_fill.h"
#include "bench/support/shuffled_numbers.h"
#include "bench/support/side_by_side.h"
#include "bench/support/walks.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/values/field_types.h"

namespace {

using namespace zeltim;

constexpr int32_t ROWS = 100000;
constexpr int32_t POINT_UPDATES = 10000;
constexpr int32_t POINT_DELETES = 10000;
// The tenth of the rows the range UPDATE changes, and the first key the DELETE keeps.
constexpr int32_t RANGE_LOW = 45001;
constexpr int32_t RANGE_HIGH = 55000;
constexpr int32_t DELETE_BELOW = ROWS / 2 + 1;

// Row n (1-based) holds k = n, a and b; the rows inserted are the same, so that every case's
// end state can be compared between the two sides.
int32_t ValueA(int32_t Row) { return static_cast<int32_t>((int64_t{Row} * 7919) % 1000); }
int32_t ValueB(int32_t Row) { return Row % 97; }

// The keys the point UPDATEs hit, and their new values, the same on both sides.
std::vector<int32_t> PointKeys() {
  std::mt19937 random(57);
  std::vector<int32_t> keys(POINT_UPDATES);
  for (int32_t& key : keys) key = static_cast<int32_t>(random() % ROWS) + 1;
  return keys;
}

// The keys the point DELETEs hit, each once, the same on both sides.
std::vector<int32_t> DeletedKeys() {
  std::vector<int32_t> keys = bench::ShuffledNumbers(ROWS, 59);
  keys.resize(POINT_DELETES);
  return keys;
}

enum class TDmlCase {
  InsertInTransaction,
  InsertOneByOne,
  UpdateRange,
  UpdatePoints,
  DeleteHalf,
  DeletePoints
};

const char* const INSERT_SQL = "INSERT INTO t VALUES (?, ?, ?)";
const char* const RANGE_SQL = "UPDATE t SET a = a + 1 WHERE k BETWEEN ? AND ?";
const char* const POINT_SQL = "UPDATE t SET a = ? WHERE k = ?";
const char* const DELETE_SQL = "DELETE FROM t WHERE k < ?";
const char* const DELETE_POINT_SQL = "DELETE FROM t WHERE k = ?";

// Integer parameter values laid out as the engine binds them: a flag byte (1, a value) and
// the four bytes of each value, in order.
class TIntegerParameters {
 public:
  explicit TIntegerParameters(uint16_t Count) : FDefinitions(Count), FBytes(Count * 5u, 0) {
    for (uint16_t i = 0; i < Count; ++i) {
      FDefinitions[i].DataType = dtInteger;
      CalcFieldDataSize(FDefinitions[i]);
      FDefinitions[i].Offset = static_cast<uint16_t>(i * 5);
      FBytes[i * 5u] = 1;
      FPointers.push_back(&FDefinitions[i]);
    }
  }
  void Set(uint16_t Index, int32_t Value) {
    for (int b = 0; b < 4; ++b) {
      FBytes[Index * 5u + 1 + b] = static_cast<uint8_t>(static_cast<uint32_t>(Value) >> (8 * b));
    }
  }
  uint16_t Count() const { return static_cast<uint16_t>(FDefinitions.size()); }
  TFieldDefinition* const* Definitions() const { return FPointers.data(); }
  const void* Data() const { return FBytes.data(); }

 private:
  std::vector<TFieldDefinition> FDefinitions;
  std::vector<TFieldDefinition*> FPointers;
  std::vector<uint8_t> FBytes;
};

// The end state of table t: its rows and a fold of (k, a, b) in key order.
struct TTableState {
  int64_t Rows = 0;
  uint64_t Fold = 0;
  bool operator==(const TTableState&) const = default;
};

void FoldRow(TTableState& State, int64_t K, int64_t A, int64_t B) {
  ++State.Rows;
  State.Fold = State.Fold * 1000003u + static_cast<uint64_t>(K * 1000000 + A * 100 + B);
}

class TDmlEngineSide {
 public:
  // Table t (k, a, b) with the index byk on k; filled with rows 1 to ROWS when Filled.
  explicit TDmlEngineSide(bool Filled) {
    bench::CreateIntegerTable(*FSession.Directory, "t", {"k", "a", "b"}, {{"byk", false, 1}});
    if (Filled) {
      bench::BulkFillIntegerTable(
          *FSession.Directory, "t", ROWS, false, [](int32_t Row, uint16_t Field) {
            return Field == 1 ? Row : Field == 2 ? ValueA(Row) : ValueB(Row);
          });
    }
  }

  // Runs the case; answers the rows it affected.
  int64_t Run(TDmlCase Case) {
    int64_t affected = 0;
    switch (Case) {
      case TDmlCase::InsertInTransaction:
      case TDmlCase::InsertOneByOne: {
        const bool transaction = Case == TDmlCase::InsertInTransaction;
        if (transaction) Execute("START TRANSACTION");
        TQueryStatement insert(FSession.Directory);
        insert.PrepareStatement(INSERT_SQL, 1, 1);
        TIntegerParameters values(3);
        for (int32_t row = 1; row <= ROWS; ++row) {
          values.Set(0, row);
          values.Set(1, ValueA(row));
          values.Set(2, ValueB(row));
          affected += Execute(insert, values);
        }
        if (transaction) Execute("COMMIT");
        break;
      }
      case TDmlCase::UpdateRange: {
        TQueryStatement update(FSession.Directory);
        update.PrepareStatement(RANGE_SQL, 1, 1);
        TIntegerParameters values(2);
        values.Set(0, RANGE_LOW);
        values.Set(1, RANGE_HIGH);
        affected = Execute(update, values);
        break;
      }
      case TDmlCase::UpdatePoints: {
        TQueryStatement update(FSession.Directory);
        update.PrepareStatement(POINT_SQL, 1, 1);
        TIntegerParameters values(2);
        int32_t value = 0;
        for (const int32_t key : PointKeys()) {
          values.Set(0, ++value);
          values.Set(1, key);
          affected += Execute(update, values);
        }
        break;
      }
      case TDmlCase::DeleteHalf: {
        TQueryStatement remove(FSession.Directory);
        remove.PrepareStatement(DELETE_SQL, 1, 1);
        TIntegerParameters values(1);
        values.Set(0, DELETE_BELOW);
        affected = Execute(remove, values);
        break;
      }
      case TDmlCase::DeletePoints: {
        TQueryStatement remove(FSession.Directory);
        remove.PrepareStatement(DELETE_POINT_SQL, 1, 1);
        TIntegerParameters values(1);
        for (const int32_t key : DeletedKeys()) {
          values.Set(0, key);
          affected += Execute(remove, values);
        }
        break;
      }
    }
    return affected;
  }

  const std::string& Folder() const { return FSession.Folder.Path; }

  TTableState State() {
    TDataCursor cursor(FSession.Directory);
    cursor.SetTableName("t");
    cursor.OpenCursor(false);
    cursor.SelectIndexPos(1);
    cursor.RefreshRangeAndFilters();
    std::vector<uint8_t> buffer(cursor.RecordSize());
    TTableState state;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      FoldRow(state, bench::IntegerField(cursor, buffer, 1), bench::IntegerField(cursor, buffer, 2),
              bench::IntegerField(cursor, buffer, 3));
    }
    cursor.CloseCursor(false);
    return state;
  }

 private:
  static int32_t Execute(TQueryStatement& Statement, const TIntegerParameters& Values) {
    TDataCursor* result = nullptr;
    std::string plan;
    Statement.ExecuteStatement(result, Values.Count(), Values.Definitions(), Values.Data(), false,
                               plan);
    return Statement.RowsAffected();
  }

  void Execute(const char* Sql) {
    TQueryStatement statement(FSession.Directory);
    statement.PrepareStatement(Sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  }

  bench::TBenchSession FSession{"sql-dml-bench", "DmlBench"};
};

class TDmlSqliteSide {
 public:
  // The database in Folder, the engine's.
  TDmlSqliteSide(const std::string& Folder, bool Filled)
      : FDb(bench::OpenSqliteBeside(Folder, "dml.db", bench::TEngineMemory::CacheBytes(true))) {
    Exec("CREATE TABLE t(k INTEGER, a INTEGER, b INTEGER)");
    Exec("CREATE INDEX byk ON t(k)");
    if (Filled) {
      Exec("BEGIN");
      Insert();
      Exec("COMMIT");
    }
  }
  ~TDmlSqliteSide() { sqlite3_close(FDb); }

  int64_t Run(TDmlCase Case) {
    int64_t affected = 0;
    switch (Case) {
      case TDmlCase::InsertInTransaction:
        Exec("BEGIN");
        affected = Insert();
        Exec("COMMIT");
        break;
      case TDmlCase::InsertOneByOne:
        affected = Insert();
        break;
      case TDmlCase::UpdateRange: {
        sqlite3_stmt* update = Prepare(RANGE_SQL);
        sqlite3_bind_int(update, 1, RANGE_LOW);
        sqlite3_bind_int(update, 2, RANGE_HIGH);
        affected = Step(update);
        sqlite3_finalize(update);
        break;
      }
      case TDmlCase::UpdatePoints: {
        sqlite3_stmt* update = Prepare(POINT_SQL);
        int32_t value = 0;
        for (const int32_t key : PointKeys()) {
          sqlite3_bind_int(update, 1, ++value);
          sqlite3_bind_int(update, 2, key);
          affected += Step(update);
        }
        sqlite3_finalize(update);
        break;
      }
      case TDmlCase::DeleteHalf: {
        sqlite3_stmt* remove = Prepare(DELETE_SQL);
        sqlite3_bind_int(remove, 1, DELETE_BELOW);
        affected = Step(remove);
        sqlite3_finalize(remove);
        break;
      }
      case TDmlCase::DeletePoints: {
        sqlite3_stmt* remove = Prepare(DELETE_POINT_SQL);
        for (const int32_t key : DeletedKeys()) {
          sqlite3_bind_int(remove, 1, key);
          affected += Step(remove);
        }
        sqlite3_finalize(remove);
        break;
      }
    }
    return affected;
  }

  TTableState State() {
    sqlite3_stmt* query = Prepare("SELECT k, a, b FROM t ORDER BY k, rowid");
    TTableState state;
    while (sqlite3_step(query) == SQLITE_ROW) {
      FoldRow(state, sqlite3_column_int(query, 0), sqlite3_column_int(query, 1),
              sqlite3_column_int(query, 2));
    }
    sqlite3_finalize(query);
    return state;
  }

 private:
  int64_t Insert() {
    sqlite3_stmt* insert = Prepare(INSERT_SQL);
    int64_t affected = 0;
    for (int32_t row = 1; row <= ROWS; ++row) {
      sqlite3_bind_int(insert, 1, row);
      sqlite3_bind_int(insert, 2, ValueA(row));
      sqlite3_bind_int(insert, 3, ValueB(row));
      affected += Step(insert);
    }
    sqlite3_finalize(insert);
    return affected;
  }

  sqlite3_stmt* Prepare(const char* Sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(FDb, Sql, -1, &statement, nullptr);
    return statement;
  }
  // Steps a change and resets it for the next values; answers the rows it changed.
  int64_t Step(sqlite3_stmt* Statement) {
    const bool done = sqlite3_step(Statement) == SQLITE_DONE;
    sqlite3_reset(Statement);
    return done ? sqlite3_changes(FDb) : -1;
  }
  void Exec(const char* Sql) { sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr); }

  sqlite3* FDb = nullptr;
};

// Each iteration starts from fresh tables (filled unless the case inserts), untimed.
void RunDml(benchmark::State& State, TDmlCase Case, int64_t Items) {
  const bench::TBenchMemory memoryCase = bench::TBenchMemory(State.range(0));
  const bench::TEngineMemory memory(memoryCase);
  State.SetLabel(bench::MemoryName(memoryCase));
  const bool filled = Case != TDmlCase::InsertInTransaction && Case != TDmlCase::InsertOneByOne;
  for (auto _ : State) {
    TDmlEngineSide engine(filled);
    TDmlSqliteSide sqlite(engine.Folder(), filled);
    int64_t engineRows = 0, sqliteRows = 0;
    const bench::TPhase engineTime = bench::TimePhase([&] { engineRows = engine.Run(Case); });
    const bench::TPhase sqliteTime = bench::TimePhase([&] { sqliteRows = sqlite.Run(Case); });
    if (engineRows != sqliteRows) State.SkipWithError("the rows affected differ");
    if (!(engine.State() == sqlite.State())) State.SkipWithError("the rows left differ");
    bench::ReportPhases(State, engineTime, sqliteTime, Items);
  }
}

void BM_InsertValuesInTransaction(benchmark::State& State) {
  RunDml(State, TDmlCase::InsertInTransaction, ROWS);
}
void BM_InsertValuesOneByOne(benchmark::State& State) {
  RunDml(State, TDmlCase::InsertOneByOne, ROWS);
}
void BM_UpdateTenthByKeyRange(benchmark::State& State) {
  RunDml(State, TDmlCase::UpdateRange, RANGE_HIGH - RANGE_LOW + 1);
}
void BM_UpdateByKeyPoints(benchmark::State& State) {
  RunDml(State, TDmlCase::UpdatePoints, POINT_UPDATES);
}
void BM_DeleteHalfByKey(benchmark::State& State) {
  RunDml(State, TDmlCase::DeleteHalf, DELETE_BELOW - 1);
}
void BM_DeleteByKeyPoints(benchmark::State& State) {
  RunDml(State, TDmlCase::DeletePoints, POINT_DELETES);
}

// Argument 0: the default buffers; 1: 8 MB.
BENCHMARK(BM_InsertValuesInTransaction)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertValuesOneByOne)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateTenthByKeyRange)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateByKeyPoints)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHalfByKey)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DeleteByKeyPoints)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
