// Typed trees built by hand as the type checker leaves them, a fake record of named field
// values loaded through a counting field callback, and an evaluation that owns its tree.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "tests/engine/expr/eval/operand_nodes.h"

namespace zeltim::test {

// The record: field values by name, and how often each field was loaded.
struct TFakeRecord {
  std::map<std::string, TNode> Values;
  std::map<std::string, int> Loads;

  void Set(const std::string& Name, TNode Value) { Values[Name] = std::move(Value); }
  int LoadsOf(const std::string& Name) const {
    auto found = Loads.find(Name);
    return found == Loads.end() ? 0 : found->second;
  }
};

inline bool LoadFakeField(void* ClientData, const void* RecordData, TExpToken* FieldToken) {
  auto& record = *static_cast<TFakeRecord*>(ClientData);
  (void)RecordData;
  ++record.Loads[FieldToken->FieldName()];
  FieldToken->CopyValue(*record.Values.at(FieldToken->FieldName()));
  return true;
}

// Tree builders: each hands out a node the tree it is put in owns.
inline TExpToken* Leaf(TNode Value) {
  Value->SetTokenType(etCONST);
  return Value.release();
}
inline TExpToken* FieldOf(const std::string& Name, uint8_t DataType, int32_t Size = 0) {
  TNode node = Typed(DataType, Size);
  node->SetTokenType(etFIELD);
  node->SetFieldName(Name);
  return node.release();
}
inline TExpToken* Op(TExpTokenType Kind, TExpOperator Operator, uint8_t DataType, int32_t Size,
                     std::initializer_list<TExpToken*> Arguments) {
  TNode node = Typed(DataType, Size);
  node->SetTokenType(Kind);
  node->SetTokenOperator(Operator);
  int32_t index = 0;
  for (TExpToken* argument : Arguments) node->SetArgumentExpToken(index++, argument);
  return node.release();
}
inline TExpToken* Bin(TExpOperator Operator, TExpToken* Left, TExpToken* Right,
                      uint8_t DataType = dtBoolean, int32_t Size = 0) {
  TExpToken* node = Op(etBINARY, Operator, DataType, Size, {});
  node->SetLeftExpToken(Left);
  node->SetRightExpToken(Right);
  return node;
}
inline TExpToken* Pred(TExpOperator Operator, std::initializer_list<TExpToken*> Arguments) {
  return Op(etEXTBINARY, Operator, dtBoolean, 0, Arguments);
}
inline TExpToken* Fn(TExpOperator Operator, uint8_t DataType, int32_t Size,
                     std::initializer_list<TExpToken*> Arguments) {
  return Op(etFUNC, Operator, DataType, Size, Arguments);
}
// CASE over its conditions and its results (one per condition, then the ELSE result).
inline TExpToken* Case(uint8_t DataType, int32_t Size, std::initializer_list<TExpToken*> Conditions,
                       std::initializer_list<TExpToken*> Results) {
  return Fn(eoCASE, DataType, Size,
            {Op(etFUNC, eoCASEOPTION, 0, 1, Conditions), Op(etFUNC, eoCASERESULT, 0, 1, Results)});
}
inline TExpToken* True() { return Leaf(Whole(dtBoolean, 1)); }
inline TExpToken* False() { return Leaf(Whole(dtBoolean, 0)); }
inline TExpToken* Int(int64_t Value) { return Leaf(Whole(dtInteger, Value)); }
inline TExpToken* Str(const std::string& Value) { return Leaf(Text(Value)); }
inline TExpToken* NullOf(uint8_t DataType, int32_t Size = 0) {
  TNode node = Typed(DataType, Size);
  node->SetIsNull(true);
  return Leaf(std::move(node));
}

// A tree evaluated over a fake record; it frees the tree.
class TEvaluated {
 public:
  explicit TEvaluated(TExpToken* Tree) : FTree(Tree) {}
  ~TEvaluated() { FreeExpTokens(FTree); }
  TEvaluated(const TEvaluated&) = delete;
  TEvaluated& operator=(const TEvaluated&) = delete;

  TExpToken& Run(TFakeRecord& Record, int32_t LocaleID = 0) {
    EvaluateExpression(*FTree, nullptr, &Record, LoadFakeField, LocaleID);
    return *FTree;
  }
  TExpToken& Tree() { return *FTree; }

 private:
  TExpToken* FTree;
};

}  // namespace zeltim::test
