// The CASE form. The searched form (CASE WHEN condition THEN result ...) keeps its conditions;
// the simple form (CASE operand WHEN value THEN result ...) turns each value into an equality
// with its own copy of the operand, and the operand itself is freed at the end.
#include <utility>
#include <vector>

#include "engine/expr/parser/expression_grammar.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

int64_t CountNodes(const TExpToken* Tree) {
  int64_t count = 0;
  std::vector<const TExpToken*> pending{Tree};
  while (!pending.empty()) {
    const TExpToken* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    ++count;
    pending.push_back(node->LeftExpToken());
    pending.push_back(node->RightExpToken());
    for (const TExpToken* argument : node->ArgumentExpTokens()) pending.push_back(argument);
  }
  return count;
}

// Counts one level of "inside a CASE operand" for as long as it lives.
class TCountGuard {
 public:
  explicit TCountGuard(int32_t& Count) : FCount(++Count) {}
  ~TCountGuard() { --FCount; }
  TCountGuard(const TCountGuard&) = delete;
  TCountGuard& operator=(const TCountGuard&) = delete;

 private:
  int32_t& FCount;
};

}  // namespace

TSubTree TExpressionGrammar::CaseForm(TParseOptions Options) {
  TParseGroupGuard group(P);
  // The form and its two lists all stand at the word CASE.
  P.MarkSaveToken();
  TSubTree node = NewNode(etFUNC, eoCASE);
  TSubTree conditions = NewNode(etFUNC, eoCASEOPTION);
  TSubTree results = NewNode(etFUNC, eoCASERESULT);
  P.NextToken();
  const TParseOptions operands = Options - pmAllowAllFields;

  TSubTree operand;
  if (!P.CheckTokenSymbol("WHEN")) {
    TCountGuard inside(FCaseOperands);
    operand = Level1(operands);
  }
  // Every copy counts against the node limit before it is made.
  const int64_t operandNodes = operand.Get() != nullptr ? CountNodes(operand.Get()) : 0;
  P.ErrorIfNotSymbol("WHEN");
  while (P.CheckTokenSymbol("WHEN")) {
    TSubTree condition;
    if (operand.Get() != nullptr) {
      P.MarkSaveToken();
      condition = NewNode(etBINARY, eoEQ);
      condition->SetTokenLiteral("=");
      condition->SetDataType(dtBoolean);
      P.ChargeNodes(operandNodes);
      SetLeft(condition, TSubTree(CopyExpTokens(operand.Get()), operand.Depth()));
    }
    P.NextToken();
    TSubTree value = Level1(operands);
    if (condition.Get() != nullptr) {
      SetRight(condition, std::move(value));
    } else {
      condition = std::move(value);
    }
    AddArgument(conditions, std::move(condition));
    P.ErrorIfNotSymbol("THEN");
    P.NextToken();
    AddArgument(results, Level1(operands));
  }
  // One result more than conditions: the ELSE result, or NULL.
  if (P.CheckTokenSymbol("ELSE")) {
    P.NextToken();
    AddArgument(results, Level1(operands));
  } else {
    P.MarkSaveToken();
    TSubTree null = NewNode(etCONST, eoNOTDEFINED);
    null->SetTokenLiteral("NULL");
    null->SetIsNull(true);
    AddArgument(results, std::move(null));
  }
  P.ErrorIfNotSymbol("END");
  P.NextToken();
  AddArgument(node, std::move(conditions));
  AddArgument(node, std::move(results));
  return node;
}

}  // namespace zeltim
