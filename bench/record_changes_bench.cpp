// Record changes through the cursor: 100,000 appends into a table with two secondary
// indexes, in one transaction and one by one; 100,000 point lookups through Find; and a
// full scan in key order with GetNextRecord. Beside SQLite doing the same on a table with two
// indexed columns (synchronous OFF: the engine does not sync a plain change either). Each
// benchmark reports both times and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace {

using namespace zeltim;

constexpr int32_t ROWS = 100000;
constexpr uint8_t BY_A = 1;

int32_t ValueA(int32_t Row) { return int32_t((int64_t(Row) * 7919) % ROWS) + 1; }
int32_t ValueB(int32_t Row) { return Row % 1000; }

struct TFolder {
  TFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "chg-bench-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~TFolder() { std::filesystem::remove_all(Path); }
  std::string Path;
};

// The table "chg" (A unique, B not unique, C) through a shared cursor.
class TEngineSide {
 public:
  TEngineSide() {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    engine.StartDataSession(FSession);
    FDirectory = FSession->OpenDataDirectory("Bench", FFolder.Path, false, false, true);
    std::vector<TFieldDefinition> fields(3);
    const char* names[] = {"A", "B", "C"};
    uint16_t offset = RECORD_HEADER_SIZE;
    for (uint16_t i = 0; i < 3; ++i) {
      fields[i].FieldNum = uint16_t(i + 1);
      fields[i].FieldName = names[i];
      fields[i].DataType = dtInteger;
      fields[i].Offset = offset;
      CalcFieldDataSize(fields[i]);
      offset = uint16_t(offset + fields[i].DataSize + 1);
    }
    TIndexDefinition byA;
    byA.IndexName = "ByA";
    byA.KeyUnique = true;
    byA.KeyFieldCount = 1;
    byA.KeyFields[0] = 1;
    byA.KeySize = 5;
    TIndexDefinition byB;
    byB.IndexName = "ByB";
    byB.KeyFieldCount = 1;
    byB.KeyFields[0] = 2;
    byB.KeySize = 5 + 4;
    TIndexDefinitionSlots indexes{};
    indexes[1] = &byA;
    indexes[2] = &byB;
    TDataTable* table = FDirectory->CreateDataTable("chg", 0, 1, 0, false, "", "Bench", 4096, 512,
                                                    0, fields, 2, indexes, false, false, false);
    FDirectory->CloseDataTable(table, false, false, false, false);
    FCursor = std::make_unique<TDataCursor>(FDirectory);
    FCursor->SetTableName("chg");
    FCursor->OpenCursor(false);
    FBuffer.assign(FCursor->RecordSize(), 0);
  }
  ~TEngineSide() {
    FCursor.reset();
    GetDataEngine()->CloseDataSession(FSession);
  }

  void Append(bool OneTransaction) {
    if (OneTransaction) FDirectory->StartTransaction(false, nullptr);
    for (int32_t row = 1; row <= ROWS; ++row) {
      FCursor->ClearRecord(FBuffer.data());
      const int32_t values[] = {ValueA(row), ValueB(row), row};
      for (uint16_t field = 1; field <= 3; ++field) {
        FCursor->PutField(field, FBuffer.data(), &values[field - 1], false, false);
      }
      FCursor->AppendRecord(FBuffer.data(), false, true, false, false, false);
    }
    if (OneTransaction) FDirectory->CommitTransaction(false, true, false);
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
      if (FCursor->Find(false, FBuffer.data(), 1, false, 0, FBuffer.data())) sum += Field(3);
    }
    return sum;
  }

  int64_t Scan() {
    FCursor->SetToBegin();
    int64_t sum = 0;
    while (FCursor->GetNextRecord(FBuffer.data()) == 0) sum += Field(3);
    return sum;
  }

 private:
  int32_t Field(uint16_t FieldNum) {
    int32_t value = 0;
    bool blank = true;
    FCursor->GetField(FieldNum, FBuffer.data(), &value, blank);
    return value;
  }

  TFolder FFolder;
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
  std::vector<uint8_t> FBuffer;
};

class TSqliteSide {
 public:
  TSqliteSide() {
    sqlite3_open((FFolder.Path + "/chg.db").c_str(), &FDb);
    Exec("PRAGMA synchronous=OFF");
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

  int64_t Scan() {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT c FROM t ORDER BY a", -1, &query, nullptr);
    int64_t sum = 0;
    while (sqlite3_step(query) == SQLITE_ROW) sum += sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
    return sum;
  }

 private:
  void Exec(const char* Sql) { sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr); }

  TFolder FFolder;
  sqlite3* FDb = nullptr;
};

using TClock = std::chrono::steady_clock;

template <typename TAction>
double Seconds(TAction&& Action) {
  const auto start = TClock::now();
  Action();
  return std::chrono::duration<double>(TClock::now() - start).count();
}

void Report(benchmark::State& State, double Engine, double Sqlite) {
  State.SetIterationTime(Engine);
  State.counters["engine_s"] = Engine;
  State.counters["sqlite_s"] = Sqlite;
  State.counters["ratio"] = Sqlite > 0 ? Engine / Sqlite : 0;
  State.SetItemsProcessed(ROWS);
}

// Each iteration fills fresh tables; the lookups and the scan then run on them.
void RunChanges(benchmark::State& State, bool OneTransaction, int Phase) {
  for (auto _ : State) {
    TEngineSide engine;
    TSqliteSide sqlite;
    double engineTime = Seconds([&] { engine.Append(OneTransaction); });
    double sqliteTime = Seconds([&] { sqlite.Append(OneTransaction); });
    int64_t engineSum = 0, sqliteSum = 0;
    if (Phase == 1) {
      engineTime = Seconds([&] { engineSum = engine.Lookups(); });
      sqliteTime = Seconds([&] { sqliteSum = sqlite.Lookups(); });
    } else if (Phase == 2) {
      engineTime = Seconds([&] { engineSum = engine.Scan(); });
      sqliteTime = Seconds([&] { sqliteSum = sqlite.Scan(); });
    }
    if (engineSum != sqliteSum) State.SkipWithError("the engine and SQLite differ");
    Report(State, engineTime, sqliteTime);
  }
}

void BM_AppendInOneTransaction(benchmark::State& State) { RunChanges(State, true, 0); }
void BM_AppendOneByOne(benchmark::State& State) { RunChanges(State, false, 0); }
void BM_PointLookupsWithFind(benchmark::State& State) { RunChanges(State, true, 1); }
void BM_ScanInKeyOrder(benchmark::State& State) { RunChanges(State, true, 2); }

BENCHMARK(BM_AppendInOneTransaction)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendOneByOne)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointLookupsWithFind)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanInKeyOrder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
