// SELECT: the identity query, the column list and result names, INTO, FROM, WHERE, GROUP BY,
// HAVING, ORDER BY, the trailing options, the set operations and the automatic order of an IN
// sub-select.
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/sql/parser/query_parser.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/text/text_routines.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

// Reads a SELECT into Q: lists of result columns, source tables, group and order items, the
// condition trees, and a flag for each kind of clause found. ParseSelectStatement calls the clause
// readers in the order of the text, and an optional clause whose first word is absent consumes
// nothing. Each operand of a set operation is a query object of its own, parsed by the same
// grammar with this query as its parent. The operands leave ORDER BY unread, so the first query
// can take it for the whole result.
constexpr TParseOptions COLUMN_OPTIONS{pmAllowAggregates, pmAllowAllFields, pmAllowExtPredicates,
                                       pmAllowTableQualifier};
constexpr TParseOptions WHERE_OPTIONS{pmAllowExtPredicates, pmAllowParameters, pmAllowSubSelects,
                                      pmAllowTableQualifier};
// Of the three sets, only the one for WHERE admits parameters and sub-selects, and it is also the
// only one without aggregates.
constexpr TParseOptions HAVING_OPTIONS{pmAllowAggregates, pmAllowExtPredicates,
                                       pmAllowTableQualifier};

// The value of an integer constant, whatever its width.
int64_t IntegerConstant(const TExpToken& Token) {
  // The 0 given here and for other types is not a valid column position, so ParseColumnItem
  // refuses it along with a written 0.
  if (Token.Value() == nullptr) return 0;
  switch (Token.DataType()) {
    case dtSmallInt:
      return GetNativeValue<int16_t>(Token.Value());
    case dtWord:
      return GetNativeValue<uint16_t>(Token.Value());
    case dtInteger:
      return GetNativeValue<int32_t>(Token.Value());
    case dtLargeInt:
      return GetNativeValue<int64_t>(Token.Value());
    default:
      return 0;
  }
}

}  // namespace

void TQueryParser::ParseSelectStatement() {
  // The two '@' arrive as separate tokens. This form has no FROM, so it returns before the column
  // list and must be followed directly by the end of the statement.
  if (P.CheckToken('@')) {
    P.NextToken();
    P.ErrorIfNotSkipToken('@');
    if (!P.CheckTokenSymbol("IDENTITY")) P.ExpectedExpressionError("IDENTITY", false);
    P.NextToken();
    Q.FIdentityOnly = true;
    ExpectEndOfStatement();
    return;
  }
  if (P.CheckTokenSymbol("ALL")) P.NextToken();
  if (P.CheckTokenSymbol("DISTINCT")) {
    Q.FDistinctResult = true;
    P.NextToken();
  }
  do {
    ParseResultColumn();
  } while (P.SkipToken(','));
  // COUNT(*) names "*" too, but selects no field.
  Q.FSelectAllColumns = Q.FResultFields.size() == 1 && Q.FResultFields[0]->FieldName() == "*" &&
                        Q.FResultFields[0]->CalculationType() == TResultCalculation::rcNone;
  ParseIntoClause();
  if (!P.CheckTokenSymbol("FROM")) P.ExpectedExpressionError("FROM", false);
  P.NextToken();
  // The stop words decide which symbols after a table name end the reference instead of becoming
  // its correlation name. A SELECT inside an INSERT, or an operand of one, needs its own set.
  if (InInsertSelect()) {
    ParseFromList(INSERT_SELECT_TABLE_STOPS, false);
  } else {
    ParseFromList(SELECT_TABLE_STOPS, false);
  }
  ParseWhereClause();
  ParseGroupByClause();
  ParseHavingClause();
  // In SELECT a FROM t UNION SELECT b FROM u ORDER BY 1, the operand stops at ORDER and the first
  // query reads the clause in ParseMergeClause.
  const bool ordered = !IsOperand() && ParseOrderByClause();
  ParseSelectOptions();
  if (Q.FUsingParentheses) {
    // The query's text leaves out both of its parentheses.
    TakeStatementText();
    // The text was taken just before this parenthesis, which also set FTextTaken, so ParseQuery
    // does not take it again with the parenthesis included.
    P.ErrorIfNotSkipToken(')');
  }
  if (!IsOperand()) {
    // A query that has read its own ORDER BY takes no operands, so a UNION after it is left
    // unread.
    if (!ordered) ParseMergeClause();
    // A sub-select leaves the token after it to the query or expression around it.
    if (!IsSubSelect()) ExpectEndOfStatement();
  }
  // Has to come last, because an ORDER BY read after the set operations also sets FOrderedResult.
  if (Q.FSubSelectType == TSubSelectType::stSubSelect && !Q.FOrderedResult) AddAutomaticOrderBy();
}

void TQueryParser::ParseResultColumn() {
  auto owned = std::make_unique<TResultField>(&Q);
  TResultField& field = *owned;
  Q.FResultFields.push_back(std::move(owned));
  const size_t start = P.TokenOffset();
  field.SetExpressionTokens(P.ParseExpression1(COLUMN_OPTIONS));
  // Taken before any AS is read, so the literal holds the expression without its result name.
  field.SetExpressionLiteral(RemoveLineBreaks(P.TextFromOffset(start)));
  TExpToken* tree = field.ExpressionTokens();
  // Three cases: a plain column such as a keeps its field and table alias, a bare aggregate such
  // as SUM(a) is classified by the query, and everything else, SUM(a) / 2 included, counts as an
  // expression.
  if (tree->TokenType() == etFIELD && !tree->FieldName().empty()) {
    field.SetFieldName(tree->FieldName());
    field.SetAliasName(tree->SourceAlias());
  } else if (IsAggregateToken(tree)) {
    Q.ClassifyAggregate(field, field.ExpressionLiteral());
  } else {
    field.SetIsExpression(true);
    // Execution computes expression columns only when the query says it has some.
    Q.FHasExpressions = true;
    // An aggregate inside a larger expression is no result column itself, so the query is given
    // hidden ones for it.
    if (ContainsAggregate(tree)) {
      field.SetIsAggregateExpression(true);
      Q.AddHiddenAggregates(tree);
    }
  }
  // AS may be left out: in SELECT a total FROM t the symbol total becomes the name. INTO and FROM
  // are excluded because they start the next clause.
  if (P.CheckTokenSymbol("AS")) {
    P.NextToken();
    ParseResultName(field);
  } else if (P.TokenIsSymbol() && !P.CheckTokenSymbol("INTO") && !P.CheckTokenSymbol("FROM")) {
    ParseResultName(field);
  }
}

// The name is parsed as if it were a column, and only its field name is kept. Clearing the
// automatic mark records that the name was written in the statement.
void TQueryParser::ParseResultName(TResultField& Field) {
  TExpTokenGuard name(P.ParseExpression8(NAME_OPTIONS));
  V.CheckFieldTokenType(name.Get());
  Field.SetResultName(name->FieldName());
  Field.SetAutoResultName(false);
}

// An operand of a set operation has a parent too, so INTO is refused there as well as in a
// sub-select.
void TQueryParser::ParseIntoClause() {
  if (!P.CheckTokenSymbol("INTO")) return;
  // Only the statement's own query makes a result table.
  if (Q.FParentQuery != nullptr) P.InvalidExpressionError(false);
  P.NextToken();
  Q.FResultTableName = ParseTableName();
  Q.FWantLiveResult = false;
}

void TQueryParser::ParseWhereClause() {
  if (!P.CheckTokenSymbol("WHERE")) return;
  P.NextToken();
  Q.FWhereExpressionTokens.Set(P.ParseExpression1(WHERE_OPTIONS));
  Q.FHasWhereExpression = true;
}

// Shared by GROUP BY and ORDER BY. An item is either a column name, stored with its alias, or a
// position counted from 1: ORDER BY 2 stores field number 2 and the literal "2".
template <typename TItem>
void TQueryParser::ParseColumnItem(TItem& Item) {
  const size_t start = P.TokenOffset();
  Item.SetExpressionTokens(P.ParseExpression8(NAME_OPTIONS));
  Item.SetExpressionLiteral(RemoveLineBreaks(P.TextFromOffset(start)));
  TExpToken* tree = Item.ExpressionTokens();
  V.CheckFieldConstantTokenType(tree);
  if (tree->TokenType() == etFIELD) {
    Item.SetFieldName(tree->FieldName());
    Item.SetAliasName(tree->SourceAlias());
    return;
  }
  // Only a constant gets this far, and it must be an integer before IntegerConstant can read it.
  V.CheckIntegerTypes(tree, false);
  // A 16-bit position whose 0 means "by name": anything else would name another column.
  const int64_t position = IntegerConstant(*tree);
  if (position < 1 || position > MAX_COLUMN_POSITION) {
    V.ExpectedExpressionError(tree, "column number");
  }
  Item.SetFieldNum(static_cast<uint16_t>(position));
}

void TQueryParser::ParseGroupByClause() {
  if (!P.CheckTokenSymbol("GROUP")) return;
  P.NextToken();
  if (!P.CheckTokenSymbol("BY")) P.ExpectedExpressionError("BY", false);
  P.NextToken();
  do {
    auto item = std::make_unique<TGroupByField>(&Q);
    TGroupByField& added = *item;
    Q.FGroupByFields.push_back(std::move(item));
    ParseColumnItem(added);
  } while (P.SkipToken(','));
  Q.FGroupedResult = true;
}

void TQueryParser::ParseHavingClause() {
  if (!P.CheckTokenSymbol("HAVING")) return;
  P.NextToken();
  Q.FHavingExpressionTokens.Set(P.ParseExpression1(HAVING_OPTIONS));
  Q.FHasHavingExpression = true;
  Q.FHavingResult = true;
}

// Returns whether the clause was there, which ParseSelectStatement uses to decide if set
// operations may follow. ASC only confirms the default direction.
bool TQueryParser::ParseOrderByClause() {
  if (!P.CheckTokenSymbol("ORDER")) return false;
  P.NextToken();
  if (!P.CheckTokenSymbol("BY")) P.ExpectedExpressionError("BY", false);
  P.NextToken();
  do {
    auto item = std::make_unique<TOrderByField>(&Q);
    TOrderByField& added = *item;
    Q.FOrderByFields.push_back(std::move(item));
    ParseColumnItem(added);
    if (P.CheckTokenSymbol("ASC") || P.CheckTokenSymbol("ASCENDING")) {
      P.NextToken();
    } else if (P.CheckTokenSymbol("DESC") || P.CheckTokenSymbol("DESCENDING")) {
      added.SetDescending(true);
      P.NextToken();
    }
  } while (P.SkipToken(','));
  // Stands once after the last item and covers the whole order, not just the column before it.
  if (P.CheckTokenSymbol("NOCASE")) {
    Q.FOrderByCaseInsensitive = true;
    P.NextToken();
  }
  Q.FOrderedResult = true;
  return true;
}

// Runs a second time on the first query when set operations were read; an option given again after
// the last operand replaces the earlier value.
void TQueryParser::ParseSelectOptions() {
  if (P.CheckTokenSymbol("TOP")) {
    P.NextToken();
    Q.FTopRows = ParseCheckedInteger("Integer");
  }
  ParseLocaleClause();
  ParseEncryptedClause();
  ParseJoinOptimizeOptions();
}

void TQueryParser::ParseEncryptedClause() {
  if (!P.CheckTokenSymbol("ENCRYPTED")) return;
  P.NextToken();
  if (!P.CheckTokenSymbol("WITH")) P.ExpectedExpressionError("WITH", false);
  P.NextToken();
  if (!P.TokenIsString()) P.ExpectedExpressionError("String", false);
  Q.FEncryptionPassword = P.TokenAsString();
  // An empty password leaves FEncrypted false, but FEncryptedSet still records that the clause was
  // written.
  Q.FEncrypted = !Q.FEncryptionPassword.empty();
  Q.FEncryptedSet = true;
  P.NextToken();
}

void TQueryParser::ParseLocaleClause() {
  if (!P.CheckTokenSymbol("LOCALE")) return;
  P.NextToken();
  const TDataEngine& engine = *GetDataEngine();
  if (P.CheckTokenSymbol("CODE")) {
    P.NextToken();
    // Stays -1 for a token that is no integer or is too long, so those cases share the error below
    // with unknown codes.
    int64_t code = -1;
    if (P.CheckToken(TOKEN_INTEGER)) {
      const std::string text = P.TokenLiteralString();
      // Ten digits always fit in 64 bits, so the conversion cannot overflow. The range test below
      // is still needed: 2147483648 has ten digits too.
      if (text.size() <= 10) code = std::stoll(text);
    }
    if (code < 0 || code > INT32_MAX || !engine.IsValidLocale(static_cast<int32_t>(code))) {
      P.ExpectedExpressionError("locale code", false);
    }
    Q.FLocaleID = static_cast<int32_t>(code);
  } else {
    const std::string name = P.TokenIsSymbol() ? P.TokenAsString() : std::string();
    if (name.empty() || !engine.IsValidLocaleConstant(name)) {
      P.ExpectedExpressionError("locale constant", false);
    }
    Q.FLocaleID = engine.ConvertLocaleConstantToID(name);
  }
  Q.FLocaleIDSet = true;
  // The parser moves on only after the checks, so both locale errors are raised while the
  // offending token is still current.
  P.NextToken();
}

void TQueryParser::ParseJoinOptimizeOptions() {
  if (P.CheckTokenSymbol("NOJOINOPTIMIZE")) {
    Q.FNoJoinOptimizations = true;
    P.NextToken();
  }
  if (P.CheckTokenSymbol("JOINOPTIMIZECOSTS")) {
    Q.FJoinOptimizeCosts = true;
    P.NextToken();
  }
}

// Collects the operands in one flat list on the first query: A UNION B EXCEPT C adds B and then C
// here, because an operand does not look for set operations itself.
void TQueryParser::ParseMergeClause() {
  bool merged = false;
  for (;;) {
    TMergeType type;
    if (P.CheckTokenSymbol("UNION")) {
      type = TMergeType::mtUnion;
    } else if (P.CheckTokenSymbol("INTERSECT")) {
      type = TMergeType::mtIntersect;
    } else if (P.CheckTokenSymbol("EXCEPT")) {
      type = TMergeType::mtExcept;
    } else {
      break;
    }
    P.NextToken();
    // Since ALL adds one to the enum value, reordering TMergeType would silently change the
    // operation. DISTINCT is the default and changes nothing.
    if (P.CheckTokenSymbol("ALL")) {
      // Each ALL kind follows its plain kind.
      type = static_cast<TMergeType>(static_cast<uint8_t>(type) + 1);
      P.NextToken();
    } else if (P.CheckTokenSymbol("DISTINCT")) {
      P.NextToken();
    }
    auto operand = std::make_unique<TDataQuery>(Q.FQueryStatement);
    operand->FWantLiveResult = true;
    operand->FMergeType = type;
    // Taken before the move, which leaves operand empty; the query object itself stays where it
    // is.
    TDataQuery& added = *operand;
    Q.AddMergeQuery(std::move(operand));
    ParseNestedQuery(added);
    merged = true;
  }
  if (!merged) return;
  // After the last operand the first query reads the order and options of the whole.
  ParseOrderByClause();
  ParseSelectOptions();
}

void TQueryParser::AddAutomaticOrderBy() {
  // An IN sub-select is searched in the order of its first column.
  auto item = std::make_unique<TOrderByField>(&Q);
  // The same entry a written ORDER BY 1 would make.
  item->SetFieldNum(1);
  item->SetExpressionLiteral("1");
  Q.FOrderByFields.push_back(std::move(item));
  Q.FOrderedResult = true;
  // Tells this order apart from one written in the statement.
  Q.FAutoOrderedResult = true;
}

}  // namespace zeltim
