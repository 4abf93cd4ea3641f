// The tokenizer of delimited text and its numbered errors.
#include "engine/cursor/maintenance/import_parser.h"

#include <cstring>

#include "engine/storage/engine/data_engine.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

bool IsQuote(char C) { return C == '\'' || C == '"'; }

}  // namespace

void TImportParser::SetExpression(const char* ExpressionBuffer) {
  SetExpression(std::string_view(ExpressionBuffer, std::strlen(ExpressionBuffer)), false, 1);
}

void TImportParser::SetExpression(std::string_view Text, bool MoreText, int32_t FirstLine) {
  FExpression = Text.data();
  FPtr = FExpression;
  FTokenPtr = FExpression;
  FStringPtr = nullptr;
  FToken = 0;
  FLinePtr = FExpression;
  // The import passes the number of the line it carried over, so lines keep counting across
  // pieces.
  FCurLine = FirstLine;
  FTextEnd = FExpression + Text.size();
  FMoreText = MoreText;
  FPendingLines = 0;
  FPendingLinePtr = nullptr;
  FAtTextEnd = false;
}

void TImportParser::SkipBlanks() {
  while (*FPtr == ' ') ++FPtr;
}

// The new line begins at the scan position, so the call belongs right after the line feed was
// taken as a token; columns count from there.
void TImportParser::IncLine() {
  ++FCurLine;
  FLinePtr = FPtr;
}

void TImportParser::ApplyPendingLines() {
  if (FPendingLines == 0) return;
  FCurLine += FPendingLines;
  FLinePtr = FPendingLinePtr;
  FPendingLines = 0;
}

char TImportParser::NextToken() {
  ApplyPendingLines();
  SkipBlanks();
  FTokenPtr = FPtr;
  FStringPtr = nullptr;
  FAtTextEnd = false;
  const char first = *FPtr;
  if (IsQuote(first)) {
    const char* scan = FPtr + 1;
    int32_t lines = 0;
    const char* lineStart = nullptr;
    for (;;) {
      const char c = *scan;
      // With the quote as the text's last character, scan[1] reads the terminating zero and the
      // value closes here. If the next piece begins with the second quote of a pair, the import
      // still reads it rightly: it meets the end token next and takes the whole line again.
      if (c == first) {
        // A doubled quote is one quote of the value.
        if (scan[1] != first) break;
        scan += 2;
        continue;
      }
      if (c == 0) {
        // Moved up before any error, so that the message can quote the text from the opening quote
        // to this place.
        FPtr = scan;
        if (scan == FTextEnd && FMoreText) {
          // Cut by the buffer's end: the caller reads on and starts the line again.
          FAtTextEnd = true;
          FToken = 0;
          return FToken;
        }
        ExpectedTokenError(first);
      }
      if (c == CR || c == LF) {
        if (first == '\'') {
          FPtr = scan;
          ExpectedTokenError(first);
        }
        // Only a CR LF pair counts as a line; a lone CR or LF stays in the value uncounted.
        if (c == CR && scan[1] == LF) {
          ++lines;
          lineStart = scan + 2;
        }
      }
      ++scan;
    }
    // Marks the closing quote, where TokenValue stops; the scan itself goes on behind it.
    FStringPtr = scan;
    FPtr = scan + 1;
    FPendingLines = lines;
    FPendingLinePtr = lineStart;
    FToken = first == '\'' ? IMPORT_TOKEN_SINGLE_QUOTED : IMPORT_TOKEN_DOUBLE_QUOTED;
    return FToken;
  }
  // The scan never steps over a zero, so asking again answers the end token again.
  if (first == 0 || first == CR || first == LF || first == FFieldDelimiter) {
    FAtTextEnd = first == 0 && FPtr == FTextEnd;
    // A zero inside the text stays the end token: it is no character of a value.
    if (first != 0) ++FPtr;
    FToken = first;
    return FToken;
  }
  while (*FPtr != 0 && *FPtr != CR && *FPtr != LF && *FPtr != FFieldDelimiter) ++FPtr;
  // Only leading spaces were skipped: "ab ," gives a value with its trailing space.
  FToken = IMPORT_TOKEN_VALUE;
  return FToken;
}

std::string TImportParser::TokenLiteralString() const {
  if (FTokenPtr == nullptr || FPtr == nullptr || FPtr < FTokenPtr) return {};
  return std::string(FTokenPtr, FPtr);
}

size_t TImportParser::TokenValue(char* Target, size_t MaxLength) const {
  const char* begin = FTokenPtr;
  const char* end = FPtr;
  if (FToken == IMPORT_TOKEN_SINGLE_QUOTED || FToken == IMPORT_TOKEN_DOUBLE_QUOTED) {
    ++begin;
    end = FStringPtr;
  } else if (FToken != IMPORT_TOKEN_VALUE) {
    if (FToken == 0 || MaxLength == 0) return 0;
    Target[0] = FToken;
    return 1;
  }
  // For 'it''s' the loop runs between the outer quotes and writes the four characters it's. A
  // doubled double quote inside single quotes stays doubled.
  size_t length = 0;
  for (const char* p = begin; p < end && length < MaxLength; ++p) {
    // Inside quotes only the quote of the value comes doubled; unquoted values collapse both.
    if (IsQuote(*p) && p + 1 < end && p[1] == *p &&
        (FToken == IMPORT_TOKEN_VALUE || *p == *FTokenPtr)) {
      ++p;
    }
    Target[length++] = *p;
  }
  return length;
}

std::string TImportParser::TokenAsString() const {
  // The token's span is room enough, since quotes only drop out; the end token has an empty span
  // and gets one byte that is cut off again.
  std::string value(FPtr > FTokenPtr ? size_t(FPtr - FTokenPtr) : size_t{1}, '\0');
  value.resize(TokenValue(value.data(), value.size()));
  return value;
}

bool TImportParser::CheckTokenSymbol(std::string_view Value) const {
  return FToken == IMPORT_TOKEN_VALUE && zplat::SameText(TokenAsString(), Value);
}

bool TImportParser::CheckTokenString(std::string_view Value) const {
  return (FToken == IMPORT_TOKEN_SINGLE_QUOTED || FToken == IMPORT_TOKEN_DOUBLE_QUOTED) &&
         zplat::SameText(TokenAsString(), Value);
}

TImportParser::TTokenState TImportParser::SaveState() const {
  return {FPtr, FTokenPtr, FStringPtr, FLinePtr, FCurLine, FToken};
}

void TImportParser::RestoreState(const TTokenState& State) {
  FPtr = State.Ptr;
  FTokenPtr = State.TokenPtr;
  FStringPtr = State.StringPtr;
  FLinePtr = State.LinePtr;
  FCurLine = State.CurLine;
  FToken = State.Token;
  // Pending line ends belong to the token scanned last, not to the restored one. A state saved on
  // a later token already has them in its line number.
  FPendingLines = 0;
}

void TImportParser::RaiseParseError(const std::string& Message) const {
  // Line and column come from the current token, so a caller restores a noted token first to have
  // the error name its place.
  RaiseEngineError(FErrorCode, {.DatabaseName = FErrorDBName,
                                .TableName = FErrorTableName,
                                .Message = Message,
                                .Line = FCurLine,
                                .Column = CurColumn()});
}

void TImportParser::ExpectedTokenError(char ExpectedToken) const {
  const char first = FTokenPtr != nullptr ? *FTokenPtr : '\0';
  const std::string expected(1, ExpectedToken);
  // At the end or a line break there is no readable text to quote, so the message says what is
  // missing.
  if (first == 0 || first == CR || first == LF) {
    RaiseParseError("Missing " + expected + " in " + FErrorContext);
  }
  RaiseParseError("Expected " + expected + " but instead found " + TokenLiteralString() + " in " +
                  FErrorContext);
}

void TImportParser::ExpectedExpressionError(const std::string& ExpectedExpression) const {
  if (FToken == 0) RaiseParseError("Missing " + ExpectedExpression + " in " + FErrorContext);
  RaiseParseError("Expected " + ExpectedExpression + " but instead found " + TokenLiteralString() +
                  " in " + FErrorContext);
}

void TImportParser::InvalidExpressionError() const {
  RaiseParseError("Invalid expression " + TokenLiteralString() + " found " + " in " +
                  FErrorContext);
}

void TImportParser::InvalidError(const std::string& InvalidMessage) const {
  RaiseParseError(InvalidMessage + " in " + FErrorContext);
}

}  // namespace zeltim
