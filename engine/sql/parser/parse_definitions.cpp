// CREATE TABLE with its column list, primary key and table options, the table options ALTER
// TABLE shares (the text index and its word and character texts included), and CREATE INDEX.
#include <cstring>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/type_rules.h"
#include "engine/sql/parser/query_parser.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Reads CREATE TABLE and CREATE INDEX token by token through P and records what it finds in the
// query object Q, while V checks trees and raises errors tied to a position. CREATE TABLE takes
// its columns, then the primary key, then the table options, all inside one pair of parentheses.
// Each option reader tests its first word and leaves the token alone when that word is absent, so
// the order of the calls is the order the text must follow. Nothing is carried out here except the
// constant word and character texts, which are evaluated at once.
constexpr int64_t MAX_WORD = 65535;

}  // namespace

// The loop tests for ')' or a stop word again after each comma, so a comma may stand between the
// last column and the clause that follows it.
void TQueryParser::ParseCreateTableStatement() {
  Q.FOnlyIfNotExists = ParseIfNotExists();
  Q.FResultTableName = ParseTableName();
  P.ErrorIfNotSkipToken('(');
  while (!P.CheckToken(')') && !AtStopWord(CREATE_COLUMN_STOPS)) {
    auto owned = std::make_unique<TCreateField>(&Q);
    TCreateField& field = *owned;
    // Q owns the column from here on, before it is parsed. The reference stays good because only
    // the pointer moves, not the object it points to.
    Q.FCreateFields.push_back(std::move(owned));
    ParseColumnDefinition(field, true);
    if (!P.CheckToken(',')) ParseColumnOptions(field, true);
    if (!P.SkipToken(',')) break;
  }
  if (AtStopWord(PRIMARY_KEY_WORDS)) ParsePrimaryKeyClause(AddCreateIndex());
  ParseCreateTableOptions();
  P.ErrorIfNotSkipToken(')');
  ExpectEndOfStatement();
}

// Each clause gets its turn once, in this order. With DESCRIPTION written before TEXT INDEX, the
// word TEXT is left unread and the check for ')' in ParseCreateTableStatement fails on it.
void TQueryParser::ParseCreateTableOptions() {
  ParseTextIndexClause();
  ParseDescriptionClause();
  ParseIndexPageSizeClause();
  ParseBlobBlockSizeClause();
  ParseLocaleClause();
  ParseEncryptedClause();
  // Major and minor version, in either order.
  ParseUserVersionClause();
  // If both name the same part, as in USER MAJOR VERSION 1 USER MAJOR VERSION 2, the second value
  // replaces the first.
  ParseUserVersionClause();
  ParseLastAutoIncClause();
}

void TQueryParser::ParseTextIndexClause() {
  if (P.CheckTokenSymbol("TEXT")) {
    P.NextToken();
    if (!P.CheckTokenSymbol("INDEX")) P.ExpectedExpressionError("INDEX", false);
    P.NextToken();
    Q.FCreateTextIndex = std::make_unique<TCreateIndex>(&Q);
    Q.FCreateTextIndex->SetTextIndex(true);
    ParseIndexColumns(*Q.FCreateTextIndex, true);
  }
  // The word and character texts also stand without the column list: they change only
  // themselves.
  if (P.CheckTokenSymbol("STOP")) {
    P.NextToken();
    if (!P.CheckTokenSymbol("WORDS")) P.ExpectedExpressionError("WORDS", false);
    P.NextToken();
    const std::string words = ParseConstantText();
    // The new words replace the old list. It is cleared only after the text has been parsed and
    // evaluated, so an error there leaves the list as it was.
    Q.FStopWords->Clear();
    size_t from = 0;
    // Splits at each blank and drops empty pieces: "a  the" gives "a" from 0 to 1, nothing at 2,
    // then "the" from 3. A trailing blank puts from at words.size(), where the search finds
    // nothing, no word is added and the loop ends.
    while (from <= words.size()) {
      const size_t blank = words.find(' ', from);
      const size_t to = blank == std::string::npos ? words.size() : blank;
      if (to > from) Q.FStopWords->Add(words.substr(from, to - from));
      if (blank == std::string::npos) break;
      from = blank + 1;
    }
    // Set for an empty text too, which tells a list emptied on purpose from one that was not
    // mentioned.
    Q.FStopWordsSet = true;
  }
  if (P.CheckTokenSymbol("SPACE")) {
    P.NextToken();
    if (!P.CheckTokenSymbol("CHARS")) P.ExpectedExpressionError("CHARS", false);
    P.NextToken();
    Q.FSpaceChars = TextToCharSet(ParseConstantText());
    Q.FSpaceCharsSet = true;
  }
  if (P.CheckTokenSymbol("INCLUDE")) {
    P.NextToken();
    if (!P.CheckTokenSymbol("CHARS")) P.ExpectedExpressionError("CHARS", false);
    P.NextToken();
    Q.FIncludeChars = TextToCharSet(ParseConstantText());
    Q.FIncludeCharsSet = true;
  }
}

// Parses a constant string expression and returns its value at once. The position and first token
// are saved up front, because the parser has moved past them by the time an evaluation error has
// to be reported.
std::string TQueryParser::ParseConstantText() {
  const int32_t line = P.CurLine();
  const int32_t column = P.CurColumn();
  const std::string first = P.TokenLiteralString();
  TExpTokenGuard text(P.ParseExpression5(TParseOptions{}));
  // Evaluated here, before any table is open: a column has no value to give, and a tree of
  // the wrong type would be evaluated untyped.
  if (TExpToken* field = FirstFieldToken(text.Get())) V.CheckConstantTokenType(field);
  V.VerifyExpression(text.Get(), false, false);
  // Must pass before the evaluation, since the result is read below as characters.
  V.CheckTypes(text.Get(), {dtString}, STRING_SUBTYPES, false);
  bool failed = false;
  // The handlers only note the failure, so both kinds leave through the one report below.
  try {
    EvaluateExpression(*text.Get(), nullptr, nullptr, nullptr, Q.FLocaleID);
  } catch (const EZELTIMEngineError& E) {
    // A text past the value limit fails as such wherever it is made.
    if (E.ErrorCode() == ZELTIM_OSENOMEM) throw;
    failed = true;
  } catch (...) {
    failed = true;
  }
  // Whatever else the evaluation raises is a fault of this statement's text, reported where
  // the text starts.
  if (failed) V.GeneralError(line, column, "Invalid expression " + first + " found ");
  // Callers cannot tell a null value from an empty text: both arrive as an empty string.
  if (text->IsNull() || text->Value() == nullptr) return std::string();
  const char* value = reinterpret_cast<const char*>(text->Value());
  // Stops at the first zero byte or at DataSize, whichever comes first, so a value that fills its
  // field without a terminator is not read past its end.
  return std::string(value, strnlen(value, static_cast<size_t>(text->DataSize())));
}

void TQueryParser::ParseDescriptionClause() {
  if (!P.CheckTokenSymbol("DESCRIPTION")) return;
  P.NextToken();
  Q.FDescription = P.TokenAsString();
  Q.FDescriptionSet = true;
  P.NextToken();
}

void TQueryParser::ParseIndexPageSizeClause() {
  // INDEX commits to this clause: if PAGE does not follow, that is an error and not a silent
  // return.
  if (!P.CheckTokenSymbol("INDEX")) return;
  P.NextToken();
  if (!P.CheckTokenSymbol("PAGE")) P.ExpectedExpressionError("PAGE", false);
  P.NextToken();
  if (!P.CheckTokenSymbol("SIZE")) P.ExpectedExpressionError("SIZE", false);
  P.NextToken();
  Q.FIndexPageSize = ParseCheckedInteger("Integer");
  Q.FIndexPageSizeSet = true;
}

void TQueryParser::ParseBlobBlockSizeClause() {
  if (!P.CheckTokenSymbol("BLOB")) return;
  P.NextToken();
  if (!P.CheckTokenSymbol("BLOCK")) P.ExpectedExpressionError("BLOCK", false);
  P.NextToken();
  if (!P.CheckTokenSymbol("SIZE")) P.ExpectedExpressionError("SIZE", false);
  P.NextToken();
  Q.FBlobBlockSize = ParseCheckedInteger("Integer");
  Q.FBlobBlockSizeSet = true;
}

void TQueryParser::ParseUserVersionClause() {
  if (!P.CheckTokenSymbol("USER")) return;
  P.NextToken();
  const bool major = P.CheckTokenSymbol("MAJOR");
  if (!major && !P.CheckTokenSymbol("MINOR")) P.ExpectedExpressionError("MAJOR or MINOR", false);
  P.NextToken();
  if (!P.CheckTokenSymbol("VERSION")) P.ExpectedExpressionError("VERSION", false);
  P.NextToken();
  // The limit makes the cast lossless: 65535 is kept, while 65536 is refused at the number instead
  // of turning into 0.
  const auto version = static_cast<uint16_t>(ParseRangedInteger("Integer", MAX_WORD));
  if (major) {
    Q.FUserMajorVersion = version;
    Q.FUserMajorVersionSet = true;
  } else {
    Q.FUserMinorVersion = version;
    Q.FUserMinorVersionSet = true;
  }
}

void TQueryParser::ParseLastAutoIncClause() {
  if (!P.CheckTokenSymbol("LAST")) return;
  P.NextToken();
  if (!P.CheckTokenSymbol("AUTOINC")) P.ExpectedExpressionError("AUTOINC", false);
  P.NextToken();
  Q.FLastAutoInc = ParseCheckedInteger("Integer");
  // This option has no Set flag of its own; it marks the structure as altered instead.
  Q.FStructureAltered = true;
}

void TQueryParser::ParseCreateIndexStatement() {
  TCreateIndex& index = AddCreateIndex();
  index.SetUnique(Q.FUniqueIndex);
  index.SetCaseInsensitive(Q.FNoCaseIndex);
  ParseIndexKind(index);
  // The dispatch has already consumed the word after CREATE. In CREATE INDEX that was INDEX
  // itself, so nothing is left to check; in CREATE UNIQUE INDEX it was UNIQUE, and INDEX is still
  // to come.
  if (index.Unique() || index.CaseInsensitive()) {
    if (!P.CheckTokenSymbol("INDEX")) P.ExpectedExpressionError("INDEX", false);
    P.NextToken();
  }
  Q.FOnlyIfNotExists = ParseIfNotExists();
  if (!P.TokenIsSymbol()) P.ExpectedExpressionError("index name", false);
  index.SetIndexName(P.TokenAsString());
  P.NextToken();
  if (!P.CheckTokenSymbol("ON")) P.ExpectedExpressionError("ON", false);
  P.NextToken();
  Q.FResultTableName = ParseTableName();
  ParseIndexColumns(index, false);
  ParseIndexCompression(index);
  ParseNoKeyStatsClause(index);
  ExpectEndOfStatement();
}

}  // namespace zeltim
