// Two SELECTs through the WHERE planning and the join stepping, beside SQLite stepping the
// same SELECTs over the same rows: a join on an indexed key (10,000 customers filtered by
// region, each order found through the index on its customer) and a WHERE on an indexed range
// (1% of a million orders). SQLite works on a file beside the engine's tables with the same
// indexes, no sync at commit and a page cache of the engine's buffers, once at the engine's
// default buffers and once at 8 MB. Each side counts the rows and sums a column; the counts and
// sums must agree, and the benchmark reports both times and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/bulk_fill.h"
#include "bench/support/side_by_side.h"
#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/sql/join/source_fields.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/sql/query/source_table.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/tables/data_directory.h"

namespace {

using namespace zeltim;

constexpr int32_t CUSTOMER_COUNT = 10000;
constexpr int32_t REGION_COUNT = 10;
constexpr int32_t ORDER_COUNT = 1000000;
// Amounts are a permutation of 0 .. ORDER_COUNT - 1: below this bound lie 1% of the orders.
constexpr int32_t AMOUNT_BOUND = ORDER_COUNT / 100;

int32_t OrderCustomer(int32_t Order) { return Order % CUSTOMER_COUNT; }
int32_t OrderAmount(int32_t Order) {
  return static_cast<int32_t>((int64_t{Order} * 7919) % ORDER_COUNT);
}

const char* const JOIN_SQL =
    "SELECT * FROM customers c JOIN orders o ON c.Id = o.Cust WHERE c.Region = 3";
const std::string RANGE_SQL =
    "SELECT * FROM orders o WHERE o.Amount < " + std::to_string(AMOUNT_BOUND);
const char* const SQLITE_JOIN_SQL =
    "SELECT o.Amount FROM customers c JOIN orders o ON c.Id = o.Cust WHERE c.Region = 3";
const std::string SQLITE_RANGE_SQL =
    "SELECT o.Cust FROM orders o WHERE o.Amount < " + std::to_string(AMOUNT_BOUND);

struct TCountSum {
  int64_t Rows = 0;
  int64_t Sum = 0;
};

class TJoinEngineSide {
 public:
  TJoinEngineSide() : FSession("sql-join-bench", "JoinBench") {
    bench::CreateIntegerTable(*FSession.Directory, "customers", {"Id", "Region", "Spare"}, {});
    bench::CreateIntegerTable(*FSession.Directory, "orders", {"Id", "Cust", "Amount"},
                              {{"ByCust", false, 2}, {"ByAmount", false, 3}});
    // Record n holds row n - 1 of SQLite's side.
    bench::BulkFillIntegerTable(*FSession.Directory, "customers", CUSTOMER_COUNT, false,
                                [](int32_t N, uint16_t Field) {
                                  const int32_t row = N - 1;
                                  return Field == 1 ? row : Field == 2 ? row % REGION_COUNT : 0;
                                });
    bench::BulkFillIntegerTable(
        *FSession.Directory, "orders", ORDER_COUNT, false, [](int32_t N, uint16_t Field) {
          const int32_t row = N - 1;
          return Field == 1 ? row : Field == 2 ? OrderCustomer(row) : OrderAmount(row);
        });
  }

  const std::string& Folder() const { return FSession.Folder.Path; }

  // Steps the SELECT's rows, summing field SumField of the table with correlation name
  // SumAlias.
  TCountSum Run(const char* Sql, const char* SumAlias, uint16_t SumField) {
    TQueryStatement* statement = new TQueryStatement(FSession.Directory);
    statement->PrepareStatement(Sql, 1, 1);
    TDataQuery& query = *statement->DataQuery();
    for (const auto& table : query.SourceTables()) table->Open(nullptr, false);
    query.PrepareJoinsAndWhere(false);
    query.ResetSourceFilters();
    query.ApplyWhereAndJoinOrder(false);
    TSourceTable* summed = query.FindSourceTableByAlias(SumAlias);
    TCountSum result;
    TSourceTable& driver = *query.MasterSourceTable();
    for (bool found = driver.FirstRecordRead(); found; found = driver.NextRecordRead()) {
      if (!Passes(query, query.ScanExpressionTokens()) ||
          !Passes(query, query.TempScanExpressionTokens())) {
        continue;
      }
      int32_t value = 0;
      bool blank = true;
      summed->DataCursor()->GetField(SumField, summed->CurRecordBuffer(), &value, blank);
      ++result.Rows;
      result.Sum += blank ? 0 : value;
    }
    delete statement;
    return result;
  }

 private:
  static bool Passes(TDataQuery& Query, TExpToken* Condition) {
    if (Condition == nullptr) return true;
    EvaluateExpression(*Condition, nullptr, &Query, &ReadSourceField, 0);
    return FilterResultPasses(*Condition);
  }

  bench::TBenchSession FSession;
};

class TJoinSqliteSide {
 public:
  explicit TJoinSqliteSide(const std::string& Folder)
      : FDb(bench::OpenSqliteBeside(Folder, "join.db", bench::TEngineMemory::CacheBytes(true))) {
    sqlite3_exec(FDb,
                 "CREATE TABLE customers(Id INTEGER, Region INTEGER, Spare INTEGER);"
                 "CREATE TABLE orders(Id INTEGER, Cust INTEGER, Amount INTEGER);"
                 "CREATE INDEX ByCust ON orders(Cust); CREATE INDEX ByAmount ON orders(Amount);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    Insert(
        "INSERT INTO customers VALUES(?, ?, 0)", CUSTOMER_COUNT,
        [](int32_t I) { return std::pair<int32_t, int32_t>(I % REGION_COUNT, 0); }, 2);
    Insert(
        "INSERT INTO orders VALUES(?, ?, ?)", ORDER_COUNT,
        [](int32_t I) { return std::pair<int32_t, int32_t>(OrderCustomer(I), OrderAmount(I)); }, 3);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TJoinSqliteSide() { sqlite3_close(FDb); }

  TCountSum Run(const char* Sql) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(FDb, Sql, -1, &query, nullptr);
    TCountSum result;
    while (sqlite3_step(query) == SQLITE_ROW) {
      ++result.Rows;
      result.Sum += sqlite3_column_int(query, 0);
    }
    sqlite3_finalize(query);
    return result;
  }

 private:
  template <typename TValues>
  void Insert(const char* Sql, int32_t Count, TValues Values, int Columns) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, Sql, -1, &insert, nullptr);
    for (int32_t i = 0; i < Count; ++i) {
      const auto [second, third] = Values(i);
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, second);
      if (Columns == 3) sqlite3_bind_int(insert, 3, third);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }

  sqlite3* FDb = nullptr;
};

// Both sides, SQLite's database in the engine's folder.
struct TJoinSides {
  TJoinEngineSide Engine;
  TJoinSqliteSide Sqlite{Engine.Folder()};
};

void RunSideBySide(benchmark::State& State, bool Join) {
  const bench::TBenchMemory memoryCase = bench::TBenchMemory(State.range(0));
  const bench::TEngineMemory memory(memoryCase);
  State.SetLabel(bench::MemoryName(memoryCase));
  TJoinSides& sides = bench::SidesAt<TJoinSides>(memoryCase);
  TJoinEngineSide& engine = sides.Engine;
  TJoinSqliteSide& sqlite = sides.Sqlite;
  const char* engineSql = Join ? JOIN_SQL : RANGE_SQL.c_str();
  const char* sqliteSql = Join ? SQLITE_JOIN_SQL : SQLITE_RANGE_SQL.c_str();
  // The join sums the orders' amounts, the range their customers.
  const uint16_t field = Join ? 3 : 2;
  TCountSum engineResult;
  TCountSum sqliteResult;
  bench::TimeSideBySide(
      State, Join ? ORDER_COUNT / REGION_COUNT : AMOUNT_BOUND, true,
      [&] {
        engineResult = engine.Run(engineSql, "o", field);
        return engineResult.Rows * 1000003 + engineResult.Sum;
      },
      [&] {
        sqliteResult = sqlite.Run(sqliteSql);
        return sqliteResult.Rows * 1000003 + sqliteResult.Sum;
      });
  State.counters["rows"] = static_cast<double>(engineResult.Rows);
}

void BM_SqlJoinOnIndexedKey(benchmark::State& State) { RunSideBySide(State, true); }
void BM_SqlWhereIndexedRange(benchmark::State& State) { RunSideBySide(State, false); }

// Argument 0: the default buffers; 1: 8 MB.
BENCHMARK(BM_SqlJoinOnIndexedKey)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlWhereIndexedRange)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
