// Name comparison ignoring case, called for every table, field and index name the engine
// looks up, beside SQLite's own case-insensitive name comparison on the same names.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/win/locale_compare.h"
#include "platform/win/locale_text.h"

namespace {

const std::vector<std::pair<std::string, std::string>>& NamePairs() {
  static const std::vector<std::pair<std::string, std::string>> pairs = {
      {"GIDEN_EVRAK", "giden_evrak"},       {"CustomerNumber", "CUSTOMERNUMBER"},
      {"InvoiceDate", "InvoiceDate"},       {"Gelen", "Giden"},
      {"ByDocumentNo", "BYDOCUMENTNUMBER"}, {"ID", "Id"},
  };
  return pairs;
}

void BM_CompareNoCase(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& [a, b] : NamePairs()) benchmark::DoNotOptimize(zplat::CompareNoCase(a, b));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(NamePairs().size()));
}
BENCHMARK(BM_CompareNoCase);

void BM_SqliteStrICmp(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& [a, b] : NamePairs()) {
      benchmark::DoNotOptimize(sqlite3_stricmp(a.c_str(), b.c_str()));
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(NamePairs().size()));
}
BENCHMARK(BM_SqliteStrICmp);

// Data comparison under the Turkish locale, accents ignored.
void BM_CompareLocaleTextTurkish(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& [a, b] : NamePairs()) {
      benchmark::DoNotOptimize(zplat::CompareLocaleText(0x041F, a.c_str(), b.c_str(), 0, false));
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(NamePairs().size()));
}
BENCHMARK(BM_CompareLocaleTextTurkish);

}  // namespace
