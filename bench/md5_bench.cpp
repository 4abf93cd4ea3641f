// Digest throughput, beside SQLite hashing the same bytes through a prepared statement, to
// show the benchmark wiring; the storage benchmarks come with the engine's tables.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

#include "engine/storage/crypto/md5.h"

namespace {

void BM_DigestOfBuffer4K(benchmark::State& state) {
  std::vector<uint8_t> data(4096, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(zeltim::DigestOfBuffer(data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_DigestOfBuffer4K);

void BM_SqliteLengthOfBlob4K(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "select length(?1)", -1, &stmt, nullptr);
  std::vector<uint8_t> data(4096, 0x5A);
  for (auto _ : state) {
    sqlite3_bind_blob(stmt, 1, data.data(), int(data.size()), SQLITE_STATIC);
    sqlite3_step(stmt);
    benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_SqliteLengthOfBlob4K);

}  // namespace
