// What the tests of the built-in text functions share: an expression text parsed, type-checked
// and evaluated over a record of a few fields, and its result printed compactly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/verify/expression_verifier.h"
#include "tests/engine/expr/eval/operand_nodes.h"
#include "tests/engine/expr/parser/parse_harness.h"

namespace zeltim::test {

struct TRecordField {
  const char* Name;
  uint8_t DataType;
  int32_t DataSize;
};

// Texts of up to 30 characters (Name) and 8 (T0 to T2), an Integer and a LargeInt.
inline constexpr TRecordField RECORD_FIELDS[] = {
    {"Name", dtString, 31}, {"T0", dtString, 9}, {"T1", dtString, 9},
    {"T2", dtString, 9},    {"I", dtInteger, 4}, {"L", dtLargeInt, 8},
};

// The result as text: NULL, a quoted text, TRUE or FALSE, a whole number, or "error" and the
// engine error's code. A NULL whose value bytes are not all zero shows as "NULL with bytes".
inline std::string Describe(const TExpToken& Node) {
  if (Node.IsNull()) return ValueZeroed(Node) ? "NULL" : "NULL with bytes";
  switch (Node.DataType()) {
    case dtString:
    case dtBlob:
      return "'" + TextOf(Node) + "'";
    case dtBoolean:
      return WholeOf(Node) != 0 ? "TRUE" : "FALSE";
    default:
      return std::to_string(WholeOf(Node));
  }
}

class TFunctionRun {
 public:
  explicit TFunctionRun(const TParseSetUp& SetUp = FILTER_SET_UP) : FRun(SetUp), FVerifier(this) {
    FVerifier.SetErrorCode(SetUp.Code);
    FVerifier.SetErrorContext(SetUp.Context);
    if (SetUp.Statement) {
      FVerifier.SetFieldCallback(static_cast<TQueryContext*>(&FRun.Query()), Resolve);
    } else {
      FVerifier.SetFieldCallback(nullptr, Resolve);
    }
    for (const TRecordField& field : RECORD_FIELDS) {
      FValues.push_back(Null(Typed(field.DataType, field.DataSize)));
    }
  }

  // A field's value for the next evaluations; nullopt makes it NULL with zeroed bytes. A
  // text keeps the bytes after its terminator, as a record buffer reused for rows does.
  void SetText(const std::string& Name, const std::optional<std::string>& Value) {
    TExpToken& node = Field(Name);
    if (!Value) {
      std::memset(node.Value(), 0, size_t(node.DataSize()));
    } else {
      ASSERT_LT(Value->size(), size_t(node.DataSize())) << Name;
      std::memcpy(node.Value(), Value->c_str(), Value->size() + 1);
    }
    node.SetIsNull(!Value);
  }
  void SetWhole(const std::string& Name, const std::optional<int64_t>& Value) {
    TExpToken& node = Field(Name);
    std::memset(node.Value(), 0, size_t(node.DataSize()));
    if (Value) {
      if (node.DataType() == dtLargeInt) {
        PutNativeValue<int64_t>(node.Value(), *Value);
      } else {
        PutNativeValue<int32_t>(node.Value(), int32_t(*Value));
      }
    }
    node.SetIsNull(!Value);
  }
  // Field nodes resolved from now on take this as their DataSource (a cursor's stand-in).
  void SetFieldDataSource(TExpDataSource* DataSource) {
    FFieldDataSource = DataSource;
    FText.clear();
  }

  // Parses, checks and evaluates Text; the printed result (see Describe).
  std::string Eval(const std::string& Text, int32_t LocaleID = 0) {
    try {
      if (FText != Text) {
        FTree.Reset(FRun.Parse(Text, ALL_OPTIONS));
        ResolvingDataSource() = FFieldDataSource;
        FVerifier.VerifyExpression(FTree.Get(), false, true);
        FText = Text;
      }
      EvaluateExpression(*FTree.Get(), nullptr, this, Load, LocaleID);
    } catch (const EZELTIMEngineError& e) {
      FText.clear();
      return "error " + std::to_string(e.ErrorCode());
    }
    return Describe(*FTree.Get());
  }
  // The tree of the last text that evaluated.
  TExpToken& Tree() { return *FTree.Get(); }

 private:
  TExpToken& Field(const std::string& Name) {
    for (size_t i = 0; i < std::size(RECORD_FIELDS); ++i) {
      if (Name == RECORD_FIELDS[i].Name) return *FValues[i];
    }
    throw std::out_of_range(Name);
  }

  static bool Resolve(void*, TExpToken* Field) {
    for (size_t i = 0; i < std::size(RECORD_FIELDS); ++i) {
      const TRecordField& f = RECORD_FIELDS[i];
      if (Field->FieldName() != f.Name) continue;
      Field->SetFieldNumber(uint16_t(i + 1));
      Field->SetDataType(f.DataType);
      Field->SetDataSize(f.DataSize);
      Field->SetDataSource(ResolvingDataSource());
      return true;
    }
    return false;
  }
  // The DataSource of the run being checked; the query of the SQL set-up takes the place of
  // the client data, so it is handed over here.
  static TExpDataSource*& ResolvingDataSource() {
    static TExpDataSource* dataSource = nullptr;
    return dataSource;
  }

  static bool Load(void* ClientData, const void*, TExpToken* FieldToken) {
    auto* run = static_cast<TFunctionRun*>(ClientData);
    FieldToken->CopyValue(*run->FValues.at(size_t(FieldToken->FieldNumber() - 1)));
    return true;
  }

  TParseRun FRun;
  TExpressionVerifier FVerifier;
  std::vector<TNode> FValues;
  TExpTokenGuard FTree;
  std::string FText;
  TExpDataSource* FFieldDataSource = nullptr;
};

}  // namespace zeltim::test
