// The frame of every query: the dispatch on the first words, the error context they give,
// the object context and nesting count of nested queries, the query's own text and the end of
// a statement.
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "engine/expr/parser/parse_limits.h"
#include "engine/sql/parser/query_parser.h"
#include "engine/sql/query/query_statement.h"
#include "platform/win/locale_case.h"

namespace zeltim {

namespace {

// Makes the query the parser's object context and, for a nested query, keeps the enclosing
// statement's error contexts; all come back when the query ends, also by an error.
class TQueryContextSwitch {
 public:
  TQueryContextSwitch(TExpressionParser& Parser, TExpressionVerifier& Verifier, TDataQuery& Query,
                      bool Nested)
      : FParser(Parser),
        FVerifier(Verifier),
        FObject(Parser.ObjectContext()),
        FQuery(Parser.QueryContext()),
        FNested(Nested),
        FParserContext(Parser.ErrorContext()),
        FVerifierContext(Verifier.ErrorContext()) {
    Parser.SetObjectContext(static_cast<TQueryContext*>(&Query));
  }
  ~TQueryContextSwitch() {
    if (FQuery != nullptr) {
      FParser.SetObjectContext(FQuery);
    } else {
      FParser.SetObjectContext(FObject);
    }
    if (FNested) {
      FParser.SetErrorContext(FParserContext);
      FVerifier.SetErrorContext(FVerifierContext);
    }
  }
  TQueryContextSwitch(const TQueryContextSwitch&) = delete;
  TQueryContextSwitch& operator=(const TQueryContextSwitch&) = delete;

 private:
  TExpressionParser& FParser;
  TExpressionVerifier& FVerifier;
  void* FObject;
  TQueryContext* FQuery;
  bool FNested;
  std::string FParserContext;
  std::string FVerifierContext;
};

// The second words of the statements whose first word is not enough.
struct TSecondWord {
  std::string_view Word;
  uint8_t Kind;
};

struct TFirstWord {
  std::string_view Word;
  uint8_t Kind;  // when no second word follows
  std::vector<TSecondWord> Second;
  std::string_view Expected;  // when the second word is none of Second
};

const std::vector<TFirstWord>& FirstWords() {
  static const std::vector<TFirstWord> words = {
      {"SELECT", qtSelect, {}, {}},
      {"INSERT", qtInsert, {}, {}},
      {"UPDATE", qtUpdate, {}, {}},
      {"DELETE", qtDelete, {}, {}},
      {"CREATE",
       qtNone,
       {{"TABLE", qtCreateTable},
        {"INDEX", qtCreateIndex},
        {"UNIQUE", qtCreateIndex},
        {"NOCASE", qtCreateIndex}},
       "TABLE, INDEX, UNIQUE, or NOCASE"},
      {"ALTER", qtNone, {{"TABLE", qtAlterTable}}, "TABLE"},
      {"EMPTY", qtNone, {{"TABLE", qtEmptyTable}}, "TABLE"},
      {"OPTIMIZE", qtNone, {{"TABLE", qtOptimizeTable}}, "TABLE"},
      {"EXPORT", qtNone, {{"TABLE", qtExportTable}}, "TABLE"},
      {"IMPORT", qtNone, {{"TABLE", qtImportTable}}, "TABLE"},
      {"VERIFY", qtNone, {{"TABLE", qtVerifyTable}}, "TABLE"},
      {"REPAIR", qtNone, {{"TABLE", qtRepairTable}}, "TABLE"},
      {"UPGRADE", qtNone, {{"TABLE", qtUpgradeTable}}, "TABLE"},
      {"DROP", qtNone, {{"TABLE", qtDropTable}, {"INDEX", qtDropIndex}}, "TABLE or INDEX"},
      {"RENAME", qtNone, {{"TABLE", qtRenameTable}}, "TABLE"},
      {"START", qtNone, {{"TRANSACTION", qtStartTransaction}}, "TRANSACTION"},
      {"ROLLBACK", qtRollback, {}, {}},
      {"COMMIT", qtCommit, {}, {}},
  };
  return words;
}

constexpr const char* STATEMENT_WORDS =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
    "IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

}  // namespace

void TDataQuery::ParseQuery(TQueryContext* CallingQuery) {
  // Every query of a statement is a TDataQuery (TQueryStatement::CreateQuery).
  TQueryParser(*this).ParseQuery(static_cast<TDataQuery*>(CallingQuery));
}

TQueryParser::TQueryParser(TDataQuery& Query)
    : Q(Query),
      P(Query.FQueryStatement->ExpressionParser()),
      V(Query.FQueryStatement->ExpressionVerifier()) {}

void TQueryParser::ParseQuery(TDataQuery* CallingQuery) {
  if (Q.FIsOpen) return;
  Q.FParentQuery = CallingQuery;
  const bool nested = CallingQuery != nullptr;
  // A nested query recurses through this grammar: it counts as a group of the text.
  std::optional<TParseGroupGuard> group;
  if (nested) group.emplace(P);
  TQueryContextSwitch context(P, V, Q, nested);

  ParseStatementKind(nested);
  switch (Q.FQueryType) {
    case qtSelect:
      ParseSelectStatement();
      break;
    case qtInsert:
      ParseInsertStatement();
      break;
    case qtUpdate:
      ParseUpdateStatement();
      break;
    case qtDelete:
      ParseDeleteStatement();
      break;
    default:
      ParseDefinitionStatement();
      break;
  }
  if (!FTextTaken) TakeStatementText();
}

void TQueryParser::ParseStatementKind(bool Nested) {
  if (P.CheckToken('(')) {
    P.NextToken();
    Q.FUsingParentheses = true;
  }
  FStart = P.TokenOffset();
  std::string context;
  // Each dispatch word, upper-cased by root case mapping, joined by one blank: the words as
  // read, whatever comments and line breaks stood between them.
  auto takeWord = [&] {
    std::string word = P.TokenAsString();
    zplat::UpperLocaleText(0, word.data());
    if (!context.empty()) context += ' ';
    context += word;
    P.NextToken();
  };
  // Sub-selects, operands and parenthesised queries can only be queries.
  if (Nested || Q.FUsingParentheses) {
    if (!P.CheckTokenSymbol("SELECT")) P.ExpectedExpressionError("SELECT", false);
    Q.FQueryType = qtSelect;
    takeWord();
  } else {
    const TFirstWord* first = nullptr;
    for (const TFirstWord& word : FirstWords()) {
      if (P.CheckTokenSymbol(word.Word)) first = &word;
    }
    if (first == nullptr) P.ExpectedExpressionError(STATEMENT_WORDS, false);
    takeWord();
    if (first->Second.empty()) {
      Q.FQueryType = first->Kind;
    } else {
      const TSecondWord* second = nullptr;
      for (const TSecondWord& word : first->Second) {
        if (P.CheckTokenSymbol(word.Word)) second = &word;
      }
      if (second == nullptr) P.ExpectedExpressionError(std::string(first->Expected), false);
      Q.FQueryType = second->Kind;
      Q.FUniqueIndex = second->Word == "UNIQUE";
      Q.FNoCaseIndex = second->Word == "NOCASE";
      takeWord();
    }
  }
  P.SetErrorContext(context + " SQL statement");
  V.SetErrorContext(context + " SQL statement");
}

void TQueryParser::ParseDefinitionStatement() {
  switch (Q.FQueryType) {
    case qtCreateTable:
      ParseCreateTableStatement();
      break;
    case qtAlterTable:
      ParseAlterTableStatement();
      break;
    case qtCreateIndex:
      ParseCreateIndexStatement();
      break;
    case qtStartTransaction:
      ParseStartTransactionStatement();
      break;
    case qtRollback:
      ParseRollbackStatement();
      break;
    case qtCommit:
      ParseCommitStatement();
      break;
    default:
      ParseMaintenanceStatement();
      break;
  }
}

void TQueryParser::TakeStatementText() {
  Q.FStatementText = P.TextFromOffset(FStart);
  FTextTaken = true;
}

void TQueryParser::ExpectEndOfStatement() {
  // The ";" ends the statement where it stands: nothing after it is even scanned.
  if (P.CheckToken(';') || P.CheckToken(TOKEN_END)) return;
  P.ExpectedExpressionError("end of statement", false);
}

bool TQueryParser::InInsertSelect() const {
  if (Q.FSubSelectType == TSubSelectType::stInsertSelect) return true;
  return IsOperand() && Q.FParentQuery != nullptr &&
         Q.FParentQuery->FSubSelectType == TSubSelectType::stInsertSelect;
}

void TQueryParser::ParseNestedQuery(TDataQuery& Nested) { Nested.ParseQuery(&Q); }

int32_t TQueryParser::ParseCheckedInteger(const std::string& Expected) {
  return static_cast<int32_t>(ParseRangedInteger(Expected, std::numeric_limits<int32_t>::max()));
}

int64_t TQueryParser::ParseRangedInteger(const std::string& Expected, int64_t Max) {
  if (!P.CheckToken(TOKEN_INTEGER)) P.ExpectedExpressionError(Expected, false);
  const std::string text = P.TokenLiteralString();
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value wider than its field would wrap into another one: refused where it stands.
  if (error != std::errc() || end != text.data() + text.size() || value > Max) {
    P.ExpectedExpressionError(Expected, false);
  }
  P.NextToken();
  return value;
}

}  // namespace zeltim
