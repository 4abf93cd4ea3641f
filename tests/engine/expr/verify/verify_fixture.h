// What the type checker's tests share: one field per type and subtype behind a field
// callback, a run that parses a text and verifies it, and the result or error it gives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/expr/verify/expression_verifier.h"
#include "tests/engine/expr/parser/parse_harness.h"

namespace zeltim::test {

// Gives the checker's tests a table of typed fields, a callback that copies a row of it into a
// field node, and a run that ties parser and verifier together. Verify parses a text, lets the
// verifier call back for each field it meets, checks the parent links and copies the root's result
// into a TVerified. An error of the verifier is a result that tests compare, while an error of the
// parser fails the test at once.
struct TTestField {
  const char* Name;
  uint8_t DataType, SubType;
  int32_t DataSize;
  uint8_t DataDecimals;
};

// Expected sizes in the tests rest on these rows, and the random texts pick their names from them,
// so a changed row can move results elsewhere.
inline constexpr TTestField TEST_FIELDS[] = {
    {"Name", 1, 0, 31, 0},  {"Fixed", 1, 31, 11, 0},  {"Guid", 1, 50, 39, 0},
    {"Wide", 1, 32, 21, 0}, {"Born", 2, 0, 4, 0},     {"Notes", 3, 22, 8, 0},
    {"Photo", 3, 26, 8, 0}, {"Blob1", 3, 0, 8, 0},    {"Active", 4, 0, 2, 0},
    {"Small", 5, 0, 2, 0},  {"Qty", 6, 0, 4, 0},      {"Id", 6, 29, 4, 0},
    {"Price", 7, 0, 8, 0},  {"Cost", 7, 21, 8, 0},    {"Amount", 8, 0, 34, 2},
    {"Raw", 9, 0, 16, 0},   {"AtTime", 10, 0, 4, 0},  {"Moment", 11, 0, 8, 0},
    {"Wrd", 12, 0, 2, 0},   {"VarRaw", 15, 0, 20, 0}, {"Big", 18, 0, 8, 0},
};

// Returning false leaves the node untouched, and the verifier then reports that it expected a
// column name.
inline bool ResolveTestField(void*, TExpToken* Field) {
  for (size_t i = 0; i < std::size(TEST_FIELDS); ++i) {
    const TTestField& f = TEST_FIELDS[i];
    if (Field->FieldName() != f.Name) continue;
    // Field numbers start at 1, so Name is 1 and Big, the last row, is 21.
    Field->SetFieldNumber(static_cast<uint16_t>(i + 1));
    Field->SetDataType(f.DataType);
    Field->SetSubType(f.SubType);
    Field->SetDataSize(f.DataSize);
    Field->SetDataDecimals(f.DataDecimals);
    return true;
  }
  return false;
}

// Every node's parent link is the node that holds it.
inline bool LinksHold(const TExpToken* Node, const TExpToken* Parent) {
  // A missing child is in order, which also ends the recursion below leaves.
  if (Node == nullptr) return true;
  if (Node->UpperExpToken() != Parent) return false;
  if (!LinksHold(Node->LeftExpToken(), Node) || !LinksHold(Node->RightExpToken(), Node)) {
    return false;
  }
  for (const TExpToken* argument : Node->ArgumentExpTokens()) {
    if (!LinksHold(argument, Node)) return false;
  }
  return true;
}

struct TVerified {
  std::string Tree;  // printed, or "error: " and the message
  uint8_t DataType = 0, SubType = 0;
  int32_t DataSize = 0;
  uint8_t DataDecimals = 0;
  // Keeps its defaults on success, where tests expect Code to be 0.
  TParseError Error;
};

// A filter set-up: the cursor's code 10051 and context; the SQL one with a query as client.
class TVerifyRun {
 public:
  explicit TVerifyRun(const TParseSetUp& SetUp = FILTER_SET_UP) : FRun(SetUp), FVerifier(this) {
    FVerifier.SetErrorCode(SetUp.Code);
    FVerifier.SetErrorDBName("Arsiv");
    FVerifier.SetErrorTableName("Gelen");
    FVerifier.SetErrorContext(SetUp.Context);
    if (SetUp.Statement) {
      FVerifier.SetFieldCallback(static_cast<TQueryContext*>(&FRun.Query()), ResolveTestField);
    } else {
      FVerifier.SetFieldCallback(nullptr, ResolveTestField);
    }
  }

  // Settings changed through this reference, such as another field callback, last for the later
  // Verify calls of the same run.
  TExpressionVerifier& Verifier() { return FVerifier; }
  TParseRun& Run() { return FRun; }

  TVerified Verify(const std::string& Text, bool TransformBooleans = false,
                   bool AllowUnknownTypes = true) {
    TVerified result;
    TExpTokenGuard tree;
    try {
      tree.Reset(FRun.Parse(Text, ALL_OPTIONS));
    } catch (const EZELTIMEngineError& e) {
      // The result returned here still has error code 0, so only this recorded failure shows that
      // the text was never verified.
      ADD_FAILURE() << Text << ": " << e.ErrorMessage();
      result.Tree = "parse error";
      return result;
    }
    try {
      FVerifier.VerifyExpression(tree.Get(), TransformBooleans, AllowUnknownTypes);
    } catch (const EZELTIMEngineError& e) {
      result.Error = {e.ErrorCode(), e.ErrorMessage(), e.ErrorLine(), e.ErrorColumn()};
      result.Tree = "error: " + e.ErrorMessage();
      return result;
    }
    // Each text that verifies gets its links checked here, without the test asking for it.
    EXPECT_TRUE(LinksHold(tree.Get(), nullptr)) << Text;
    result.Tree = Show(tree.Get());
    result.DataType = tree->DataType();
    result.SubType = tree->SubType();
    result.DataSize = tree->DataSize();
    result.DataDecimals = tree->DataDecimals();
    return result;
  }

 private:
  TParseRun FRun;
  TExpressionVerifier FVerifier;
};

}  // namespace zeltim::test
