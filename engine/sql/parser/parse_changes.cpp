// INSERT, UPDATE and DELETE: targets, column lists, values, the SELECT of an INSERT, the FROM
// list of UPDATE and DELETE and the commit interval.
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/sql/parser/query_parser.h"
#include "engine/storage/text/text_routines.h"

namespace zeltim {

namespace {

constexpr TParseOptions INSERT_VALUE_OPTIONS{pmAllowExtPredicates, pmAllowParameters};
constexpr TParseOptions SET_VALUE_OPTIONS{pmAllowExtPredicates, pmAllowParameters,
                                          pmAllowTableQualifier};

}  // namespace

// Fills FUpdateFields with the target columns, then either FUpdateValues from VALUES or a nested
// query from SELECT. The numbers of columns and values are not compared here.
void TQueryParser::ParseInsertStatement() {
  Q.FWantLiveResult = true;
  if (!P.CheckTokenSymbol("INTO")) P.ExpectedExpressionError("INTO", false);
  P.NextToken();
  AddSourceTable(ParseTableReference(INSERT_TABLE_STOPS));
  // "(" opens the column list or a parenthesised SELECT.
  bool parenthesisedSelect = false;
  if (P.SkipToken('(')) {
    if (P.CheckTokenSymbol("SELECT")) {
      // The "(" is already consumed, so this flag carries it forward to the nested query.
      parenthesisedSelect = true;
    } else {
      do {
        ParseUpdateColumn();
      } while (P.SkipToken(','));
      P.ErrorIfNotSkipToken(')');
    }
  }
  // The list is empty both when no "(" followed the table and when the "(" opened a SELECT; a
  // single "*" entry then stands for the whole row.
  if (Q.FUpdateFields.empty()) {
    // Every column of the table.
    auto all = std::make_unique<TUpdateField>(&Q);
    all->SetFieldName("*");
    Q.FUpdateFields.push_back(std::move(all));
  }
  if (parenthesisedSelect || P.CheckTokenSymbol("SELECT")) {
    auto select = std::make_unique<TDataQuery>(Q.FQueryStatement);
    select->FWantLiveResult = true;
    select->FSubSelectType = TSubSelectType::stInsertSelect;
    select->FUsingParentheses = parenthesisedSelect;
    // The reference is taken before ownership moves to the query, since select is empty afterwards
    // and the nested parse still needs the object.
    TDataQuery& added = *select;
    Q.AddSubQuery(std::move(select));
    ParseNestedQuery(added);
  } else if (P.CheckTokenSymbol("VALUES")) {
    P.NextToken();
    P.ErrorIfNotSkipToken('(');
    do {
      ParseUpdateValue(INSERT_VALUE_OPTIONS);
    } while (P.SkipToken(','));
    P.ErrorIfNotSkipToken(')');
  } else {
    P.ExpectedExpressionError("VALUES or SELECT", false);
  }
  ParseCommitInterval();
  ExpectEndOfStatement();
}

// Each round of the SET list adds one entry to FUpdateFields and one to FUpdateValues, so equal
// positions belong together: SET a = 1, b = 2 pairs the second column with the second value.
void TQueryParser::ParseUpdateStatement() {
  Q.FWantLiveResult = true;
  AddSourceTable(ParseTableReference(UPDATE_TABLE_STOPS));
  if (!P.CheckTokenSymbol("SET")) P.ExpectedExpressionError("SET", false);
  P.NextToken();
  do {
    ParseUpdateColumn();
    P.ErrorIfNotSkipToken('=');
    ParseUpdateValue(SET_VALUE_OPTIONS);
  } while (P.SkipToken(','));
  if (P.CheckTokenSymbol("FROM")) {
    P.NextToken();
    // The first item names the target again.
    ParseFromList(CHANGE_TABLE_STOPS, true);
  }
  ParseWhereClause();
  ParseCommitInterval();
  ParseJoinOptimizeOptions();
  ExpectEndOfStatement();
}

void TQueryParser::ParseDeleteStatement() {
  Q.FWantLiveResult = true;
  if (!P.CheckTokenSymbol("FROM")) P.ExpectedExpressionError("FROM", false);
  P.NextToken();
  // No table has been added yet, so unlike UPDATE the list itself supplies the target, and the
  // flag is false.
  ParseFromList(CHANGE_TABLE_STOPS, false);
  ParseWhereClause();
  ParseCommitInterval();
  ParseJoinOptimizeOptions();
  ExpectEndOfStatement();
}

void TQueryParser::ParseUpdateColumn() {
  auto owned = std::make_unique<TUpdateField>(&Q);
  TUpdateField& field = *owned;
  Q.FUpdateFields.push_back(std::move(owned));
  // The offset is noted before parsing so that the literal can be cut from the source text as the
  // user wrote it, apart from line breaks.
  const size_t start = P.TokenOffset();
  // The guard owns the token until it is released into the field, so an error raised by the check
  // does not leak it. The names are read first, because the guard is empty after the release.
  TExpTokenGuard name(P.ParseExpression8(NAME_OPTIONS));
  field.SetExpressionLiteral(RemoveLineBreaks(P.TextFromOffset(start)));
  V.CheckFieldTokenType(name.Get());
  field.SetFieldName(name->FieldName());
  field.SetAliasName(name->SourceAlias());
  // The column's token keeps its position for the messages about it.
  field.SetExpressionTokens(name.Release());
}

void TQueryParser::ParseUpdateValue(TParseOptions Options) {
  auto owned = std::make_unique<TUpdateValue>(&Q);
  TUpdateValue& value = *owned;
  Q.FUpdateValues.push_back(std::move(owned));
  const size_t start = P.TokenOffset();
  value.SetExpressionTokens(P.ParseExpression1(Options));
  value.SetExpressionLiteral(RemoveLineBreaks(P.TextFromOffset(start)));
}

// Accepts COMMIT INTERVAL n, COMMIT INTERVAL n FLUSH and COMMIT FLUSH. COMMIT INTERVAL 100 FLUSH
// stores 100 and sets both flags; COMMIT FLUSH leaves the interval and its flag untouched. COMMIT
// with neither word is an error, while no COMMIT at all is accepted.
void TQueryParser::ParseCommitInterval() {
  if (!P.CheckTokenSymbol("COMMIT")) return;
  P.NextToken();
  if (P.CheckTokenSymbol("INTERVAL")) {
    P.NextToken();
    Q.FCommitInterval = ParseCheckedInteger("Integer");
    Q.FCommitIntervalSet = true;
    if (P.CheckTokenSymbol("FLUSH")) {
      Q.FCommitFlush = true;
      P.NextToken();
    }
  } else if (P.CheckTokenSymbol("FLUSH")) {
    Q.FCommitFlush = true;
    P.NextToken();
  } else {
    P.ExpectedExpressionError("INTERVAL and/or FLUSH", false);
  }
}

}  // namespace zeltim
