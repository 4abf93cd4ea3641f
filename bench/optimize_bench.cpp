// Optimising a table of one million records with two indexes (a unique one and a non-unique
// one, besides the automatic primary index) in the order of the unique index, beside SQLite's
// VACUUM of the same rows with the same two indexes, SQLite's page cache set to the engine's
// data and index buffers. Both sides must end with every row; the benchmark reports both
// times and their ratio (engine / SQLite).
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

constexpr int32_t OPTIMIZE_ROW_COUNT = 1000000;
constexpr uint8_t OPTIMIZE_BY_VALUE = 1;
constexpr uint8_t OPTIMIZE_BY_GROUP = 2;

// Row i (1-based) holds Value = a fixed permutation of 1..OPTIMIZE_ROW_COUNT and Group = i % 1000.
const std::vector<int32_t>& OptimizeValues() {
  static const std::vector<int32_t> values = [] {
    std::vector<int32_t> v(OPTIMIZE_ROW_COUNT);
    std::iota(v.begin(), v.end(), 1);
    std::shuffle(v.begin(), v.end(), std::mt19937(17));
    return v;
  }();
  return values;
}

struct TOptimizeScratchFolder {
  TOptimizeScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "optimize-bench-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~TOptimizeScratchFolder() { std::filesystem::remove_all(Path); }
  std::string Path;
};

// The table "rows" (Id, Value, Group) written once through the storage engine with sound
// hashes and keys, optimised by an exclusive cursor without backups (the rebuilt files built
// in the table's own folder).
class TOptimizeEngineSide {
 public:
  TOptimizeEngineSide() {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    engine.StartDataSession(FSession);
    FDirectory = FSession->OpenDataDirectory("Optimize", FFolder.Path, false, false, true);
    std::vector<TFieldDefinition> fields(3);
    const char* names[] = {"Id", "Value", "Grp"};
    uint16_t offset = RECORD_HEADER_SIZE;
    for (uint16_t i = 0; i < 3; ++i) {
      fields[i].FieldNum = uint16_t(i + 1);
      fields[i].FieldName = names[i];
      fields[i].DataType = dtInteger;
      fields[i].Offset = offset;
      CalcFieldDataSize(fields[i]);
      offset = uint16_t(offset + fields[i].DataSize + 1);
    }
    TIndexDefinition byValue;
    byValue.IndexName = "ByValue";
    byValue.KeyUnique = true;
    byValue.KeyFieldCount = 1;
    byValue.KeyFields[0] = 2;
    byValue.KeySize = 5;
    TIndexDefinition byGroup;
    byGroup.IndexName = "ByGroup";
    byGroup.KeyFieldCount = 1;
    byGroup.KeyFields[0] = 3;
    byGroup.KeySize = 5 + KEY_RECORD_ID_SIZE;
    TIndexDefinitionSlots indexes{};
    indexes[OPTIMIZE_BY_VALUE] = &byValue;
    indexes[OPTIMIZE_BY_GROUP] = &byGroup;
    TDataTable* table = FDirectory->CreateDataTable("rows", 0, 1, 0, false, "", "Bench", 4096, 512,
                                                    0, fields, 2, indexes, false, false, false);
    FDirectory->CloseDataTable(table, false, false, false, false);
    Fill();
  }

  ~TOptimizeEngineSide() { GetDataEngine()->CloseDataSession(FSession); }

  // The records copied.
  int64_t Optimize() {
    TDataEngine& engine = *GetDataEngine();
    const bool inFolder = engine.TempTablesInDataDirectory();
    engine.SetTempTablesInDataDirectory(true);
    TDataCursor cursor(FDirectory);
    cursor.SetTableName("rows");
    cursor.SetExclusive(true);
    const int64_t copied = cursor.OptimizeTable("ByValue", true, false);
    engine.SetTempTablesInDataDirectory(inFolder);
    return copied;
  }

 private:
  void Fill() {
    TDataCursor writer(FDirectory);
    writer.SetTableName("rows");
    writer.SetExclusive(true);
    writer.OpenCursor(false);
    TDataTable& table = *writer.DataTable();
    std::vector<uint8_t> buffer(writer.RecordSize(), 0);
    const auto makeRecord = [&](int32_t Number) {
      writer.ClearRecord(buffer.data());
      const int32_t group = Number % 1000;
      writer.PutField(1, buffer.data(), &Number, false, false);
      writer.PutField(2, buffer.data(), &OptimizeValues()[size_t(Number - 1)], false, false);
      writer.PutField(3, buffer.data(), &group, false, false);
      TDataCursor::PutRecordNo(Number, buffer.data());
      TDataCursor::PutRecordID(Number, buffer.data());
      TDataCursor::PutRecordHash(writer.CalcRecordHash(buffer.data()), buffer.data());
    };
    for (uint8_t slot : {PRIMARY_INDEX_POS, OPTIMIZE_BY_VALUE, OPTIMIZE_BY_GROUP}) {
      writer.SelectIndexPos(slot);
      TIndexTree tree(writer, table, &writer);
      uint8_t key[16] = {};
      for (int32_t number = 1; number <= OPTIMIZE_ROW_COUNT; ++number) {
        makeRecord(number);
        if (slot == PRIMARY_INDEX_POS) {
          TRecord* record = nullptr;
          table.GetRecord(nullptr, number, false, READ_AHEAD_NONE, record);
          std::memcpy(record->Buffer(), buffer.data(), table.RecordSize());
          record->SetIsDirty(true);
          table.PutRecord(record);
          table.IncRecordCount();
        }
        writer.GetKeyValues(buffer.data(), key);
        tree.InsertIndexKey(key, number);
      }
    }
    writer.SetLastRecordID(OPTIMIZE_ROW_COUNT);
    writer.FlushBuffers(true, false, true, true, false);
    writer.CloseCursor(false);
  }

  TOptimizeScratchFolder FFolder;
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
};

class TOptimizeSqliteSide {
 public:
  TOptimizeSqliteSide() {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    const TDataEngine& engine = *GetDataEngine();
    const int64_t kib = (int64_t{engine.MaxDataBufferSize()} + engine.MaxIndexBufferSize()) / 1024;
    const std::string pragma = "PRAGMA cache_size = -" + std::to_string(kib);
    sqlite3_exec(FDb, pragma.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(FDb,
                 "CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER, g INTEGER);"
                 "CREATE UNIQUE INDEX tv ON t(v); CREATE INDEX tg ON t(g);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
    for (int32_t i = 1; i <= OPTIMIZE_ROW_COUNT; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, OptimizeValues()[size_t(i - 1)]);
      sqlite3_bind_int(insert, 3, i % 1000);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TOptimizeSqliteSide() { sqlite3_close(FDb); }

  // The rows after the VACUUM.
  int64_t Vacuum() {
    sqlite3_exec(FDb, "VACUUM", nullptr, nullptr, nullptr);
    return zeltim::bench::SqliteCountWhere(FDb, "1");
  }

 private:
  TOptimizeScratchFolder FFolder;
  sqlite3* FDb = nullptr;
};

void BM_OptimizeMillionRecordsTwoIndexes(benchmark::State& State) {
  static TOptimizeEngineSide engine;
  static TOptimizeSqliteSide sqlite;
  zeltim::bench::TimeSideBySide(
      State, OPTIMIZE_ROW_COUNT, true, [] { return engine.Optimize(); },
      [] { return sqlite.Vacuum(); });
}

BENCHMARK(BM_OptimizeMillionRecordsTwoIndexes)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
