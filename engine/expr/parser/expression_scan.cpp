// Loading the text and reading it token by token, with lines and columns.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "engine/expr/parser/expression_parser.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/text/char_classes.h"

namespace zeltim {

namespace {

// FSize counts the terminating zero in a signed 32-bit number.
constexpr size_t MAX_TEXT_LENGTH = std::numeric_limits<int32_t>::max() - 1;

bool IsBlank(char C) {
  const auto code = static_cast<unsigned char>(C);
  return code >= 1 && code <= 32;
}

bool IsExponent(char C) { return C == 'E' || C == 'e'; }

}  // namespace

void TExpressionParser::SetExpression(std::string_view ExpressionBuffer, int32_t LineOffset,
                                      int32_t ColumnOffset) {
  // Only the text before the first NUL counts; the search stops where the text would be too
  // long anyway.
  const size_t searched = std::min(ExpressionBuffer.size(), MAX_TEXT_LENGTH + 1);
  const void* nul = searched == 0 ? nullptr : std::memchr(ExpressionBuffer.data(), 0, searched);
  const size_t length =
      nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - ExpressionBuffer.data())
                     : searched;
  const TErrorContext noMemory{.DatabaseName = ErrorDBName(), .TableName = ErrorTableName()};
  if (length > MAX_TEXT_LENGTH) RaiseEngineError(ZELTIM_OSENOMEM, noMemory);
  std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
  if (copy == nullptr) RaiseEngineError(ZELTIM_OSENOMEM, noMemory);
  if (length > 0) std::memcpy(copy.get(), ExpressionBuffer.data(), length);
  copy[length] = '\0';

  ClearExpression();
  FExpression = std::move(copy);
  FSize = static_cast<int32_t>(length + 1);
  FPtr = FTokenPtr = FStringPtr = FLinePtr = FExpression.get();
  FToken = TOKEN_END;
  FCurLine = FCurSaveTokenLine = LineOffset;
  FColumnOffset = FSaveColumnOffset = ColumnOffset;
  FNodeCount = 0;
}

void TExpressionParser::ClearExpression() {
  if (FExpression == nullptr) return;
  FExpression.reset();
  FPtr = FTokenPtr = FStringPtr = FLinePtr = nullptr;
  // The saved token points into the text as well.
  FSaveTokenPtr = FSaveLinePtr = nullptr;
  FStatementPtr = FExpressionPtr = FLastPtr = nullptr;
  FToken = TOKEN_END;
  FSize = 0;
  FCurLine = 0;
}

std::string_view TExpressionParser::Expression() const {
  if (FExpression == nullptr) return {};
  return std::string_view(FExpression.get(), static_cast<size_t>(FSize - 1));
}

int32_t TExpressionParser::ColumnOf(const char* Ptr, const char* LinePtr, int32_t ColumnOffset) {
  // In 64 bits and held to the 32-bit range, whatever offset the caller gave.
  const int64_t column = static_cast<int64_t>(Ptr - LinePtr) + ColumnOffset;
  if (column > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (column < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(column);
}

int32_t TExpressionParser::CurColumn() const {
  if (FTokenPtr == nullptr) return 0;
  return ColumnOf(FTokenPtr, FLinePtr, FColumnOffset);
}

int32_t TExpressionParser::CurSaveTokenColumn() const {
  if (FSaveTokenPtr == nullptr) return 0;
  return ColumnOf(FSaveTokenPtr, FSaveLinePtr, FSaveColumnOffset);
}

void TExpressionParser::SkipLineBreak() {
  const char c = *FPtr;
  ++FPtr;
  if (c == '\r' && *FPtr == '\n') ++FPtr;
  if (c != '\r' && c != '\n') return;
  if (FCurLine < std::numeric_limits<int32_t>::max()) ++FCurLine;
  FColumnOffset = 1;
  FLinePtr = FPtr;
}

bool TExpressionParser::SkipBlanks() {
  const char* start = FPtr;
  while (IsBlank(*FPtr)) SkipLineBreak();
  return FPtr != start;
}

bool TExpressionParser::SkipComments(bool& Unclosed) {
  bool skipped = SkipBlanks();
  if (FPtr[0] == '-' && FPtr[1] == '-') {
    // Up to, not over, the line break: the blanks count it.
    while (*FPtr != '\0' && *FPtr != '\r' && *FPtr != '\n') ++FPtr;
    return true;
  }
  if (FPtr[0] == '/' && FPtr[1] == '*') {
    FPtr += 2;
    while (!(FPtr[0] == '*' && FPtr[1] == '/')) {
      if (*FPtr == '\0') {
        Unclosed = true;
        return false;
      }
      SkipLineBreak();
    }
    FPtr += 2;
    return true;
  }
  return skipped;
}

void TExpressionParser::ScanQuoted(char Kind, char Close, bool Doubles) {
  const char* p = FTokenPtr + 1;
  for (;;) {
    const char c = *p;
    if (c == '\0' || c == '\r' || c == '\n') {
      // The token becomes the open one, ending before its last byte; the error names it at
      // its opening delimiter.
      FPtr = FStringPtr = p - 1;
      FToken = Kind;
      ExpectedTokenError(Close);
    }
    ++p;
    if (c == Close) {
      if (!Doubles || *p != Close) break;
      ++p;
    }
  }
  FPtr = FStringPtr = p;
  FToken = Kind;
}

void TExpressionParser::ScanNumber() {
  FToken = TOKEN_INTEGER;
  if (*FPtr == '.') {
    // A point before a digit: the digits and exponent after it, up to a second point.
    FToken = TOKEN_REAL;
    ++FPtr;
    for (;;) {
      const char c = *FPtr;
      if (!(IsDigitChar(c) || IsExponent(c) || ((c == '+' || c == '-') && IsExponent(FPtr[-1]))))
        break;
      ++FPtr;
    }
    return;
  }
  while (IsDigitChar(*FPtr)) ++FPtr;
  // Anything number-like that follows makes it real; the grammar rejects malformed ones.
  for (;;) {
    const char c = *FPtr;
    if (!(IsDigitChar(c) || c == '.' || IsExponent(c) ||
          ((c == '+' || c == '-') && IsExponent(FPtr[-1]))))
      break;
    ++FPtr;
    FToken = TOKEN_REAL;
  }
}

char TExpressionParser::NextToken() {
  if (FExpression == nullptr) return TOKEN_END;
  // An unclosed comment leaves the current token as it was, with its own end, line and
  // column, so the error names it at its own place.
  const char* const ptr = FPtr;
  const char* const lastPtr = FLastPtr;
  const char* const linePtr = FLinePtr;
  const int32_t curLine = FCurLine;
  const int32_t columnOffset = FColumnOffset;

  FLastPtr = FPtr;
  bool unclosed = false;
  while (SkipComments(unclosed)) {
  }
  if (unclosed) {
    FPtr = ptr;
    FLastPtr = lastPtr;
    FLinePtr = linePtr;
    FCurLine = curLine;
    FColumnOffset = columnOffset;
    ExpectedTokenError('/');
  }

  FTokenPtr = FPtr;
  const char c = *FPtr;
  if (IsIdentStartChar(c)) {
    ++FPtr;
    while (IsIdentChar(*FPtr) || IsIdentExtraChar(*FPtr)) ++FPtr;
    FToken = TOKEN_IDENTIFIER;
  } else if (c == '#') {
    ++FPtr;
    while (IsDigitChar(*FPtr)) ++FPtr;
    FToken = TOKEN_CHAR_CODE;
  } else if (c == '\'') {
    ScanQuoted(TOKEN_STRING, '\'', true);
  } else if (c == '"') {
    ScanQuoted(TOKEN_QUOTED_NAME, '"', true);
  } else if (c == '[') {
    ScanQuoted(TOKEN_BRACKETED_NAME, ']', false);
  } else if (IsDigitChar(c) || (c == '.' && IsDigitChar(FPtr[1]))) {
    ScanNumber();
  } else if (c == '\0') {
    FToken = TOKEN_END;  // the scan stays on the terminator
  } else {
    ++FPtr;
    FToken = c;
  }
  return FToken;
}

}  // namespace zeltim
