// The query component as the register program uses it: 10,000 ExecSQL of freshly
// concatenated "insert into ggFiles ..." texts, then 10,000 opens of the attachments window's
// "select * from ggFiles where (MASTER_ID = n) and (GE1_GI2 = 1) Order By REF_ID asc" reading
// every row, beside SQLite preparing and running the same texts in the same run, on a file in
// the same folder (synchronous OFF: the engine does not sync a plain change either) with a page
// cache of the engine's buffers; once at the engine's default buffers and once at 8 MB. Both
// times and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/support/side_by_side.h"
#include "components/engine/components_unit.h"
#include "components/engine/engine_instance.h"
#include "components/query/zeltim_query.h"
#include "components/session/zeltim_session.h"

namespace {

using namespace zeltim;

constexpr int STATEMENTS = 10000;
constexpr int MASTERS = 500;

const char* const ENGINE_TABLE =
    "CREATE TABLE IF NOT EXISTS \"ggFiles\"(\n"
    " \"REF_ID\" AUTOINC,\"MASTER_ID\" INTEGER, \"ORJ_FILE_NAME\" VARCHAR(255), \"EXTENSION\" "
    "VARCHAR(10), \"GE1_GI2\" SMALLINT,\n"
    "PRIMARY KEY (\"REF_ID\") COMPRESS NONE\n"
    "LOCALE CODE 0 );";
const char* const SQLITE_TABLE =
    "CREATE TABLE ggFiles (REF_ID INTEGER PRIMARY KEY AUTOINCREMENT, MASTER_ID INTEGER, "
    "ORJ_FILE_NAME VARCHAR(255), EXTENSION VARCHAR(10), GE1_GI2 SMALLINT)";

// The I-th insert as the attachments window builds it: master, title, extension, register.
std::string InsertText(int I) {
  return "insert into ggFiles (MASTER_ID,ORJ_FILE_NAME,EXTENSION,GE1_GI2) Values(" +
         std::to_string(I % MASTERS + 1) + ",'Ek dosya " + std::to_string(I) + ".pdf','.pdf'," +
         std::to_string(I % 2 + 1) + ")";
}

std::string SelectText(int Master) {
  return "select * from ggFiles where (MASTER_ID = " + std::to_string(Master) +
         ") and (GE1_GI2 = 1) Order By REF_ID asc";
}

// A folder with the engine's ggFiles and an SQLite database with its own.
struct TBothSides {
  TBothSides() : Folder("query-bench") {
    if (!EngineInstance()) InitializeZELTIMComponents();
    Query = std::make_unique<TZELTIMQuery>();
    Query->SetDatabaseName(Folder.Path);
    Query->SQL().SetText(ENGINE_TABLE);
    Query->ExecSQL();
    Db = bench::OpenSqliteBeside(Folder.Path, "sqlite.db", bench::TEngineMemory::CacheBytes(true));
    sqlite3_exec(Db, SQLITE_TABLE, nullptr, nullptr, nullptr);
  }
  ~TBothSides() {
    Query.reset();
    MainSession()->DropConnections();
    sqlite3_close(Db);
  }

  void EngineInserts() {
    for (int i = 0; i < STATEMENTS; ++i) {
      Query->SQL().SetText(InsertText(i));
      Query->ExecSQL();
    }
  }

  void SqliteInserts() {
    for (int i = 0; i < STATEMENTS; ++i) {
      const std::string text = InsertText(i);
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(Db, text.c_str(), -1, &statement, nullptr);
      sqlite3_step(statement);
      sqlite3_finalize(statement);
    }
  }

  // Rows read over all opens, each row's REF_ID added up too.
  int64_t EngineSelects() {
    int64_t rows = 0;
    for (int i = 0; i < STATEMENTS; ++i) {
      Query->Close();
      Query->SQL().SetText(SelectText(i % MASTERS + 1));
      Query->Open();
      for (Query->First(); !Query->Eof(); Query->Next())
        rows += 1 + Query->Fields()[0]->AsInteger() + Query->Fields()[2]->AsString().size();
    }
    Query->Close();
    return rows;
  }

  int64_t SqliteSelects() {
    int64_t rows = 0;
    for (int i = 0; i < STATEMENTS; ++i) {
      const std::string text = SelectText(i % MASTERS + 1);
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(Db, text.c_str(), -1, &statement, nullptr);
      while (sqlite3_step(statement) == SQLITE_ROW)
        rows +=
            1 + sqlite3_column_int(statement, 0) +
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))).size();
      sqlite3_finalize(statement);
    }
    return rows;
  }

  bench::TScratchFolder Folder;
  std::unique_ptr<TZELTIMQuery> Query;
  sqlite3* Db = nullptr;
};

void BM_QueryExecSqlInserts(benchmark::State& State) {
  const bench::TBenchMemory memoryCase = bench::TBenchMemory(State.range(0));
  const bench::TEngineMemory memory(memoryCase);
  State.SetLabel(bench::MemoryName(memoryCase));
  for (auto _ : State) {
    State.PauseTiming();
    TBothSides sides;
    State.ResumeTiming();
    const bench::TPhase engine = bench::TimePhase([&] { sides.EngineInserts(); });
    const bench::TPhase sqlite = bench::TimePhase([&] { sides.SqliteInserts(); });
    bench::ReportPhases(State, engine, sqlite, STATEMENTS);
  }
}

// The filled tables of one memory case.
struct TFilledSides : TBothSides {
  TFilledSides() {
    EngineInserts();
    SqliteInserts();
  }
};

void BM_QueryOpenAttachments(benchmark::State& State) {
  const bench::TBenchMemory memoryCase = bench::TBenchMemory(State.range(0));
  const bench::TEngineMemory memory(memoryCase);
  State.SetLabel(bench::MemoryName(memoryCase));
  TFilledSides& sides = bench::SidesAt<TFilledSides>(memoryCase);
  for (auto _ : State) {
    int64_t engineRows = 0, sqliteRows = 0;
    const bench::TPhase engine = bench::TimePhase([&] { engineRows = sides.EngineSelects(); });
    const bench::TPhase sqlite = bench::TimePhase([&] { sqliteRows = sides.SqliteSelects(); });
    if (engineRows != sqliteRows) {
      State.SkipWithError("the engine and SQLite read different rows");
      break;
    }
    bench::ReportPhases(State, engine, sqlite, STATEMENTS);
  }
}

}  // namespace

// Argument 0: the default buffers; 1: 8 MB.
BENCHMARK(BM_QueryExecSqlInserts)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// One iteration: each of the 10,000 opens scans the whole table on both sides.
BENCHMARK(BM_QueryOpenAttachments)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
