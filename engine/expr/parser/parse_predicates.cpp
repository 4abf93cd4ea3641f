// Level 4 of the grammar: at most one comparison or predicate after a sum. The two-byte
// comparisons and the NOT and IS forms are several tokens; their nodes' literals run over
// all of them as written.
#include <memory>
#include <utility>

#include "engine/expr/parser/expression_grammar.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Makes a query the parser's object context for as long as it lives, then puts the previous
// context back, also when parsing fails.
class TObjectContextSwitch {
 public:
  // The initializers read the old context before the body replaces it.
  TObjectContextSwitch(TExpressionParser& Parser, TQueryContext* Query)
      : FParser(Parser), FObject(Parser.ObjectContext()), FQuery(Parser.QueryContext()) {
    Parser.SetObjectContext(Query);
  }
  ~TObjectContextSwitch() {
    // A previous query goes back as the query pointer it was read as; only a context without a
    // query goes back as the untyped pointer.
    if (FQuery != nullptr) {
      FParser.SetObjectContext(FQuery);
    } else {
      FParser.SetObjectContext(FObject);
    }
  }
  TObjectContextSwitch(const TObjectContextSwitch&) = delete;
  TObjectContextSwitch& operator=(const TObjectContextSwitch&) = delete;

 private:
  TExpressionParser& FParser;
  void* FObject;
  TQueryContext* FQuery;
};

// The default stands for IN, the only other operator NotPredicate passes. The sub-select form is
// chosen later, in ExtendedPredicate.
TExpOperator NotForm(TExpOperator Op) {
  switch (Op) {
    case eoBETWEEN:
      return eoNOTBETWEEN;
    case eoLIKE:
      return eoNOTLIKE;
    default:
      return eoNOTIN;
  }
}

}  // namespace

// There is no loop here, so in a = b = c the second = is left unread for the caller. An all-fields
// operand gets through only when no operator follows it.
TSubTree TExpressionGrammar::Level4(TParseOptions Options) {
  TSubTree left = Level5(Options);
  if (P.CheckToken('=') || P.CheckToken('<') || P.CheckToken('>')) {
    return Comparison(std::move(left), Options);
  }
  // This NOT follows an operand, as in a NOT LIKE b; a leading NOT was already taken by Level3.
  if (P.CheckTokenSymbol("NOT")) return NotPredicate(std::move(left), Options);
  if (P.CheckTokenSymbol("IS")) return IsNullPredicate(std::move(left), Options);
  TExpOperator op = eoNOTDEFINED;
  if (P.CheckTokenSymbol("BETWEEN")) {
    op = eoBETWEEN;
  } else if (P.CheckTokenSymbol("LIKE")) {
    op = eoLIKE;
  } else if (P.CheckTokenSymbol("IN")) {
    op = eoIN;
  } else {
    return left;
  }
  P.CheckNotAllFields(left.Get());
  if (!Options.Contains(pmAllowExtPredicates)) P.InvalidExpressionError(false);
  P.MarkSaveToken();
  return ExtendedPredicate(NewNode(etEXTBINARY, op), std::move(left), Options);
}

TSubTree TExpressionGrammar::Comparison(TSubTree Left, TParseOptions Options) {
  P.CheckNotAllFields(Left.Get());
  // Both flags are read before NextToken, because CheckToken looks only at the current token.
  const bool less = P.CheckToken('<'), greater = P.CheckToken('>');
  P.MarkSaveToken();
  TSubTree node = NewNode(etBINARY, less ? eoLT : greater ? eoGT : eoEQ);
  node->SetDataType(dtBoolean);
  P.NextToken();
  // The second byte of < > (or > <), < = and > = is a token of its own.
  TExpOperator second = eoNOTDEFINED;
  // For a >= 5 the node starts as eoGT, and the = that follows makes it eoGE. After a first = no
  // second byte is taken, so a => 5 fails when Level5 meets the > as an operand.
  if ((less && P.CheckToken('>')) || (greater && P.CheckToken('<'))) {
    second = eoNE;
  } else if (less && P.CheckToken('=')) {
    second = eoLE;
  } else if (greater && P.CheckToken('=')) {
    second = eoGE;
  }
  if (second != eoNOTDEFINED) {
    node->SetTokenOperator(second);
    // Taken again while the second byte is current, so the literal covers both.
    node->SetTokenLiteral(P.SaveTokenLiteralString());
    P.NextToken();
  }
  SetLeft(node, std::move(Left));
  // Level5 stops at AND and OR, which leaves them to the levels above.
  SetRight(node, Level5(Options - pmAllowAllFields));
  return node;
}

TSubTree TExpressionGrammar::NotPredicate(TSubTree Left, TParseOptions Options) {
  P.CheckNotAllFields(Left.Get());
  P.MarkSaveToken();
  P.NextToken();
  TExpOperator op = eoNOTDEFINED;
  if (P.CheckTokenSymbol("BETWEEN")) {
    op = eoBETWEEN;
  } else if (P.CheckTokenSymbol("LIKE")) {
    op = eoLIKE;
  } else if (P.CheckTokenSymbol("IN")) {
    op = eoIN;
  } else {
    P.ExpectedExpressionError("expression", false);
  }
  // Named from NOT through the keyword, at NOT.
  if (!Options.Contains(pmAllowExtPredicates)) P.InvalidExpressionError(true);
  // The mark is still at NOT and the keyword is current, so the node's literal spans both.
  // ExtendedPredicate then steps past the keyword.
  return ExtendedPredicate(NewNode(etEXTBINARY, NotForm(op)), std::move(Left), Options);
}

// Builds an ordinary comparison with a NULL constant: a IS NULL becomes eoEQ and a IS NOT NULL
// becomes eoNE.
TSubTree TExpressionGrammar::IsNullPredicate(TSubTree Left, TParseOptions Options) {
  P.CheckNotAllFields(Left.Get());
  P.MarkSaveToken();
  P.NextToken();
  TExpOperator op = eoEQ;
  if (P.CheckTokenSymbol("NOT")) {
    op = eoNE;
    P.NextToken();
    if (!P.CheckTokenSymbol("NULL")) P.ExpectedExpressionError("NULL", false);
  } else if (!P.CheckTokenSymbol("NULL")) {
    P.ExpectedExpressionError("NULL or NOT", false);
  }
  // Named from IS through NULL, at IS.
  if (!Options.Contains(pmAllowExtPredicates)) P.InvalidExpressionError(true);
  TSubTree node = NewNode(etBINARY, op);
  node->SetDataType(dtBoolean);
  TSubTree null = NewNode(etCONST, eoNOTDEFINED);
  null->SetTokenLiteral("");
  null->SetIsNull(true);
  SetLeft(node, std::move(Left));
  SetRight(node, std::move(null));
  P.NextToken();
  return node;
}

// Expects the predicate's keyword as the current token. The tested value becomes argument 0 and
// the rest follow in written order, so x BETWEEN 1 AND 5 holds x, 1 and 5.
TSubTree TExpressionGrammar::ExtendedPredicate(TSubTree Node, TSubTree Left,
                                               TParseOptions Options) {
  const TParseOptions operands = Options - pmAllowAllFields;
  const TExpOperator op = Node->TokenOperator();
  Node->SetDataType(dtBoolean);
  AddArgument(Node, std::move(Left));
  P.NextToken();
  if (op == eoBETWEEN || op == eoNOTBETWEEN) {
    // Level5 cannot consume AND, so the one between the bounds is still there to be checked. A
    // further AND after the upper bound goes back to Level2.
    AddArgument(Node, Level5(operands));
    P.ErrorIfNotSymbol("AND");
    P.NextToken();
    AddArgument(Node, Level5(operands));
  } else if (op == eoLIKE || op == eoNOTLIKE) {
    AddArgument(Node, Level5(operands));
    if (P.CheckTokenSymbol("ESCAPE")) {
      P.NextToken();
      // The escape is a single primary; an operator after it is not part of the predicate.
      AddArgument(Node, Level8(operands));
    }
  } else {
    P.ErrorIfNotToken('(');
    TParseGroupGuard group(P);
    P.NextToken();
    if (P.CheckTokenSymbol("SELECT")) {
      // Only a statement can make the sub-query and only a query can own it.
      if (!Options.Contains(pmAllowSubSelects) || P.StatementOwner() == nullptr ||
          P.QueryContext() == nullptr) {
        P.InvalidExpressionError(false);
      }
      // The operator was set from the keyword alone, before the parenthesis could show a
      // sub-select: eoNOTIN becomes eoNOTSUBIN here.
      Node->SetTokenOperator(op == eoIN ? eoSUBIN : eoNOTSUBIN);
      AddArgument(Node, SubSelect());
    } else {
      // At least one element is required, since IN () fails in Level5 at the closing parenthesis.
      // IN (1, 2) gives three arguments with the tested value.
      do {
        AddArgument(Node, Level5(operands));
      } while (P.SkipToken(','));
    }
    P.ErrorIfNotSkipToken(')');
  }
  return Node;
}

// The caller has checked that a statement owner and a query context exist; both are used here
// unchecked. SELECT stays the current token, because ParseQuery starts from it. This guard comes
// on top of the one for IN's parentheses, so each IN sub-select counts at least two groups.
TSubTree TExpressionGrammar::SubSelect() {
  TParseGroupGuard group(P);
  P.MarkSaveToken();
  TSubTree node = NewNode(etFIELD, eoNOTDEFINED);
  TQueryContext* const context = P.QueryContext();
  std::unique_ptr<TQueryContext> created = P.StatementOwner()->CreateQuery();
  // Kept because created is empty once AddSubQuery has taken it. The node merely points at the
  // query.
  TQueryContext* const query = created.get();
  node->SetSourceObject(static_cast<void*>(query));
  // The enclosing query takes ownership before parsing starts, so it also frees a sub-query whose
  // parse fails.
  context->AddSubQuery(std::move(created));
  query->SetWantLiveResult(true);
  query->SetSubSelectType(TSubSelectType::stSubSelect);
  {
    // While this lives, a sub-select nested inside finds query as its context and is added to it,
    // not to the outer one.
    TObjectContextSwitch switched(P, query);
    query->ParseQuery(context);
  }
  node->SetTokenLiteral(query->StatementText());
  return node;
}

}  // namespace zeltim
