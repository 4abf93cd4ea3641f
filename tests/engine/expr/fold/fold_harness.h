// What the folding tests share: a filter text parsed and type-checked over the checker's
// test fields, its prepared copy under chosen options, and both evaluated over a record of
// named field values.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "engine/expr/fold/constant_folding.h"
#include "engine/storage/values/native_text_conversion.h"
#include "tests/engine/expr/eval/eval_harness.h"
#include "tests/engine/expr/verify/verify_fixture.h"

namespace zeltim::test {

struct TFoldOptions {
  bool NoPartialMatch = false;
  bool CaseInsensitive = false;
  int32_t LocaleID = 0;
};
inline constexpr TFoldOptions SQL_OPTIONS{.NoPartialMatch = true};

// A Date, Time or Timestamp value from its canonical text.
inline TNode DateTimeValue(uint8_t DataType, const std::string& Canonical) {
  TNode node = Text(Canonical);
  std::span<uint8_t> buffer(node->Value(), size_t(node->ValueBufferSize()));
  EXPECT_TRUE(CanonicalTextToNativeDateTime(buffer, DataType)) << Canonical;
  node->SetDataType(DataType);
  node->SetDataSize(TypeSize(DataType));
  return node;
}

// Links every node of a hand-built tree to its parent.
inline void LinkTree(TExpToken* Node, TExpToken* Parent) {
  if (Node == nullptr) return;
  Node->SetUpperExpToken(Parent);
  LinkTree(Node->LeftExpToken(), Node);
  LinkTree(Node->RightExpToken(), Node);
  for (TExpToken* argument : Node->ArgumentExpTokens()) LinkTree(argument, Node);
}

// The source tree (type-checked as a filter: bare Boolean conditions become = TRUE) and its
// prepared copy; both freed at the end.
class TFolded {
 public:
  explicit TFolded(const std::string& Text, TFoldOptions Options = {}) : FOptions(Options) {
    FSource.Reset(FRun.Run().Parse(Text, ALL_OPTIONS));
    FRun.Verifier().VerifyExpression(FSource.Get(), true, true);
    FCopy.Reset(CopyFoldedExpTokens(FSource.Get(), &FRecord, LoadFakeField, Options.NoPartialMatch,
                                    Options.CaseInsensitive, Options.LocaleID));
  }

  TExpToken& Source() { return *FSource.Get(); }
  TExpToken& Copy() { return *FCopy.Get(); }
  TFakeRecord& Record() { return FRecord; }

  // The copy's answer over the record.
  bool Holds() { return EvaluateIn(Copy()); }
  bool SourceHolds() { return EvaluateIn(Source()); }

 private:
  bool EvaluateIn(TExpToken& Tree) {
    EvaluateExpression(Tree, nullptr, &FRecord, LoadFakeField, FOptions.LocaleID);
    return WholeOf(Tree) != 0;
  }

  TFoldOptions FOptions;
  TVerifyRun FRun{FILTER_SET_UP};
  TFakeRecord FRecord;
  TExpTokenGuard FSource, FCopy;
};

}  // namespace zeltim::test
