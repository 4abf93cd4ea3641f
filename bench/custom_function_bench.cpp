// A custom SQL function in a WHERE clause: the rows of SELECT x FROM t WHERE F(x) > 0 stepped and
// counted over 100,000 rows, where F is a trivial integer function declared through the
// components' function list and answered by the engine component's OnCustomFunction handler,
// beside SQLite stepping the same SELECT with an application-defined function doing the same, on a
// file beside the engine's table with no sync at commit and a page cache of the engine's buffers,
// once at the engine's default buffers and once at 8 MB. Both counts must agree; the benchmark
// reports both times and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "components/engine/components_unit.h"
#include "components/engine/zeltim_engine.h"
#include "components/functions/zeltim_functions.h"
#include "components/params/zeltim_params.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/query_statement.h"

namespace {

using namespace zeltim;

constexpr int32_t ROW_COUNT = 100000;

// Row i holds i - 40,000, so 59,999 rows pass.
int32_t RowValue(int32_t Row) { return Row - 40000; }

// F(x) = x. The declaration reaches the engine when it initialises, whichever benchmark starts it
// first, so the hook is registered before any of them runs.
struct TFunctionDeclaration {
  TFunctionDeclaration() {
    List.CreateFunction(zplat::ftInteger, "F")->Params().CreateFunctionParam(zplat::ftInteger);
    GetDataEngine()->SetGetCustomFunctionsCallback(&List, &TZELTIMFunctions::DefinitionsHook);
  }
  ~TFunctionDeclaration() { GetDataEngine()->SetGetCustomFunctionsCallback(nullptr, nullptr); }
  TZELTIMFunctions List;
};
TFunctionDeclaration gDeclaration;

class TFunctionEngineSide {
 public:
  TFunctionEngineSide() : FSession("custom-function-bench", "FunctionBench") {
    if (!EngineInstance()) InitializeZELTIMComponents();
    EngineComponent()->SetOnCustomFunction([](TZELTIMEngineInstance*, const std::string&,
                                              TZELTIMParams* Params, zplat::TVariant& Result) {
      Result = zplat::TVariant(zplat::ItemAs<TZELTIMParam>(*Params, 0)->AsInteger());
    });
    bench::CreateIntegerTable(*FSession.Directory, "t", {"x"}, {});
    TDataCursor cursor(FSession.Directory);
    cursor.SetTableName("t");
    cursor.SetExclusive(true);
    cursor.OpenCursor(false);
    std::vector<uint8_t> buffer(cursor.RecordSize());
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
      cursor.InitRecord(buffer.data());
      const int32_t value = RowValue(row);
      cursor.PutField(1, buffer.data(), &value, false, false);
      cursor.AppendRecord(buffer.data(), false, true, false, false, false);
    }
    cursor.CloseCursor(false);
  }
  ~TFunctionEngineSide() { EngineComponent()->SetOnCustomFunction(nullptr); }
  const std::string& Folder() const { return FSession.Folder.Path; }

  // The rows of the WHERE's result, walked: the engine's COUNT(*) over a WHERE answers the
  // table's row count here, so the SELECT reads the rows that pass.
  int64_t Count() {
    auto* statement = new TQueryStatement(FSession.Directory);
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement("SELECT x FROM t WHERE F(x) > 0", 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    int64_t count = 0;
    std::vector<uint8_t> buffer(result->RecordSize());
    result->SetToBegin();
    while (result->GetNextRecord(buffer.data()) == 0) ++count;
    delete statement;
    return count;
  }

 private:
  bench::TBenchSession FSession;
};

void SqliteIdentity(sqlite3_context* Context, int, sqlite3_value** Arguments) {
  sqlite3_result_int(Context, sqlite3_value_int(Arguments[0]));
}

class TFunctionSqliteSide {
 public:
  explicit TFunctionSqliteSide(const std::string& Folder)
      : FDb(bench::OpenSqliteBeside(Folder, "function.db",
                                    bench::TEngineMemory::CacheBytes(true))) {
    sqlite3_create_function(FDb, "F", 1, SQLITE_UTF8, nullptr, &SqliteIdentity, nullptr, nullptr);
    sqlite3_exec(FDb, "CREATE TABLE t(x INTEGER); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t(x) VALUES(?)", -1, &insert, nullptr);
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
      sqlite3_bind_int(insert, 1, RowValue(row));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TFunctionSqliteSide() { sqlite3_close(FDb); }

  // The same SELECT as the engine's, its rows stepped: SQLite hands them over one by one
  // where the engine stores them first, so counting them in SQL would skip work the engine does.
  int64_t Count() {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT x FROM t WHERE F(x) > 0", -1, &query, nullptr);
    int64_t count = 0;
    while (sqlite3_step(query) == SQLITE_ROW) ++count;
    sqlite3_finalize(query);
    return count;
  }

 private:
  sqlite3* FDb = nullptr;
};

// Both sides, SQLite's database in the engine's folder.
struct TFunctionSides {
  TFunctionEngineSide Engine;
  TFunctionSqliteSide Sqlite{Engine.Folder()};
};

void BM_CustomFunctionInWhere(benchmark::State& State) {
  const bench::TBenchMemory memoryCase = bench::TBenchMemory(State.range(0));
  const bench::TEngineMemory memory(memoryCase);
  State.SetLabel(bench::MemoryName(memoryCase));
  TFunctionSides& sides = bench::SidesAt<TFunctionSides>(memoryCase);
  TFunctionEngineSide& engine = sides.Engine;
  TFunctionSqliteSide& sqlite = sides.Sqlite;
  bench::TimeSideBySide(
      State, ROW_COUNT, true, [&] { return engine.Count(); }, [&] { return sqlite.Count(); });
}

// Argument 0: the default buffers; 1: 8 MB.
BENCHMARK(BM_CustomFunctionInWhere)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
