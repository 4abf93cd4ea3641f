// A million operator steps of a filter over one column: Integer =, BCD × (then > against a
// constant) and String < under locale 0 and Turkish, each value loaded into its operand node
// as a field callback would; beside SQLite counting the rows of an in-memory table that pass
// the same test. Each benchmark reports both times and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "engine/expr/eval/operators.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace {

using namespace zeltim;

// Sizes the generated columns and the SQLite table, and is the row count handed to the timing
// helper, so both sides work through the same number of rows.
constexpr int32_t ROW_COUNT = 1000000;

// Parallel columns: index i across the three vectors is one row, so they must stay equally long.
struct TRows {
  std::vector<int32_t> Integers;
  // Drawn below 10,000,000, so the amounts run from 0 to 999.9999.
  std::vector<TCurrency> Counts;  // ten-thousandths
  std::vector<std::string> Texts;
};

// Built on the first call and kept until the program ends. Both sides read these same vectors, and
// SQLite is given pointers into the texts, so they must not change afterwards.
const TRows& Rows() {
  static const TRows rows = [] {
    TRows r;
    // The fixed seed repeats the same rows on every run; adding or reordering draws in the loop
    // below changes all the data after that point.
    std::mt19937 random(7);
    // Turkish syllables in the engine's code page: ç, ı, ş, ö and İ.
    const char* syllables[] = {"ka",
                               "\xE7",
                               "l\xFD",
                               "ye",
                               "mi",
                               "\xFE"
                               "e",
                               "Ab",
                               "g\xF6",
                               "\xDDz",
                               "ru"};
    for (int32_t i = 0; i < ROW_COUNT; ++i) {
      r.Integers.push_back(int32_t(random() % 1000));
      r.Counts.push_back(TCurrency(random() % 10000000));
      std::string text;
      // Syllables are one or two bytes, so a text has 3 to 6 bytes and fits the 21-byte string
      // nodes with its terminator.
      for (int k = 0; k < 3; ++k) text += syllables[random() % 10];
      r.Texts.push_back(text);
    }
    return r;
  }();
  return rows;
}

std::unique_ptr<TExpToken> Node(uint8_t DataType, int32_t Size, uint8_t Decimals = 0) {
  auto node = std::make_unique<TExpToken>();
  node->SetDataType(DataType);
  node->SetDataSize(Size);
  node->SetDataDecimals(Decimals);
  return node;
}

// The node's decimals steer the conversion, so they must be set beforehand. The image is built in
// a local and copied bytewise, which asks no alignment of the node's buffer.
void PutCount(TExpToken& Node, TCurrency Count) {
  TNativeBCD image;
  CurrencyToNativeBCD(Node.DataDecimals(), image, Count);
  std::memcpy(Node.Value(), &image, sizeof(image));
}

// The terminator is copied too, so a short text is not followed by the tail of a longer one loaded
// before it.
void PutText(TExpToken& Node, const std::string& Text) {
  std::memcpy(Node.Value(), Text.c_str(), Text.size() + 1);
}

enum class TTest { IntegerEquals, BcdTimes, TextLess, TextLessTurkish };

// Nodes are created once per call and overwritten for each row, keeping allocation out of the
// loops. The Boolean result is read as a 16-bit number and added, so the total is a row count only
// while true is stored as 1.
int64_t EngineCount(TTest Test) {
  const TRows& rows = Rows();
  int64_t passed = 0;
  auto result = Node(dtBoolean, 2);
  switch (Test) {
    case TTest::IntegerEquals: {
      auto field = Node(dtInteger, 4), constant = Node(dtInteger, 4);
      PutNativeValue<int32_t>(constant->Value(), 500);
      for (int32_t value : rows.Integers) {
        PutNativeValue<int32_t>(field->Value(), value);
        EvaluateBinaryOperator(eoEQ, *field, *constant, *result, 0);
        passed += GetNativeValue<uint16_t>(result->Value());
      }
      break;
    }
    case TTest::BcdTimes: {
      auto field = Node(dtBCD, 34, 2), factor = Node(dtInteger, 4);
      auto product = Node(dtBCD, 34, 2), limit = Node(dtBCD, 34, 2);
      PutNativeValue<int32_t>(factor->Value(), 3);
      PutCount(*limit, 1000 * CURRENCY_SCALE);
      for (TCurrency count : rows.Counts) {
        PutCount(*field, count);
        // Two operator steps per row, the product node feeding the comparison: 333.34 × 3 =
        // 1000.02 passes the limit of 1000, while 333.33 × 3 = 999.99 does not.
        EvaluateBinaryOperator(eoMUL, *field, *factor, *product, 0);
        EvaluateBinaryOperator(eoGT, *product, *limit, *result, 0);
        passed += GetNativeValue<uint16_t>(result->Value());
      }
      break;
    }
    case TTest::TextLess:
    case TTest::TextLessTurkish: {
      const int32_t locale = Test == TTest::TextLess ? 0 : 0x041F;
      auto field = Node(dtString, 21), constant = Node(dtString, 21);
      PutText(*constant, "kami");
      for (const std::string& text : rows.Texts) {
        PutText(*field, text);
        EvaluateBinaryOperator(eoLT, *field, *constant, *result, locale);
        passed += GetNativeValue<uint16_t>(result->Value());
      }
      break;
    }
  }
  return passed;
}

class TSqliteTable {
 public:
  TSqliteTable() {
    sqlite3_open(":memory:", &FDb);
    // BEGIN leaves a transaction open for all the inserts; without it each one would commit
    // separately.
    sqlite3_exec(FDb, "CREATE TABLE t(i INTEGER, p REAL, s TEXT); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
    const TRows& rows = Rows();
    for (int32_t i = 0; i < ROW_COUNT; ++i) {
      sqlite3_bind_int(insert, 1, rows.Integers[size_t(i)]);
      sqlite3_bind_double(insert, 2, double(rows.Counts[size_t(i)]) / 10000.0);
      // SQLITE_STATIC makes SQLite use the text in place, which holds because the rows outlive the
      // statement.
      sqlite3_bind_text(insert, 3, rows.Texts[size_t(i)].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TSqliteTable() { sqlite3_close(FDb); }

  // Both text tests share one condition: the column has no collation, so SQLite compares bytes,
  // and the Turkish run is measured against that too.
  int64_t Count(TTest Test) {
    const char* where = Test == TTest::IntegerEquals ? "i = 500"
                        : Test == TTest::BcdTimes    ? "p * 3 > 1000"
                                                     : "s < 'kami'";
    return bench::SqliteCountWhere(FDb, where);
  }

 private:
  sqlite3* FDb = nullptr;
};

// The table, and on first use the rows, are built before the timing helper is called, so neither
// two callbacks include that setup.
void RunSide(benchmark::State& State, TTest Test) {
  TSqliteTable sqlite;
  bench::TimeSideBySide(
      State, ROW_COUNT, false, [&] { return EngineCount(Test); },
      [&] { return sqlite.Count(Test); });
}

void BM_MillionIntegerEquals(benchmark::State& State) { RunSide(State, TTest::IntegerEquals); }
void BM_MillionBcdTimes(benchmark::State& State) { RunSide(State, TTest::BcdTimes); }
void BM_MillionStringLess(benchmark::State& State) { RunSide(State, TTest::TextLess); }
void BM_MillionStringLessTurkish(benchmark::State& State) {
  RunSide(State, TTest::TextLessTurkish);
}

// With manual time the library takes each iteration's duration from the benchmark instead of its
// own clock, and the fixed count stops it from choosing how often to repeat.
BENCHMARK(BM_MillionIntegerEquals)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionBcdTimes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionStringLess)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionStringLessTurkish)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
