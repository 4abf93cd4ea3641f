// One thousand BLOB values of 64 KB written into a table's BLOB field and read back, once raw
// and once compressed; beside SQLite writing and reading the same bytes in a BLOB column in
// one transaction. Each benchmark reports the engine's time as its own and SQLite's, with
// the ratio of the two (engine / SQLite), as counters.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_cursor.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/handle_objects.h"
#include "tests/support/table_definitions.h"

namespace {

using namespace zeltim;
using TClock = std::chrono::steady_clock;

// Times BLOB writing and reading on two sides that are built new for each iteration, so a write
// run starts with an empty table on both. For a read run, both sides are first filled outside the
// timed span; then the engine's work is timed, and SQLite's after it. The engine side is itself
// the cursor that TBlobValues calls back for field definitions, record buffers, the BLOB file,
// signatures and the list of open BLOB buffers. Both sides draw their bytes from the same
// generator, so value N is identical in each.
constexpr int32_t VALUE_COUNT = 1000;
constexpr int32_t VALUE_SIZE = 64 * 1024;
constexpr uint16_t RAW_FIELD = 1;
constexpr uint16_t PACKED_FIELD = 2;

double SecondsSince(TClock::time_point Start) {
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

// Text-like bytes that compress to about a third, different for every value.
std::vector<uint8_t> ValueOf(int32_t Number) {
  std::vector<uint8_t> value(VALUE_SIZE);
  uint32_t seed = static_cast<uint32_t>(Number) * 2654435761u;
  for (size_t i = 0; i < value.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    value[i] = static_cast<uint8_t>('a' + (seed >> 16) % 12);
  }
  return value;
}

struct TScratchFolder {
  TScratchFolder() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and not a literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "blob-bench-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~TScratchFolder() { std::filesystem::remove_all(Path); }
  std::string Path;
};

// An exclusive table of two BLOB fields (raw, compressed) with 4 KB blocks, and what the BLOB
// values need of a cursor on it.
class TEngineSide : public TBlobCursor {
 public:
  TEngineSide() {
    TDataEngine& engine = *GetDataEngine();
    engine.Initialize("zeltim.lck");
    engine.StartDataSession(FSession);
    TDataDirectory* directory =
        FSession->OpenDataDirectory("Bench", FFolder.Path, false, false, true);
    std::vector<TFieldDefinition> fields =
        test::LaidOut({test::SampleField("Raw", dtBlob), test::SampleField("Packed", dtBlob)});
    // The vector counts from 0 and field numbers from 1, so index 1 is PACKED_FIELD; RAW_FIELD
    // keeps its setting from SampleField.
    fields[1].Compression = 6;
    FTable = std::make_unique<TDataTable>(directory);
    FTable->SetTableName("bench");
    FTable->SetExclusive(true);
    TIndexDefinitionSlots indexes{};
    FTable->CreateTable(0, 1, 0, false, "", "Bench", 4096, 4096, -1, fields, 0, indexes, false,
                        false);
  }

  ~TEngineSide() {
    // The buffers go while the table they belong to is still open, and the table goes before the
    // session whose directory it was created on.
    FBlobBuffers.FreeObjects();
    FTable.reset();
    GetDataEngine()->CloseDataSession(FSession);
  }

  // Fills records 1 to VALUE_COUNT by number, so it expects a table that has just been created.
  // The BLOB is written first, through a private record, and that record is then copied into the
  // table's own buffer.
  void WriteAll(uint16_t Field) {
    TBlobValues values(*this);
    for (int32_t number = 1; number <= VALUE_COUNT; ++number) {
      std::vector<uint8_t> record(FTable->RecordSize(), 0);
      SetOriginalNumber(record.data(), number);
      SetRecordID(record.data(), FTable->GetNextRecordID());
      int32_t size = 0;
      values.OpenBlob(Field, record.data(), BLOB_OPEN_READ_WRITE, true, false, size);
      // The value is generated inside the timed span, as it is on the SQLite side, so both times
      // carry the same extra cost.
      const std::vector<uint8_t> value = ValueOf(number);
      values.PutBlob(Field, record.data(), 0, value.data(), VALUE_SIZE, true);
      // These steps all work on the private record and must be done before it is copied below: a
      // later change to it would not reach the table.
      values.UpdateBlobSignatures(record.data(), true);
      values.WriteDirtyBlobs(record.data(), true);
      values.UpdateBlobBlocks(record.data(), false, true);
      values.FreeAllBlobs(true);
      TRecord* stored = nullptr;
      FTable->GetRecord(nullptr, number, false, 0, stored);
      std::memcpy(stored->Buffer(), record.data(), record.size());
      // The buffer is filled and marked dirty before PutRecord hands it back; after that it is no
      // longer ours to change.
      stored->SetIsDirty(true);
      FTable->PutRecord(stored);
      FTable->IncRecordCount();
    }
    // The flush belongs to the timed work, as the COMMIT does for SQLite.
    FTable->FlushBuffers(false, false, false, false, false);
  }

  int64_t ReadAll(uint16_t Field) {
    TBlobValues values(*this);
    std::vector<uint8_t> value(VALUE_SIZE);
    int64_t sum = 0;
    for (int32_t number = 1; number <= VALUE_COUNT; ++number) {
      TRecord* stored = nullptr;
      FTable->GetRecord(nullptr, number, false, 0, stored);
      // The record is copied out so that the table's buffer can be handed back before the BLOB is
      // opened.
      std::vector<uint8_t> record(stored->Buffer(), stored->Buffer() + FTable->RecordSize());
      FTable->PutRecord(stored);
      int32_t size = 0;
      int32_t actual = 0;
      values.OpenBlob(Field, record.data(), BLOB_OPEN_READ, true, false, size);
      // The size from OpenBlob is the number of bytes asked for, and the buffer holds VALUE_SIZE,
      // the length WriteAll stores.
      values.GetBlob(Field, record.data(), 0, value.data(), size, actual, true);
      values.FreeBlob(Field, record.data(), true, false);
      // Adding the length and one byte makes the result depend on the data read. With 1000 values
      // of 65,536 bytes and letters from 97 to 108, the sum lies between 65,633,000 and
      // 65,644,000.
      sum += actual + value[static_cast<size_t>(number)];
    }
    return sum;
  }

  // What the BLOB values use of a cursor.
  std::string ProperTableName() const override { return "bench"; }
  std::string ProperDataDirectoryName() const override { return "Bench"; }
  uint16_t FieldCount() const override { return FTable->FieldCount(); }
  uint16_t PhysicalFieldCount() override { return FTable->FieldCount(); }
  TFieldDefinition* GetFieldDefinition(uint16_t FieldNum) override {
    return FTable->GetFieldDefinitionByNumber(FieldNum);
  }
  TFieldDefinition* GetPhysicalFieldDefinition(uint16_t FieldNum) override {
    return FTable->GetFieldDefinitionByNumber(FieldNum);
  }
  bool IsTextIndexField(uint16_t) override { return false; }
  // The table is opened exclusively, so there are no changes by others to look for and no read
  // lock to take or release; the lock methods below answer false.
  void CheckForTableChanges() override {}
  void ReadUnlockTable() override {}
  bool TakeReadLock() override { return false; }
  bool OperationHoldsReadLock() const override { return false; }
  // Read-ahead requests pass through both methods unchanged.
  int32_t CountReadAheadRecords(int32_t Count, uint8_t) override { return Count; }
  int32_t ClampReadAheadBlocks(int32_t Count) override { return Count; }
  bool FetchRecordBuffer(int32_t RecordNum, bool ReadAhead, uint8_t Direction, bool,
                         TRecord*& Record) override {
    return FTable->GetRecord(this, RecordNum, ReadAhead, Direction, Record);
  }
  void ReleaseRecordBuffer(TRecord* Record) override { FTable->PutRecord(Record); }
  TBlobFile& BlobFile() override { return FTable->BlobFile(); }
  int32_t NextBlobSignature() override { return FTable->GetNextBlobSignature(); }
  THandleObjects& BlobBuffers() override { return FBlobBuffers; }

 private:
  // Declared first and so destroyed last: the folder is removed only after the destructor has
  // closed the table and session.
  TScratchFolder FFolder;
  TDataSession* FSession = nullptr;
  std::unique_ptr<TDataTable> FTable;
  THandleObjects FBlobBuffers{MAX_BLOB_BUFFERS, false};
};

// A database file with the same values in a BLOB column.
class TSqliteSide {
 public:
  TSqliteSide() {
    sqlite3_open((FFolder.Path + "/bench.db").c_str(), &FDb);
    // An INTEGER PRIMARY KEY is the rowid itself, so a lookup by id needs no second index.
    sqlite3_exec(FDb, "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr);
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  void WriteAll() {
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t(id, v) VALUES(?, ?)", -1, &insert, nullptr);
    for (int32_t number = 1; number <= VALUE_COUNT; ++number) {
      const std::vector<uint8_t> value = ValueOf(number);
      sqlite3_bind_int(insert, 1, number);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, and that copy is part of its
      // measured time.
      sqlite3_bind_blob(insert, 2, value.data(), VALUE_SIZE, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }

  int64_t ReadAll() {
    // One transaction around the loop spares SQLite from taking and releasing a read lock for each
    // SELECT.
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT v FROM t WHERE id = ?", -1, &select, nullptr);
    std::vector<uint8_t> value(VALUE_SIZE);
    int64_t sum = 0;
    for (int32_t number = 1; number <= VALUE_COUNT; ++number) {
      sqlite3_bind_int(select, 1, number);
      if (sqlite3_step(select) == SQLITE_ROW) {
        const int bytes = sqlite3_column_bytes(select, 0);
        // The column's pointer is valid only until the statement is stepped or reset, so the bytes
        // are copied before the reset.
        std::memcpy(value.data(), sqlite3_column_blob(select, 0), static_cast<size_t>(bytes));
        sum += bytes + value[static_cast<size_t>(number)];
      }
      sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    return sum;
  }

 private:
  TScratchFolder FFolder;
  sqlite3* FDb = nullptr;
};

void RunSide(benchmark::State& State, uint16_t Field, bool Read) {
  double engineSeconds = 0;
  double sqliteSeconds = 0;
  for (auto _ : State) {
    TEngineSide engine;
    TSqliteSide sqlite;
    if (Read) {
      engine.WriteAll(Field);
      sqlite.WriteAll();
    }
    auto start = TClock::now();
    if (Read) {
      benchmark::DoNotOptimize(engine.ReadAll(Field));
    } else {
      engine.WriteAll(Field);
    }
    const double engineTime = SecondsSince(start);
    start = TClock::now();
    if (Read) {
      benchmark::DoNotOptimize(sqlite.ReadAll());
    } else {
      sqlite.WriteAll();
    }
    const double sqliteTime = SecondsSince(start);
    // Only the engine's time becomes the benchmark's time; SQLite's appears in the counters alone.
    State.SetIterationTime(engineTime);
    engineSeconds += engineTime;
    sqliteSeconds += sqliteTime;
  }
  State.counters["engine_s"] = engineSeconds / double(State.iterations());
  State.counters["sqlite_s"] = sqliteSeconds / double(State.iterations());
  // Above 1 the engine is slower: 0.3 s against 0.2 s gives 1.5. A SQLite time of zero reports 0
  // instead of dividing.
  State.counters["ratio"] = sqliteSeconds > 0 ? engineSeconds / sqliteSeconds : 0;
  // The cast comes first so that the product is 64-bit; at 65,536,000 bytes an iteration, 32 bits
  // would overflow from the 33rd.
  State.SetBytesProcessed(int64_t(State.iterations()) * VALUE_COUNT * VALUE_SIZE);
}

void BM_BlobWriteRaw(benchmark::State& State) { RunSide(State, RAW_FIELD, false); }
void BM_BlobReadRaw(benchmark::State& State) { RunSide(State, RAW_FIELD, true); }
void BM_BlobWriteCompressed(benchmark::State& State) { RunSide(State, PACKED_FIELD, false); }
void BM_BlobReadCompressed(benchmark::State& State) { RunSide(State, PACKED_FIELD, true); }

// UseManualTime is what makes the library use the time RunSide sets, leaving out the building and
// filling of both sides. With Iterations(1), each figure is a single run, not an average.
BENCHMARK(BM_BlobWriteRaw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobReadRaw)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobWriteCompressed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobReadCompressed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
