// Expression texts of the number, date and clock functions parsed, type-checked and evaluated
// over a fake record of named fields, with their results printed in a compact form.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <exception>
#include <memory>
#include <string>

#include "engine/expr/eval/evaluate_expression.h"
#include "platform/rtl/date_time.h"
#include "tests/engine/expr/eval/eval_harness.h"
#include "tests/engine/expr/verify/verify_fixture.h"

namespace zeltim::test {

// Types the field from the record's value of that name.
inline bool ResolveRecordField(void* ClientData, TExpToken* Field) {
  auto& record = *static_cast<TFakeRecord*>(ClientData);
  auto found = record.Values.find(Field->FieldName());
  if (found == record.Values.end()) return false;
  Field->SetDataType(found->second->DataType());
  Field->SetDataSize(found->second->DataSize());
  Field->SetDataDecimals(found->second->DataDecimals());
  return true;
}

// Day number (1 = 0001-01-01) of a date.
inline int32_t DayNumberOf(int32_t Year, int32_t Month, int32_t Day) {
  int32_t dayNumber = 0;
  EXPECT_TRUE(zplat::TryEncodeDayNumber(Year, Month, Day, dayNumber));
  return dayNumber;
}

// A result as text: NULL (or "NULL with bytes" when its value bytes are not all zero), an
// integer with a suffix for its type ("5" Integer, "5L" LargeInt, "5s" SmallInt, "5w" Word),
// a double as its shortest text and "f", a BCD count and "$", a quoted text.
inline std::string ShowResult(const TExpToken& Node) {
  if (Node.IsNull()) return ValueZeroed(Node) ? "NULL" : "NULL with bytes";
  switch (Node.DataType()) {
    case dtString:
      return "'" + TextOf(Node) + "'";
    case dtFloat: {
      char text[32];
      const auto end = std::to_chars(text, text + sizeof text, RealOf(Node)).ptr;
      return std::string(text, end) + "f";
    }
    case dtBCD:
      return std::to_string(CurrencyOf(Node)) + "$";
    case dtLargeInt:
      return std::to_string(WholeOf(Node)) + "L";
    case dtSmallInt:
      return std::to_string(WholeOf(Node)) + "s";
    case dtWord:
      return std::to_string(WholeOf(Node)) + "w";
    default:
      return std::to_string(WholeOf(Node));
  }
}

// A checked tree that frees itself.
struct TFreeTree {
  void operator()(TExpToken* Tree) const { FreeExpTokens(Tree); }
};
using TTree = std::unique_ptr<TExpToken, TFreeTree>;

// One record and the parser and checker of a filter; each text is parsed, checked and
// evaluated on its own tree.
class TNumberFunctionRun {
 public:
  TNumberFunctionRun() { FVerify.Verifier().SetFieldCallback(&FRecord, ResolveRecordField); }

  TFakeRecord& Record() { return FRecord; }

  // The checked tree of Text; a NULL constant passes as an argument of any type.
  TTree Prepare(const std::string& Text) {
    TTree tree(FVerify.Run().Parse(Text, ALL_OPTIONS));
    FVerify.Verifier().VerifyExpression(tree.get(), false, true);
    return tree;
  }

  void Evaluate(TExpToken& Tree) { EvaluateExpression(Tree, nullptr, &FRecord, LoadFakeField, 0); }

  // The printed result of Text, or "error: " and the message of what it raised.
  std::string Show(const std::string& Text) {
    try {
      const TTree tree = Prepare(Text);
      Evaluate(*tree);
      return ShowResult(*tree);
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  }

 private:
  TFakeRecord FRecord;
  TVerifyRun FVerify;
};

}  // namespace zeltim::test
