// A million evaluations of a filter tree, each row's value loaded by a field callback as a
// cursor would: an arithmetic comparison (i * 3 > 1500), a LIKE prefix (s LIKE 'ka%'), an
// IN list (i IN (1, 50, 500, 999)) and two text functions (UPPER(s) = 'ABC' OR
// SUBSTRING(s FROM 2 FOR 3) = 'bcd'); beside SQLite counting the rows of an in-memory table
// with the same WHERE (upper and substr for the text functions). Each benchmark reports both times
// and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace {

using namespace zeltim;

// Builds filter trees by hand and times the evaluator against SQLite on the same rows. A benchmark
// passes its TTest to RunSide, which fills an in-memory SQLite table and then times EngineCount
// beside TSqliteTable::Count. EngineCount evaluates one tree per row, and LoadRowField copies the
// row's values into the field nodes. Each condition exists twice, as a tree in BuildTree and as
// SQL in Count, and the two must stay equal.
constexpr int32_t ROW_COUNT = 1000000;

struct TRow {
  int32_t Integer;
  std::string Text;
};

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = [] {
    std::vector<TRow> r;
    // The fixed seed gives the same rows on every run. Integers fall in 0 to 999, and a text is
    // three two-letter syllables, six lower-case letters.
    std::mt19937 random(11);
    const char* syllables[] = {"ka", "li", "ye", "mi", "ru", "ab", "go", "iz"};
    for (int32_t i = 0; i < ROW_COUNT; ++i) {
      std::string text;
      for (int k = 0; k < 3; ++k) text += syllables[random() % 8];
      r.push_back({int32_t(random() % 1000), text});
    }
    return r;
  }();
  return rows;
}

// Field 1 is the integer and any other number loads the text. RecordData is the row address that
// EngineCount hands to EvaluateExpression.
bool LoadRowField(void*, const void* RecordData, TExpToken* FieldToken) {
  const TRow& row = *static_cast<const TRow*>(RecordData);
  if (FieldToken->FieldNumber() == 1) {
    PutNativeValue<int32_t>(FieldToken->Value(), row.Integer);
  } else {
    // The terminator is copied too: six letters plus one make the 7 bytes declared by the text
    // field nodes, so longer texts need a larger size there.
    std::memcpy(FieldToken->Value(), row.Text.c_str(), row.Text.size() + 1);
  }
  FieldToken->SetIsNull(false);
  return true;
}

// Returns a bare node that the caller must attach to a tree; the root ends up in EngineCount's
// guard.
TExpToken* NewNode(TExpTokenType Kind, TExpOperator Operator, uint8_t DataType, int32_t Size) {
  auto* node = new TExpToken;
  node->SetTokenType(Kind);
  node->SetTokenOperator(Operator);
  node->SetDataType(DataType);
  node->SetDataSize(Size);
  return node;
}
TExpToken* IntegerField() {
  TExpToken* node = NewNode(etFIELD, eoNOTDEFINED, dtInteger, 4);
  node->SetFieldNumber(1);
  return node;
}
TExpToken* Integer(int32_t Value) {
  TExpToken* node = NewNode(etCONST, eoNOTDEFINED, dtInteger, 4);
  PutNativeValue<int32_t>(node->Value(), Value);
  return node;
}

TExpToken* Text(const char* Value) {
  // The size includes the terminator, so "ABC" takes 4 bytes.
  const int32_t size = int32_t(std::strlen(Value)) + 1;
  TExpToken* node = NewNode(etCONST, eoNOTDEFINED, dtString, size);
  std::memcpy(node->Value(), Value, size_t(size));
  return node;
}
TExpToken* TextField() {
  TExpToken* node = NewNode(etFIELD, eoNOTDEFINED, dtString, 7);
  node->SetFieldNumber(2);
  return node;
}
TExpToken* Equal(TExpToken* Left, TExpToken* Right) {
  // Boolean nodes are 2 bytes wide, which is the width EngineCount reads from the root.
  TExpToken* node = NewNode(etBINARY, eoEQ, dtBoolean, 2);
  node->SetLeftExpToken(Left);
  node->SetRightExpToken(Right);
  return node;
}

enum class TTest { Arithmetic, LikePrefix, InList, TextFunctions };

TExpToken* BuildTree(TTest Test) {
  switch (Test) {
    // An integer of 500 gives 1500 and fails the strict comparison; 501 gives 1503 and passes.
    case TTest::Arithmetic: {
      TExpToken* product = NewNode(etBINARY, eoMUL, dtInteger, 4);
      product->SetLeftExpToken(IntegerField());
      product->SetRightExpToken(Integer(3));
      TExpToken* node = NewNode(etBINARY, eoGT, dtBoolean, 2);
      node->SetLeftExpToken(product);
      node->SetRightExpToken(Integer(1500));
      return node;
    }
    // Argument 0 is the text and argument 1 the pattern, whose 4 bytes include the terminator.
    // About one row in eight starts with "ka".
    case TTest::LikePrefix: {
      TExpToken* node = NewNode(etEXTBINARY, eoLIKE, dtBoolean, 2);
      TExpToken* field = NewNode(etFIELD, eoNOTDEFINED, dtString, 7);
      field->SetFieldNumber(2);
      TExpToken* pattern = NewNode(etCONST, eoNOTDEFINED, dtString, 4);
      std::memcpy(pattern->Value(), "ka%", 4);
      node->SetArgumentExpToken(0, field);
      node->SetArgumentExpToken(1, pattern);
      return node;
    }
    case TTest::InList: {
      TExpToken* node = NewNode(etEXTBINARY, eoIN, dtBoolean, 2);
      node->SetArgumentExpToken(0, IntegerField());
      // The tested value is argument 0, so the list constants go into arguments 1 to 4.
      int32_t index = 1;
      for (int32_t value : {1, 50, 500, 999}) node->SetArgumentExpToken(index++, Integer(value));
      return node;
    }
    // No row passes: six letters cannot equal "ABC", and no syllable contains a "c", so "bcd"
    // cannot occur. As the left side of the OR is false on each row, the right side must be
    // evaluated too.
    case TTest::TextFunctions: {
      TExpToken* upper = NewNode(etFUNC, eoUPPER, dtString, 7);
      upper->SetArgumentExpToken(0, TextField());
      TExpToken* substring = NewNode(etFUNC, eoSUBSTRING, dtString, 7);
      substring->SetArgumentExpToken(0, TextField());
      substring->SetArgumentExpToken(1, Integer(2));
      substring->SetArgumentExpToken(2, Integer(3));
      TExpToken* node = NewNode(etBINARY, eoOR, dtBoolean, 2);
      node->SetLeftExpToken(Equal(upper, Text("ABC")));
      node->SetRightExpToken(Equal(substring, Text("bcd")));
      return node;
    }
  }
  return nullptr;
}

int64_t EngineCount(TTest Test) {
  // One tree serves the whole call, and its node values are overwritten from row to row.
  TExpTokenGuard tree(BuildTree(Test));
  int64_t passed = 0;
  for (const TRow& row : Rows()) {
    EvaluateExpression(*tree.Get(), &row, nullptr, LoadRowField, 0);
    passed += GetNativeValue<uint16_t>(tree->Value()) != 0;
  }
  return passed;
}

class TSqliteTable {
 public:
  TSqliteTable() {
    sqlite3_open(":memory:", &FDb);
    // The transaction opened here stays open until the COMMIT after the loop, so the inserts share
    // it.
    sqlite3_exec(FDb, "CREATE TABLE t(i INTEGER, s TEXT); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    for (const TRow& row : Rows()) {
      sqlite3_bind_int(insert, 1, row.Integer);
      // SQLITE_STATIC makes SQLite use the pointer without copying; it stays valid because the
      // rows live in a static vector that is not changed after it is built.
      sqlite3_bind_text(insert, 2, row.Text.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TSqliteTable() { sqlite3_close(FDb); }

  int64_t Count(TTest Test) {
    // The last branch takes any test not named above it, so a new TTest needs its own condition.
    // SQLite's LIKE ignores ASCII case by default, which changes no count on lower-case texts.
    const char* where = Test == TTest::Arithmetic   ? "i * 3 > 1500"
                        : Test == TTest::LikePrefix ? "s LIKE 'ka%'"
                        : Test == TTest::InList     ? "i IN (1, 50, 500, 999)"
                                                    : "upper(s) = 'ABC' OR substr(s, 2, 3) = 'bcd'";
    return bench::SqliteCountWhere(FDb, where);
  }

 private:
  sqlite3* FDb = nullptr;
};

void RunSide(benchmark::State& State, TTest Test) {
  // Filling the table also builds Rows(), so both are done before the timed calls begin.
  TSqliteTable sqlite;
  bench::TimeSideBySide(
      State, ROW_COUNT, true, [&] { return EngineCount(Test); },
      [&] { return sqlite.Count(Test); });
}

void BM_MillionArithmeticFilter(benchmark::State& State) { RunSide(State, TTest::Arithmetic); }
void BM_MillionLikePrefixFilter(benchmark::State& State) { RunSide(State, TTest::LikePrefix); }
void BM_MillionInListFilter(benchmark::State& State) { RunSide(State, TTest::InList); }
void BM_MillionTextFunctionFilter(benchmark::State& State) { RunSide(State, TTest::TextFunctions); }

BENCHMARK(BM_MillionArithmeticFilter)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionLikePrefixFilter)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionInListFilter)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionTextFunctionFilter)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
