// The clauses the definition statements share: IF [NOT] EXISTS, index kinds, index columns,
// index compression, NOKEYSTATS, the primary-key clause, column definitions, their options and
// the constants of DEFAULT, MIN and MAX.
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/sql/parser/query_parser.h"
#include "engine/storage/text/text_routines.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Names and index columns are one primary without modifiers: no qualifier, no "*".
constexpr TParseOptions PLAIN_OPTIONS{};

// The largest value of a uint8_t, so a number within this bound survives the cast in
// ParseColumnOptions.
constexpr int64_t MAX_BYTE = 255;

}  // namespace

// The clause is optional, but once IF is read EXISTS must follow. The result tells whether the
// clause was written, and without it no token is consumed.
bool TQueryParser::ParseIfExists() {
  if (!P.CheckTokenSymbol("IF")) return false;
  P.NextToken();
  if (!P.CheckTokenSymbol("EXISTS")) P.ExpectedExpressionError("EXISTS", false);
  P.NextToken();
  return true;
}

bool TQueryParser::ParseIfNotExists() {
  if (!P.CheckTokenSymbol("IF")) return false;
  P.NextToken();
  if (!P.CheckTokenSymbol("NOT")) P.ExpectedExpressionError("NOT", false);
  P.NextToken();
  if (!P.CheckTokenSymbol("EXISTS")) P.ExpectedExpressionError("EXISTS", false);
  P.NextToken();
  return true;
}

// Both words are optional but their order is fixed: after NOCASE, a UNIQUE is left unread for the
// caller.
void TQueryParser::ParseIndexKind(TCreateIndex& Index) {
  if (P.CheckTokenSymbol("UNIQUE")) {
    Index.SetUnique(true);
    P.NextToken();
  }
  if (P.CheckTokenSymbol("NOCASE")) {
    Index.SetCaseInsensitive(true);
    P.NextToken();
  }
}

// AllowEmpty lets "()" through and adds no columns; otherwise at least one column is parsed.
void TQueryParser::ParseIndexColumns(TCreateIndex& Index, bool AllowEmpty) {
  P.ErrorIfNotSkipToken('(');
  if (AllowEmpty && P.SkipToken(')')) return;
  do {
    ParseIndexColumn(Index);
  } while (P.SkipToken(','));
  P.ErrorIfNotSkipToken(')');
}

void TQueryParser::ParseIndexColumn(TCreateIndex& Index) {
  auto owned = std::make_unique<TCreateIndexField>(&Q);
  TCreateIndexField& field = *owned;
  Index.FieldsList().push_back(std::move(owned));
  const size_t start = P.TokenOffset();
  field.SetExpressionTokens(P.ParseExpression8(PLAIN_OPTIONS));
  field.SetExpressionLiteral(RemoveLineBreaks(P.TextFromOffset(start)));
  // The name is read from the token only after this check has accepted it as a column.
  V.CheckFieldTokenType(field.ExpressionTokens());
  field.SetFieldName(field.ExpressionTokens()->FieldName());
  // Ascending is the default, so ASC is merely skipped and only DESC changes the entry.
  if (P.CheckTokenSymbol("ASC") || P.CheckTokenSymbol("ASCENDING")) {
    P.NextToken();
  } else if (P.CheckTokenSymbol("DESC") || P.CheckTokenSymbol("DESCENDING")) {
    field.SetDescending(true);
    P.NextToken();
  }
}

// Maps the word to a level from 0 (NONE) to 3 (FULL). Without COMPRESS the level is not touched,
// so the index keeps whatever it had. The branches leave the level word current, and the one
// NextToken at the end consumes it.
void TQueryParser::ParseIndexCompression(TCreateIndex& Index) {
  if (!P.CheckTokenSymbol("COMPRESS")) return;
  P.NextToken();
  if (P.CheckTokenSymbol("FULL")) {
    Index.SetCompressionLevel(3);
  } else if (P.CheckTokenSymbol("DUPBYTE")) {
    Index.SetCompressionLevel(1);
  } else if (P.CheckTokenSymbol("TRAILBYTE")) {
    Index.SetCompressionLevel(2);
  } else if (P.CheckTokenSymbol("NONE")) {
    Index.SetCompressionLevel(0);
  } else {
    P.ExpectedExpressionError("FULL, DUPBYTE, TRAILBYTE, or NONE", false);
  }
  P.NextToken();
}

void TQueryParser::ParseNoKeyStatsClause(TCreateIndex& Index) {
  if (!P.CheckTokenSymbol("NOKEYSTATS")) return;
  Index.SetNoKeyStats(true);
  P.NextToken();
}

// The list holds pointers, so the returned reference stays valid when later indexes make the
// vector grow.
TCreateIndex& TQueryParser::AddCreateIndex() {
  Q.FCreateIndexes.push_back(std::make_unique<TCreateIndex>(&Q));
  return *Q.FCreateIndexes.back();
}

// Expects the current token to be the first word of the clause, whose position is stored before
// anything is consumed. The caller creates the index and sets any add or redefine flag; this fills
// in the rest, and at least one column is required.
void TQueryParser::ParsePrimaryKeyClause(TCreateIndex& Index) {
  Index.SetPrimaryKey(true);
  Index.SetLine(P.CurLine());
  Index.SetColumn(P.CurColumn());
  if (P.CheckTokenSymbol("CONSTRAINT")) {
    // The constraint's name is not kept.
    P.NextToken();
    P.NextToken();
  }
  ParseIndexKind(Index);
  if (!P.CheckTokenSymbol("PRIMARY")) P.ExpectedExpressionError("PRIMARY", false);
  P.NextToken();
  if (!P.CheckTokenSymbol("KEY")) P.ExpectedExpressionError("KEY", false);
  P.NextToken();
  ParseIndexColumns(Index, false);
  ParseIndexCompression(Index);
  ParseNoKeyStatsClause(Index);
}

// Parses a name and then a data type, which may be absent unless TypeRequired is set. A REDEFINE
// can call it twice on one field: the first call sets the name, the second sees that name's token
// and fills the new-name members instead.
void TQueryParser::ParseColumnDefinition(TCreateField& Field, bool TypeRequired) {
  // The second name of a REDEFINE is the column's new name.
  const bool newName = Field.ExpressionTokens() != nullptr;
  const size_t start = P.TokenOffset();
  TExpTokenGuard name(P.ParseExpression8(PLAIN_OPTIONS));
  const std::string literal = RemoveLineBreaks(P.TextFromOffset(start));
  V.CheckFieldTokenType(name.Get());
  // The plain pointer is kept because the guard gives the token up below, while the type parse
  // still has to write into that same token.
  TExpToken* token = name.Get();
  if (newName) {
    Field.SetNewFieldName(token->FieldName());
    Field.SetNewExpressionLiteral(literal);
    Field.SetNewExpressionTokens(name.Release());
  } else {
    Field.SetFieldName(token->FieldName());
    Field.SetExpressionLiteral(literal);
    Field.SetExpressionTokens(name.Release());
  }
  // With no type written, the method leaves here and the field's type, length and decimals stay as
  // they were, including those an earlier call stored.
  if (!P.ParseDataTypeExpression(token, PLAIN_OPTIONS, !TypeRequired)) return;
  V.VerifyDataTypeToken(token);
  Field.SetDataType(token->DataType());
  Field.SetSubType(token->SubType());
  // Sizes fit 16 bits: the verifier bounds lengths at 512.
  if (token->DataType() == dtString) {
    // The data size of a string is one more than its length: a size of 21 gives a length of 20.
    // Byte types have no such extra byte and store the size itself.
    Field.SetLength(static_cast<uint16_t>(token->DataSize() - 1));
  } else if (token->DataType() == dtBytes || token->DataType() == dtVarBytes) {
    Field.SetLength(static_cast<uint16_t>(token->DataSize()));
  } else {
    Field.SetLength(0);
  }
  // Only BCD columns carry decimals; for other types the field gets 0.
  Field.SetDecimals(token->DataType() == dtBCD ? token->DataDecimals() : 0);
}

// Each option is optional but is tested just once, in this order, so one written out of order is
// left unread for the caller. The Set flags record that a clause was written: NULLABLE stores
// false with its flag on, which differs from a column that says nothing about nulls.
void TQueryParser::ParseColumnOptions(TCreateField& Field, bool AllowIndexes) {
  if (P.CheckTokenSymbol("DESCRIPTION")) {
    P.NextToken();
    Field.SetDescription(P.TokenAsString());
    Field.SetDescriptionSet(true);
    P.NextToken();
  }
  if (P.CheckTokenSymbol("NOT")) {
    P.NextToken();
    if (!P.CheckTokenSymbol("NULL")) P.ExpectedExpressionError("NULL", false);
    P.NextToken();
    Field.SetRequired(true);
    Field.SetRequiredSet(true);
  } else if (P.CheckTokenSymbol("NULLABLE")) {
    P.NextToken();
    Field.SetRequired(false);
    Field.SetRequiredSet(true);
  }
  if (P.CheckTokenSymbol("PRIMARY") || P.CheckTokenSymbol("UNIQUE")) {
    // ALTER TABLE applies no index a column option would make: the column would be added
    // without it and the statement report success.
    if (!AllowIndexes) P.InvalidExpressionError(false);
    // The option becomes an index of its own over this single column. A UNIQUE index takes the
    // column's name, while a primary key is given none here.
    TCreateIndex& index = AddCreateIndex();
    if (P.CheckTokenSymbol("PRIMARY")) {
      index.SetPrimaryKey(true);
      // Taken while PRIMARY is still the current token, so the position is that of the option.
      index.SetLine(P.CurLine());
      index.SetColumn(P.CurColumn());
      P.NextToken();
      if (!P.CheckTokenSymbol("KEY")) P.ExpectedExpressionError("KEY", false);
    } else {
      index.SetUnique(true);
      index.SetIndexName(Field.FieldName());
    }
    // Consumes KEY in the first branch and UNIQUE in the second; both leave their last word
    // current.
    P.NextToken();
    auto column = std::make_unique<TCreateIndexField>(&Q);
    column->SetFieldName(Field.FieldName());
    // The index column borrows the column's name and text but gets no expression token, unlike one
    // read by ParseIndexColumn.
    column->SetExpressionLiteral(Field.ExpressionLiteral());
    index.FieldsList().push_back(std::move(column));
  }
  if (P.CheckTokenSymbol("DEFAULT")) {
    P.NextToken();
    Field.SetDefaultValue(ParseColumnConstant("default expression"));
    Field.SetDefaultValueSet(true);
  }
  if (P.CheckTokenSymbol("MIN") || P.CheckTokenSymbol("MINIMUM")) {
    P.NextToken();
    Field.SetMinimumValue(ParseColumnConstant("minimum expression"));
    Field.SetMinimumValueSet(true);
  }
  if (P.CheckTokenSymbol("MAX") || P.CheckTokenSymbol("MAXIMUM")) {
    P.NextToken();
    Field.SetMaximumValue(ParseColumnConstant("maximum expression"));
    Field.SetMaximumValueSet(true);
  }
  if (P.CheckTokenSymbol("CHARCASE")) {
    P.NextToken();
    if (P.CheckTokenSymbol("UPPER")) {
      Field.SetCharCase(2);
    } else if (P.CheckTokenSymbol("LOWER")) {
      Field.SetCharCase(1);
    } else if (P.CheckTokenSymbol("NOCHANGE")) {
      Field.SetCharCase(0);
    } else {
      P.ExpectedExpressionError("UPPER, LOWER, or NOCHANGE", false);
    }
    Field.SetCharCaseSet(true);
    P.NextToken();
  }
  if (P.CheckTokenSymbol("COMPRESS")) {
    P.NextToken();
    Field.SetCompression(static_cast<uint8_t>(ParseRangedInteger("Integer", MAX_BYTE)));
    Field.SetCompressionSet(true);
  }
}

// Returns the constant as text and does not check it against the column's type. For - followed by
// 5, the sign is kept aside and joined to the number again, giving "-5". Expected only words the
// error message.
std::string TQueryParser::ParseColumnConstant(const std::string& Expected) {
  std::string sign;
  if (P.CheckToken('+') || P.CheckToken('-')) {
    sign = P.TokenLiteralString();
    P.NextToken();
    // A sign stands before a number: any other token would become part of the value (the
    // statement's closing parenthesis among them).
    if (!P.CheckToken(TOKEN_INTEGER) && !P.CheckToken(TOKEN_REAL)) {
      P.ExpectedExpressionError(Expected, false);
    }
  } else if (!(P.CheckTokenSymbol("CURRENT_DATE") || P.CheckTokenSymbol("CURRENT_TIME") ||
               P.CheckTokenSymbol("CURRENT_TIMESTAMP") || P.CheckTokenSymbol("CURRENT_GUID") ||
               P.CheckTokenSymbol("TRUE") || P.CheckTokenSymbol("FALSE") ||
               P.CheckToken(TOKEN_STRING) || P.CheckToken(TOKEN_INTEGER) ||
               P.CheckToken(TOKEN_REAL))) {
    P.ExpectedExpressionError(Expected, false);
  }
  std::string value =
      sign + (P.CheckToken(TOKEN_STRING) ? P.TokenAsString() : P.TokenLiteralString());
  // The value is copied out before this step, since the token's text belongs to the current token.
  P.NextToken();
  return value;
}

}  // namespace zeltim
