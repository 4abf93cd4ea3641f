// The statements that work on a whole table (EMPTY, OPTIMIZE, VERIFY, REPAIR, UPGRADE, DROP and
// RENAME TABLE, DROP INDEX), EXPORT and IMPORT with their transfer options, and the three
// transaction statements.
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/type_rules.h"
#include "engine/sql/parser/query_parser.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

// Reads what follows the opening words of statements the dispatch has already recognised, and
// stores it in Q. The whole-table kinds share one method: an optional IF EXISTS and a table name
// come first, then a switch on Q.FQueryType reads the tail, if the kind has one. EXPORT and IMPORT
// share a branch and their option reader, while the transaction statements have methods of their
// own. Each statement method finishes with ExpectEndOfStatement, so a word no clause has taken
// becomes an error there.
void TQueryParser::ParseMaintenanceStatement() {
  Q.FOnlyIfExists = ParseIfExists();
  Q.FResultTableName = ParseTableName();
  switch (Q.FQueryType) {
    case qtOptimizeTable:
      if (P.CheckTokenSymbol("ON")) {
        P.NextToken();
        if (!P.TokenIsSymbol()) P.ExpectedExpressionError("index name", false);
        Q.FResultIndexName = P.TokenAsString();
        P.NextToken();
      }
      if (P.CheckTokenSymbol("NOBACKUP")) {
        Q.FNoBackups = true;
        P.NextToken();
      }
      break;
    case qtRepairTable:
      if (P.CheckTokenSymbol("FORCEINDEXREBUILD")) {
        Q.FForceIndexRebuild = true;
        P.NextToken();
      }
      break;
    case qtRenameTable:
      if (!P.CheckTokenSymbol("TO")) P.ExpectedExpressionError("TO", false);
      P.NextToken();
      Q.FNewResultTableName = ParseTableName();
      break;
    case qtDropIndex:
      // ParseTableName joins parts only at a backslash, so the dot before the index name is still
      // unread here. Without a dot FResultIndexName stays as it was.
      if (P.SkipToken('.')) {
        if (!P.TokenIsSymbol()) P.ExpectedExpressionError("index name", false);
        Q.FResultIndexName = P.TokenAsString();
        P.NextToken();
      }
      break;
    case qtExportTable:
    case qtImportTable: {
      // The one word that differs between the two directions; it also serves as the error text.
      const char* const word = Q.FQueryType == qtExportTable ? "TO" : "FROM";
      if (P.CheckTokenSymbol("EXCLUSIVE")) {
        Q.FResultExclusive = true;
        P.NextToken();
      }
      if (!P.CheckTokenSymbol(word)) P.ExpectedExpressionError(word, false);
      P.NextToken();
      // A path is written as a quoted or bracketed name, never as a string.
      if (!P.TokenIsSymbol()) P.ExpectedExpressionError("file name", false);
      Q.FResultFile = P.TokenAsString();
      P.NextToken();
      ParseTransferOptions();
      break;
    }
    default:
      break;
  }
  ExpectEndOfStatement();
}

// The options are optional but their order is fixed. With TIME written before DATE, the word DATE
// is left over and ExpectEndOfStatement rejects it.
void TQueryParser::ParseTransferOptions() {
  // Set before the clause is looked for, so a statement without DELIMITER uses a comma.
  Q.FDelimiter = ',';
  if (P.CheckTokenSymbol("DELIMITER")) {
    P.NextToken();
    Q.FDelimiter = ParseCharacterConstant();
  }
  if (P.CheckTokenSymbol("WITH")) {
    P.NextToken();
    if (!P.CheckTokenSymbol("HEADERS")) P.ExpectedExpressionError("HEADERS", false);
    P.NextToken();
    Q.FHeaders = true;
  }
  if (P.CheckTokenSymbol("COLUMNS")) {
    P.NextToken();
    P.ErrorIfNotSkipToken('(');
    // Made only when COLUMNS is given. The loop below asks for at least one name, so empty
    // parentheses are an error.
    if (Q.FFields == nullptr) Q.FFields = std::make_unique<zplat::TStringList>();
    do {
      if (!P.TokenIsSymbol()) P.ExpectedExpressionError("column name", false);
      Q.FFields->Add(P.TokenAsString());
      P.NextToken();
    } while (P.SkipToken(','));
    P.ErrorIfNotSkipToken(')');
  }
  if (P.CheckTokenSymbol("DATE")) {
    P.NextToken();
    if (!P.TokenIsString()) P.ExpectedExpressionError("date format string", false);
    Q.FDateFormat = P.TokenAsString();
    P.NextToken();
  }
  if (P.CheckTokenSymbol("TIME")) {
    P.NextToken();
    if (!P.TokenIsString()) P.ExpectedExpressionError("time format string", false);
    Q.FTimeFormat = P.TokenAsString();
    P.NextToken();
  }
  if (P.CheckTokenSymbol("DECIMAL")) {
    P.NextToken();
    Q.FDecSeparator = ParseCharacterConstant();
  }
}

// Gives the first byte of a string constant and ignores the rest, so ';|' gives ';'. A constant
// without a value or with no data gives 0.
char TQueryParser::ParseCharacterConstant() {
  TExpTokenGuard constant(P.ParseExpression8(TParseOptions{}));
  V.CheckConstantTokenType(constant.Get());
  V.CheckTypes(constant.Get(), {dtString}, NO_SUBTYPE, false);
  const TExpToken& token = *constant.Get();
  if (token.Value() == nullptr || token.DataSize() < 1) return 0;
  return static_cast<char>(token.Value()[0]);
}

void TQueryParser::ParseStartTransactionStatement() {
  if (P.CheckTokenSymbol("WITH")) {
    P.NextToken();
    // A list left from before is emptied, so that the tables of two parses do not add up.
    if (Q.FTransactionTables == nullptr) {
      Q.FTransactionTables = std::make_unique<zplat::TStringList>();
    } else {
      Q.FTransactionTables->Clear();
    }
    do {
      Q.FTransactionTables->Add(ParseTableName());
    } while (P.SkipToken(','));
  }
  ExpectEndOfStatement();
}

void TQueryParser::ParseRollbackStatement() {
  // WORK is optional and changes nothing.
  if (P.CheckTokenSymbol("WORK")) P.NextToken();
  ExpectEndOfStatement();
}

void TQueryParser::ParseCommitStatement() {
  if (P.CheckTokenSymbol("WORK")) P.NextToken();
  // FLUSH is looked for only after WORK: COMMIT WORK FLUSH is accepted, COMMIT FLUSH WORK fails at
  // WORK.
  if (P.CheckTokenSymbol("FLUSH")) {
    Q.FCommitFlush = true;
    P.NextToken();
  }
  ExpectEndOfStatement();
}

}  // namespace zeltim
