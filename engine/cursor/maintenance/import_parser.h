// TImportParser, the tokenizer of delimited text files: values unquoted, single-quoted or
// double-quoted, the delimiter and line ends as tokens of their own, lines and columns for
// its errors, and the four numbered import errors with their message shapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zeltim {

class TDataCursor;

// Token kinds NextToken answers besides the delimiter, CR, LF and the end (0), whose kind is
// the character itself.
constexpr char IMPORT_TOKEN_VALUE = 1;          // unquoted
constexpr char IMPORT_TOKEN_SINGLE_QUOTED = 3;  // 'text'
constexpr char IMPORT_TOKEN_DOUBLE_QUOTED = 4;  // "text"

// The parser reads a zero-terminated text it does not own. A single-quoted value ends the
// line it starts on; a double-quoted value may hold CR and LF. When more text may follow the
// buffer (a file read in pieces), a quoted value cut by the end of the buffer answers the end
// token instead of an error, so that the caller can read on and start the line again.
class TImportParser {
 public:
  explicit TImportParser(TDataCursor* Owner) : FOwner(Owner) {}
  TImportParser(const TImportParser&) = delete;
  TImportParser& operator=(const TImportParser&) = delete;

  // The place of a token, kept so that an error found later names the token where it stood.
  struct TTokenState {
    const char* Ptr = nullptr;
    const char* TokenPtr = nullptr;
    const char* StringPtr = nullptr;
    const char* LinePtr = nullptr;
    int32_t CurLine = 1;
    char Token = 0;
  };

  TDataCursor* Owner() const { return FOwner; }
  char FieldDelimiter() const { return FFieldDelimiter; }
  void SetFieldDelimiter(char Value) { FFieldDelimiter = Value; }
  uint16_t ErrorCode() const { return FErrorCode; }
  void SetErrorCode(uint16_t Value) { FErrorCode = Value; }
  const std::string& ErrorDBName() const { return FErrorDBName; }
  void SetErrorDBName(const std::string& Value) { FErrorDBName = Value; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  void SetErrorTableName(const std::string& Value) { FErrorTableName = Value; }
  const std::string& ErrorContext() const { return FErrorContext; }
  void SetErrorContext(const std::string& Value) { FErrorContext = Value; }
  int32_t CurLine() const { return FCurLine; }
  int32_t CurColumn() const { return static_cast<int32_t>(FTokenPtr - FLinePtr) + 1; }
  const char* TokenPtr() const { return FTokenPtr; }
  // The scan position: just past the current token.
  const char* Ptr() const { return FPtr; }
  char Token() const { return FToken; }

  // A zero-terminated text (a zero after its last character); line 1 at its start.
  void SetExpression(const char* ExpressionBuffer);
  // Text is followed by a zero byte; zero bytes inside it are never taken for its end: the
  // end token answers only at Text's end, and a zero inside is a token of its own. MoreText:
  // further text follows in a later buffer. FirstLine numbers the text's first line.
  void SetExpression(std::string_view Text, bool MoreText, int32_t FirstLine);

  char NextToken();
  // Spaces (character 32) only.
  void SkipBlanks();
  void IncLine();
  // Whether the end token stands at the end of the text rather than at a zero inside it.
  bool AtTextEnd() const { return FAtTextEnd; }
  bool MoreText() const { return FMoreText; }

  std::string TokenLiteralString() const;
  std::string TokenAsString() const;
  // The value's characters without its quotes, doubled quotes collapsed, at most MaxLength
  // of them; answers the count written to Target.
  size_t TokenValue(char* Target, size_t MaxLength) const;

  bool CheckToken(char Value) const { return FToken == Value; }
  // An unquoted token, or a quoted one, equal to Value ignoring letter case.
  bool CheckTokenSymbol(std::string_view Value) const;
  bool CheckTokenString(std::string_view Value) const;

  TTokenState SaveState() const;
  void RestoreState(const TTokenState& State);

  [[noreturn]] void ExpectedTokenError(char ExpectedToken) const;
  [[noreturn]] void ExpectedExpressionError(const std::string& ExpectedExpression) const;
  [[noreturn]] void InvalidExpressionError() const;
  [[noreturn]] void InvalidError(const std::string& InvalidMessage) const;

 private:
  [[noreturn]] void RaiseParseError(const std::string& Message) const;
  // Line ends inside a double-quoted value count once the scan moves past the value, so that
  // the value's own errors name the line it starts on.
  void ApplyPendingLines();

  TDataCursor* FOwner = nullptr;
  char FFieldDelimiter = ',';
  uint16_t FErrorCode = 0;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext;
  const char* FExpression = nullptr;
  const char* FPtr = nullptr;
  const char* FTokenPtr = nullptr;
  char FToken = 0;
  const char* FStringPtr = nullptr;
  int32_t FCurLine = 1;
  const char* FLinePtr = nullptr;
  // The end of the text and whether more follows; the line ends a quoted value held.
  const char* FTextEnd = nullptr;
  bool FMoreText = false;
  // Whether the last end token was the text's end (or a quoted value cut by it).
  bool FAtTextEnd = false;
  int32_t FPendingLines = 0;
  const char* FPendingLinePtr = nullptr;
};

}  // namespace zeltim
