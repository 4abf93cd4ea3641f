// TExpressionParser, the object that reads the text of a filter or SQL statement: its own
// copy of the text, the token scan with lines and columns, marks that cut source text back
// out, the numbered parse errors, and the grammar that builds expression trees. The SQL
// engine drives it directly for statement syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/expr/parser/statement_owner.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/engine/property.h"

namespace zeltim {

// Token kinds NextToken answers besides punctuation, whose kind is the byte itself.
constexpr char TOKEN_END = 0;
constexpr char TOKEN_IDENTIFIER = 1;
constexpr char TOKEN_BRACKETED_NAME = 2;  // [name]
constexpr char TOKEN_STRING = 3;          // 'text'
constexpr char TOKEN_QUOTED_NAME = 4;     // "name"
constexpr char TOKEN_CHAR_CODE = 5;       // #digits
constexpr char TOKEN_INTEGER = 6;
constexpr char TOKEN_REAL = 7;

class TExpressionGrammar;

class TExpressionParser {
 public:
  // Owner: the cursor the parser belongs to, or nothing. Such a parser registers no
  // parameter markers and refuses sub-selects.
  explicit TExpressionParser(void* Owner) : FOwner(Owner) {}
  explicit TExpressionParser(std::nullptr_t) {}
  // Owner: the SQL statement the parser belongs to; Owner() answers it as a TStatementOwner*.
  explicit TExpressionParser(TStatementOwner* Owner)
      : FOwner(static_cast<void*>(Owner)), FStatementOwner(Owner) {}
  ~TExpressionParser() { ClearExpression(); }
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  void* Owner() const { return FOwner; }
  // The owner when it is an SQL statement, else nullptr.
  TStatementOwner* StatementOwner() const { return FStatementOwner; }
  // Stamped into every new node as its source object. A query context is stamped as its
  // TQueryContext*; any other context (a cursor) leaves QueryContext() nullptr.
  void* ObjectContext() const { return FObjectContext; }
  TQueryContext* QueryContext() const { return FQueryContext; }
  void SetObjectContext(void* Value) { FObjectContext = Value, FQueryContext = nullptr; }
  void SetObjectContext(std::nullptr_t) { FObjectContext = nullptr, FQueryContext = nullptr; }
  void SetObjectContext(TQueryContext* Value) {
    FObjectContext = static_cast<void*>(Value), FQueryContext = Value;
  }

  // The grammar. Each routine parses one expression of its level from the current token and
  // leaves the parser on the first token after it; the caller owns the tree. On an error
  // nothing made survives: the partly built tree is freed and the owner's parameter list is
  // cut back to its length before the call. Limits against hostile text: see parse_limits.h.
  TExpToken* ParseExpression1(TParseOptions ParseOptions);  // OR
  TExpToken* ParseExpression2(TParseOptions ParseOptions);  // AND
  TExpToken* ParseExpression3(TParseOptions ParseOptions);  // NOT
  TExpToken* ParseExpression4(TParseOptions ParseOptions);  // comparisons and predicates
  TExpToken* ParseExpression5(TParseOptions ParseOptions);  // + - ||
  TExpToken* ParseExpression6(TParseOptions ParseOptions);  // * / MOD
  TExpToken* ParseExpression7(TParseOptions ParseOptions);  // signs
  TExpToken* ParseExpression8(TParseOptions ParseOptions);  // primaries
  // Reads an SQL data type at the current token into FieldToken's type and subtype, its
  // length and scale into arguments 1 and 2. False when the token names no type and
  // IgnoreMissing is set; without it that is an error.
  bool ParseDataTypeExpression(TExpToken* FieldToken, TParseOptions ParseOptions,
                               bool IgnoreMissing);
  // Refuses the all-fields operand "*" as the left operand of an operator whose first token
  // is the current one.
  void CheckNotAllFields(const TExpToken* ExpToken);

  // Groups nested in the text: parentheses, argument lists, CASE forms, sub-selects. The
  // SQL grammar counts its own re-entries here too (see TParseGroupGuard).
  int32_t NestingDepth() const { return FNestingDepth; }
  // Nodes made since the text was loaded (copies included).
  int32_t NodeCount() const { return FNodeCount; }

  // Loads a copy of the text up to its first NUL; its first line starts at LineOffset and
  // its first byte at column ColumnOffset. The caller then reads the first token. A text of
  // 2^31 - 1 bytes or more is refused with the engine's out-of-memory error (11016), as is
  // a copy that cannot be allocated, and the loaded text stays.
  void SetExpression(std::string_view ExpressionBuffer, int32_t LineOffset, int32_t ColumnOffset);
  // Reads the next token and answers its kind (see the TOKEN_ constants). At the end of the
  // text it answers TOKEN_END, and again on every further call. An unclosed quote, name or
  // comment raises ExpectedTokenError.
  char NextToken();

  // The whole loaded text.
  std::string_view Expression() const;
  // The line of the scan position, which after NextToken is the current token's.
  int32_t CurLine() const { return FCurLine; }
  int32_t CurColumn() const;
  int32_t CurSaveTokenLine() const { return FCurSaveTokenLine; }
  // 0 while no token is saved.
  int32_t CurSaveTokenColumn() const;

  // The current token's raw text as written.
  std::string TokenLiteralString() const;
  // The raw text from the saved token's first byte to the end of the current token; empty
  // without a saved token or when the saved token lies beyond the current one.
  std::string SaveTokenLiteralString() const;
  // The current token's value: names and strings without their delimiters; then a string
  // undoubles its single quotes and every other token both kinds of quote.
  std::string TokenAsString() const;
  bool TokenIsSymbol() const;
  bool TokenIsString() const;
  // Only a bare identifier is a keyword; words compare ignoring case by root case folding, so
  // a Turkish session reads "like" as LIKE.
  bool CheckTokenSymbol(std::string_view Keyword) const;
  bool CheckTokenString(std::string_view Text) const;
  bool CheckToken(char Token) const { return FToken == Token; }
  void ErrorIfNotToken(char Token);
  void ErrorIfNotSymbol(const std::string& Keyword);
  // Reads past the current token when it is Token.
  bool SkipToken(char Token);
  void ErrorIfNotSkipToken(char Token);

  // Marks the current token as the start of the statement, of the expression, or as the
  // saved token (its position and text start; see GetNewExpToken).
  void MarkStatement() { FStatementPtr = FTokenPtr; }
  void MarkExpression() { FExpressionPtr = FTokenPtr; }
  void MarkSaveToken();
  // The source from the mark to the end of the token before the current one; empty without a
  // mark or when the mark lies beyond that end. The expression's text has its line breaks
  // removed.
  std::string StatementAsString() const;
  std::string ExpressionAsString() const;
  // The same cut from a mark the caller keeps itself, so that statements nested in one text
  // each keep their own start: the current token's offset into the loaded text, and the text
  // from such an offset to the end of the token before the current one.
  size_t TokenOffset() const;
  std::string TextFromOffset(size_t Offset) const;

  // A new node carrying the saved token's text, line and column and the object context.
  // The caller owns it. It counts against the node limit of the loaded text (raising
  // InvalidExpressionError at the current token beyond it), as does ChargeNodes for nodes
  // made otherwise (copies).
  TExpToken* GetNewExpToken();
  void ChargeNodes(int64_t Count);

  // The parse errors, raised with ErrorCode, the names and ErrorContext.
  [[noreturn]] void ExpectedTokenError(char ExpectedToken);
  [[noreturn]] void ExpectedExpressionError(const std::string& ExpectedExpression, bool Saved);
  [[noreturn]] void InvalidExpressionError(bool Saved);

 private:
  friend class TExpressionGrammar;
  friend class TParseGroupGuard;

  // Frees the copy of the text and clears every position into it.
  void ClearExpression();
  // Steps over one byte; a CR LF, a lone CR or a lone LF starts a new line.
  void SkipLineBreak();
  // Blanks, then one line or block comment; false when nothing was skipped. A block comment
  // that the text ends in sets Unclosed.
  bool SkipBlanks();
  bool SkipComments(bool& Unclosed);
  // Scans a quoted string or name from FTokenPtr; raises on a NUL, CR or LF before Close.
  void ScanQuoted(char Kind, char Close, bool Doubles);
  void ScanNumber();
  // The column of Ptr on the line starting at LinePtr whose first column is ColumnOffset.
  static int32_t ColumnOf(const char* Ptr, const char* LinePtr, int32_t ColumnOffset);
  [[noreturn]] void RaiseParseError(const std::string& Message, int32_t Line, int32_t Column);

  void* FOwner = nullptr;
  TStatementOwner* FStatementOwner = nullptr;
  ZELTIM_PROPERTY(uint16_t, ErrorCode) = 0;
  ZELTIM_PROPERTY(std::string, ErrorDBName);
  ZELTIM_PROPERTY(std::string, ErrorTableName);
  ZELTIM_PROPERTY(std::string, ErrorContext);
  void* FObjectContext = nullptr;
  TQueryContext* FQueryContext = nullptr;
  int32_t FSize = 0;
  std::unique_ptr<char[]> FExpression;
  const char* FPtr = nullptr;
  const char* FTokenPtr = nullptr;
  const char* FSaveTokenPtr = nullptr;
  char FToken = TOKEN_END;
  const char* FStringPtr = nullptr;
  const char* FStatementPtr = nullptr;
  const char* FExpressionPtr = nullptr;
  const char* FLastPtr = nullptr;
  int32_t FCurLine = 0;
  const char* FLinePtr = nullptr;
  int32_t FCurSaveTokenLine = 0;
  const char* FSaveLinePtr = nullptr;
  int32_t FColumnOffset = 0;
  // The column offset of the saved token's line, kept with the mark: once the scan passed a
  // line break the current offset is 1, not the caller's.
  int32_t FSaveColumnOffset = 0;
  int32_t FNestingDepth = 0;
  int32_t FNodeCount = 0;
};

}  // namespace zeltim
