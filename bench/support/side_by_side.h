// What the filter benchmarks share: SQLite's count(*) over a filter, the peer of the engine's
// own count, and the loop that times both sides in each iteration and reports their ratio.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace zeltim::bench {

// The rows of table t that pass Where; -1 when SQLite cannot run the query.
inline int64_t SqliteCountWhere(sqlite3* Db, const char* Where) {
  const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + Where;
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(Db, sql.c_str(), -1, &query, nullptr);
  const int64_t count = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
  sqlite3_finalize(query);
  return count;
}

// Times EngineCount and SqliteCount in every iteration; the engine's time is the iteration's.
// With SameCount, counts that differ end the benchmark with an error.
template <typename EngineSide, typename SqliteSide>
void TimeSideBySide(benchmark::State& State, int64_t RowsPerIteration, bool SameCount,
                    EngineSide&& EngineCount, SqliteSide&& SqliteCount) {
  using TClock = std::chrono::steady_clock;
  double engineSeconds = 0, sqliteSeconds = 0;
  for (auto _ : State) {
    auto start = TClock::now();
    const int64_t engine = EngineCount();
    const double engineTime = std::chrono::duration<double>(TClock::now() - start).count();
    start = TClock::now();
    const int64_t counted = SqliteCount();
    const double sqliteTime = std::chrono::duration<double>(TClock::now() - start).count();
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
  State.SetItemsProcessed(int64_t(State.iterations()) * RowsPerIteration);
}

}  // namespace zeltim::bench
