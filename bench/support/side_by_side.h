// What the side-by-side benchmarks share: a scratch folder, an engine session on it, a table
// of three integer fields with chosen indexes, the cache memory both sides run with, the
// resident memory a phase took, SQLite's count(*) over a filter, and the loop that times both
// sides in each iteration and reports their ratio.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/cache/buffered_file_kind.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/field_types.h"
#include "tests/support/table_definitions.h"

namespace zeltim::bench {

// ---- Where a benchmark works ----

// A fresh folder under the temporary folder, removed with the object.
struct TScratchFolder {
  explicit TScratchFolder(const char* Prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(Prefix) + "-XXXXXX")).string();
    Path = mkdtemp(pattern.data());
  }
  ~TScratchFolder() { std::filesystem::remove_all(Path); }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  std::string Path;
};

// An engine session with a directory opened on a scratch folder; closed with the object.
struct TBenchSession {
  TBenchSession(const char* Prefix, const char* DirectoryName) : Folder(Prefix) {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    engine.StartDataSession(Session);
    Directory = Session->OpenDataDirectory(DirectoryName, Folder.Path, false, false, true);
  }
  ~TBenchSession() { GetDataEngine()->CloseDataSession(Session); }
  TBenchSession(const TBenchSession&) = delete;
  TBenchSession& operator=(const TBenchSession&) = delete;

  TScratchFolder Folder;
  TDataSession* Session = nullptr;
  TDataDirectory* Directory = nullptr;
};

// A secondary index on one integer field, in slot 1, 2, ... by its place in the list.
struct TBenchIndex {
  const char* Name;
  bool Unique;
  uint16_t Field;
};

// Creates (and closes) the table Name of integer fields with the given secondary indexes.
inline void CreateIntegerTable(TDataDirectory& Directory, const char* Name,
                               std::initializer_list<const char*> FieldNames,
                               std::initializer_list<TBenchIndex> Indexes) {
  std::vector<TFieldDefinition> fields;
  for (const char* name : FieldNames) fields.push_back(test::SampleField(name, dtInteger));
  fields = test::LaidOut(std::move(fields));
  std::vector<TIndexDefinition> definitions;
  for (const TBenchIndex& index : Indexes) {
    // Flag byte and the 4-byte sort form, and the record ID when keys may repeat.
    definitions.push_back(test::OneFieldIndex(index.Name, index.Field,
                                              uint16_t(5 + (index.Unique ? 0 : KEY_RECORD_ID_SIZE)),
                                              index.Unique));
  }
  TIndexDefinitionSlots slots{};
  for (size_t slot = 0; slot < definitions.size(); ++slot) slots[slot + 1] = &definitions[slot];
  TDataTable* table =
      Directory.CreateDataTable(Name, 0, 1, 0, false, "", "Bench", 4096, 512, 0, fields,
                                uint8_t(definitions.size()), slots, false, false, false);
  Directory.CloseDataTable(table, false, false, false, false);
}

// ---- Memory ----

// The cache memory both sides get: the engine's documented default buffers, or both raised to
// 8 MB. SQLite's page cache is set to the bytes of the engine buffers the benchmark uses. At
// 8 MB the engine's buffer counts are raised too, so that the bytes bind and not the default
// count of 8,192 small record buffers.
enum class TBenchMemory { Default = 0, EightMB = 1 };

constexpr int32_t EIGHT_MB = 8 * 1024 * 1024;

inline const char* MemoryName(TBenchMemory Memory) {
  return Memory == TBenchMemory::Default ? "default" : "8MB";
}

// Sets the engine's buffer limits for the object's life; tables opened meanwhile take them.
class TEngineMemory {
 public:
  explicit TEngineMemory(TBenchMemory Memory) {
    TDataEngine& engine = *GetDataEngine();
    FIndexSize = engine.MaxIndexBufferSize();
    FDataSize = engine.MaxDataBufferSize();
    FIndexCount = engine.MaxIndexBufferCount();
    FDataCount = engine.MaxDataBufferCount();
    if (Memory == TBenchMemory::EightMB) {
      engine.SetMaxIndexBufferSize(EIGHT_MB);
      engine.SetMaxDataBufferSize(EIGHT_MB);
      engine.SetMaxIndexBufferCount(EIGHT_MB / BUFFER_OBJECT_SIZE);
      engine.SetMaxDataBufferCount(EIGHT_MB / BUFFER_OBJECT_SIZE);
    }
  }
  ~TEngineMemory() {
    TDataEngine& engine = *GetDataEngine();
    engine.SetMaxIndexBufferSize(FIndexSize);
    engine.SetMaxDataBufferSize(FDataSize);
    engine.SetMaxIndexBufferCount(FIndexCount);
    engine.SetMaxDataBufferCount(FDataCount);
  }
  TEngineMemory(const TEngineMemory&) = delete;
  TEngineMemory& operator=(const TEngineMemory&) = delete;

  // Bytes of the index buffers, and of the data buffers too when WithData.
  static int64_t CacheBytes(bool WithData) {
    const TDataEngine& engine = *GetDataEngine();
    return int64_t{engine.MaxIndexBufferSize()} + (WithData ? engine.MaxDataBufferSize() : 0);
  }

 private:
  int32_t FIndexSize = 0;
  int32_t FDataSize = 0;
  int32_t FIndexCount = 0;
  int32_t FDataCount = 0;
};

inline void SetSqliteCacheBytes(sqlite3* Db, int64_t Bytes) {
  const std::string pragma = "PRAGMA cache_size = -" + std::to_string((Bytes + 1023) / 1024);
  sqlite3_exec(Db, pragma.c_str(), nullptr, nullptr, nullptr);
}

// SQLite's peer database: the file Name in Folder (beside the engine's tables, on the same
// file system), its page cache CacheBytes, and no sync at commit, since the engine syncs its
// files only when a COMMIT FLUSH or the session asks it to.
inline sqlite3* OpenSqliteBeside(const std::string& Folder, const char* Name, int64_t CacheBytes) {
  sqlite3* db = nullptr;
  sqlite3_open((Folder + "/" + Name).c_str(), &db);
  SetSqliteCacheBytes(db, CacheBytes);
  sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  return db;
}

// The sides of a benchmark at one memory case, built once under that case's buffer limits
// (tables take the limits when they open) and shared by the benchmarks of the case.
template <typename TSides>
TSides& SidesAt(TBenchMemory Memory) {
  static std::unique_ptr<TSides> sides[2];
  std::unique_ptr<TSides>& held = sides[Memory == TBenchMemory::Default ? 0 : 1];
  if (held == nullptr) held = std::make_unique<TSides>();
  return *held;
}

// The resident memory a phase of work added at its peak, in MB: the peak is reset when the
// phase starts (where the system allows it) and read through getrusage when it ends.
class TResidentPeak {
 public:
  TResidentPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    FStartKb = CurrentKb();
  }
  double GrowthMb() const {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(std::max<int64_t>(0, int64_t{usage.ru_maxrss} - FStartKb)) / 1024.0;
  }

 private:
  static int64_t CurrentKb() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
  }
  int64_t FStartKb = 0;
};

// ---- Timing ----

using TClock = std::chrono::steady_clock;

// One timed phase of one side: its seconds on the clock and on the processor (user and
// system; steadier than the clock on a machine others share), and the memory it took.
struct TPhase {
  double Seconds = 0;
  double CpuSeconds = 0;
  double GrowthMb = 0;
};

inline double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& Time) { return double(Time.tv_sec) + Time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <typename TAction>
TPhase TimePhase(TAction&& Action) {
  const TResidentPeak peak;
  const double cpuStart = ProcessorSeconds();
  const auto start = TClock::now();
  Action();
  TPhase phase;
  phase.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
  phase.CpuSeconds = ProcessorSeconds() - cpuStart;
  phase.GrowthMb = peak.GrowthMb();
  return phase;
}

// The counters of a side-by-side benchmark: both times, their ratio and the memory each
// side's phase took; the engine's time is the iteration's.
inline void ReportPhases(benchmark::State& State, const TPhase& Engine, const TPhase& Sqlite,
                         int64_t Items) {
  State.SetIterationTime(Engine.Seconds);
  State.counters["engine_s"] = Engine.Seconds;
  State.counters["sqlite_s"] = Sqlite.Seconds;
  State.counters["ratio"] = Sqlite.Seconds > 0 ? Engine.Seconds / Sqlite.Seconds : 0;
  State.counters["cpu_ratio"] = Sqlite.CpuSeconds > 0 ? Engine.CpuSeconds / Sqlite.CpuSeconds : 0;
  State.counters["engine_mb"] = Engine.GrowthMb;
  State.counters["sqlite_mb"] = Sqlite.GrowthMb;
  State.SetItemsProcessed(Items);
}

// ---- Filters ----

// The rows of table t that pass Where; -1 when SQLite cannot run the query.
inline int64_t SqliteCountWhere(sqlite3* Db, const char* Where) {
  const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + Where;
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(Db, sql.c_str(), -1, &query, nullptr);
  const int64_t count = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
  sqlite3_finalize(query);
  return count;
}

// Times EngineCount and SqliteCount in every iteration, on the clock and on the processor; the
// engine's time is the iteration's.
// With SameCount, counts that differ end the benchmark with an error.
template <typename EngineSide, typename SqliteSide>
void TimeSideBySide(benchmark::State& State, int64_t RowsPerIteration, bool SameCount,
                    EngineSide&& EngineCount, SqliteSide&& SqliteCount) {
  double engineSeconds = 0, sqliteSeconds = 0;
  double engineCpu = 0, sqliteCpu = 0;
  for (auto _ : State) {
    double cpuStart = ProcessorSeconds();
    auto start = TClock::now();
    const int64_t engine = EngineCount();
    const double engineTime = std::chrono::duration<double>(TClock::now() - start).count();
    engineCpu += ProcessorSeconds() - cpuStart;
    cpuStart = ProcessorSeconds();
    start = TClock::now();
    const int64_t counted = SqliteCount();
    const double sqliteTime = std::chrono::duration<double>(TClock::now() - start).count();
    sqliteCpu += ProcessorSeconds() - cpuStart;
    benchmark::DoNotOptimize(engine);
    benchmark::DoNotOptimize(counted);
    if (SameCount && engine != counted) {
      State.SkipWithError("the engine and SQLite count different rows");
    }
    State.SetIterationTime(engineTime);
    engineSeconds += engineTime;
    sqliteSeconds += sqliteTime;
  }
  State.counters["engine_s"] = engineSeconds / double(State.iterations());
  State.counters["sqlite_s"] = sqliteSeconds / double(State.iterations());
  State.counters["ratio"] = sqliteSeconds > 0 ? engineSeconds / sqliteSeconds : 0;
  State.counters["cpu_ratio"] = sqliteCpu > 0 ? engineCpu / sqliteCpu : 0;
  State.SetItemsProcessed(int64_t(State.iterations()) * RowsPerIteration);
}

}  // namespace zeltim::bench
