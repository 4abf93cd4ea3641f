// The register's search dialog on 100,000 records: the dataset's Filter "YER LIKE '%ank%'"
// under foCaseInsensitive switched on, then RecordCount (a record scan of an unindexed text),
// beside SQLite counting the same LIKE over the same ASCII places (its LIKE ignores ASCII
// case). The benchmark reports both times and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bulk_fill.h"
#include "bench/support/side_by_side.h"
#include "components/dataset/zeltim_dataset.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "tests/support/table_definitions.h"

namespace {

using namespace zeltim;
using namespace zeltim::bench;

constexpr int32_t REGISTER_ROW_COUNT = 100000;
constexpr uint16_t PLACE_LENGTH = 40;
constexpr const char* PLACE_FILTER = "YER LIKE '%ank%'";

// Places of ASCII letters in mixed case; about one in four holds "ank" in some case.
const std::vector<std::string>& Places() {
  static const std::vector<std::string> places = [] {
    std::vector<std::string> r;
    r.reserve(REGISTER_ROW_COUNT);
    std::mt19937 random(68);
    const char* words[] = {"Ankara Valiligi", "BANKA Genel",  "Sankal Koyu",  "Bursa Belediyesi",
                           "Konya Ofisi",     "Mersin Liman", "Samsun Bolge", "Tokat Okulu"};
    for (int32_t i = 0; i < REGISTER_ROW_COUNT; ++i)
      r.push_back(std::string(words[random() % 8]) + " Sube " + std::to_string(random() % 100));
    return r;
  }();
  return places;
}

// A dataset over a cursor of the table "t" in primary order.
class TRegisterDataSet : public TZELTIMDataSet {
 public:
  explicit TRegisterDataSet(TDataDirectory* Directory) : FDirectory(Directory) {}
  ~TRegisterDataSet() override {
    Destroying();
    Close();
  }

 protected:
  TDataCursor* CreateCursor() override {
    auto cursor = std::make_unique<TDataCursor>(FDirectory);
    cursor->SetTableName("t");
    cursor->OpenCursor(false);
    return cursor.release();
  }

 private:
  TDataDirectory* FDirectory;
};

// The table "t" (SN, YER) written once through the storage engine, and an open dataset on it.
class TRegisterEngineSide {
 public:
  TRegisterEngineSide() : FSession("dsfilter-bench", "Evrak") {
    const std::vector<TFieldDefinition> fields = test::LaidOut(
        {test::SampleField("SN", dtInteger), test::SampleField("YER", dtString, 0, PLACE_LENGTH)});
    TIndexDefinitionSlots indexes{};
    TDataTable* table = FSession.Directory->CreateDataTable(
        "t", 0, 1, 0, false, "", "Bench", 4096, 512, 0, fields, 0, indexes, false, false, false);
    FSession.Directory->CloseDataTable(table, false, false, false, false);
    BulkFillTable(*FSession.Directory, "t", REGISTER_ROW_COUNT, true,
                  [](TDataCursor& Writer, uint8_t* Buffer, int32_t Number) {
                    Writer.PutField(1, Buffer, &Number, false, false);
                    Writer.PutField(2, Buffer, Places()[size_t(Number - 1)].c_str(), false, false);
                  });
    FData = std::make_unique<TRegisterDataSet>(FSession.Directory);
    FData->Open();
    FData->SetFilter(PLACE_FILTER);
    FData->SetFilterOptions(zplat::foCaseInsensitive);
  }

  // The search dialog's path: the filter switched on, the count shown, the filter off again.
  int64_t Count() {
    FData->SetFiltered(true);
    const int64_t count = FData->RecordCount();
    FData->SetFiltered(false);
    return count;
  }

 private:
  TBenchSession FSession;
  std::unique_ptr<TRegisterDataSet> FData;
};

class TRegisterSqliteSide {
 public:
  TRegisterSqliteSide() : FFolder("dsfilter-bench-sqlite") {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    SetSqliteCacheBytes(FDb, TEngineMemory::CacheBytes(true));
    sqlite3_exec(FDb, "CREATE TABLE t(SN INTEGER PRIMARY KEY, YER TEXT);", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    for (int32_t i = 0; i < REGISTER_ROW_COUNT; ++i) {
      sqlite3_bind_int(insert, 1, i + 1);
      sqlite3_bind_text(insert, 2, Places()[size_t(i)].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TRegisterSqliteSide() { sqlite3_close(FDb); }
  TRegisterSqliteSide(const TRegisterSqliteSide&) = delete;
  TRegisterSqliteSide& operator=(const TRegisterSqliteSide&) = delete;

  int64_t Count() { return SqliteCountWhere(FDb, PLACE_FILTER); }

 private:
  TScratchFolder FFolder;
  sqlite3* FDb = nullptr;
};

struct TRegisterSides {
  TRegisterEngineSide Engine;
  TRegisterSqliteSide Sqlite;
};

// Built on first use and kept to the end of the process, beyond the engine's own objects.
TRegisterSides& Sides() {
  static auto* sides = new TRegisterSides;
  return *sides;
}

void BM_DataSetFilterCaseInsensitiveLikeCount(benchmark::State& State) {
  TRegisterSides& sides = Sides();
  TimeSideBySide(
      State, REGISTER_ROW_COUNT, true, [&] { return sides.Engine.Count(); },
      [&] { return sides.Sqlite.Count(); });
}

BENCHMARK(BM_DataSetFilterCaseInsensitiveLikeCount)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
