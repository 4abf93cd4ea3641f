// The current token's texts and checks, the marks and the texts cut back out at them, and
// new tree nodes stamped with the saved token and counted against the node limit.
#include <memory>

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/storage/text/sql_quoting.h"
#include "engine/storage/text/text_routines.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// The loaded text from From to To; empty without a position or when From lies beyond To.
std::string TextBetween(const char* From, const char* To) {
  if (From == nullptr || To == nullptr || From > To) return {};
  return std::string(From, static_cast<size_t>(To - From));
}

}  // namespace

std::string TExpressionParser::TokenLiteralString() const { return TextBetween(FTokenPtr, FPtr); }

// The start stays at the last mark while the end moves with the parser: right after MarkSaveToken
// this is one token, and after further NextToken calls it is all the text from the marked token
// through the current one.
std::string TExpressionParser::SaveTokenLiteralString() const {
  return TextBetween(FSaveTokenPtr, FPtr);
}

std::string TExpressionParser::TokenAsString() const {
  if (FToken == TOKEN_BRACKETED_NAME || FToken == TOKEN_STRING || FToken == TOKEN_QUOTED_NAME) {
    // Between the delimiters; an unclosed token ends before its last byte and may hold
    // nothing.
    const ptrdiff_t inside = FStringPtr - FTokenPtr - 2;
    // With FStringPtr 5 bytes past FTokenPtr, as for 'abc', 3 bytes are copied from just after the
    // opening delimiter; a difference of 2 or less gives an empty text instead of wrapping to a
    // huge size_t.
    const std::string text = inside > 0 ? std::string(FTokenPtr + 1, size_t(inside)) : "";
    return UndoubleQuotes(FToken == TOKEN_STRING ? '\'' : '\0', text);
  }
  return UndoubleQuotes('\0', TokenLiteralString());
}

bool TExpressionParser::TokenIsSymbol() const {
  return FToken == TOKEN_IDENTIFIER || FToken == TOKEN_BRACKETED_NAME ||
         FToken == TOKEN_QUOTED_NAME;
}

bool TExpressionParser::TokenIsString() const { return FToken == TOKEN_STRING; }

// Only a plain identifier can match, so a name written [WHEN] or "WHEN" is not taken for the
// keyword.
bool TExpressionParser::CheckTokenSymbol(std::string_view Keyword) const {
  return FToken == TOKEN_IDENTIFIER && zplat::CompareNoCase(TokenAsString(), Keyword) == 0;
}

bool TExpressionParser::CheckTokenString(std::string_view Text) const {
  return FToken == TOKEN_STRING && zplat::CompareNoCase(TokenAsString(), Text) == 0;
}

void TExpressionParser::ErrorIfNotToken(char Token) {
  if (!CheckToken(Token)) ExpectedTokenError(Token);
}

void TExpressionParser::ErrorIfNotSymbol(const std::string& Keyword) {
  if (!CheckTokenSymbol(Keyword)) ExpectedExpressionError(Keyword, false);
}

bool TExpressionParser::SkipToken(char Token) {
  if (!CheckToken(Token)) return false;
  NextToken();
  return true;
}

void TExpressionParser::ErrorIfNotSkipToken(char Token) {
  ErrorIfNotToken(Token);
  NextToken();
}

// GetNewExpToken takes a node's text and position from this mark, not from the current token, so
// the mark must be set before the nodes of a new construct are made.
void TExpressionParser::MarkSaveToken() {
  FSaveTokenPtr = FTokenPtr;
  FCurSaveTokenLine = FCurLine;
  FSaveLinePtr = FLinePtr;
  FSaveColumnOffset = FColumnOffset;
}

std::string TExpressionParser::StatementAsString() const {
  return TextBetween(FStatementPtr, FLastPtr);
}

std::string TExpressionParser::ExpressionAsString() const {
  return RemoveLineBreaks(TextBetween(FExpressionPtr, FLastPtr));
}

size_t TExpressionParser::TokenOffset() const {
  if (FExpression == nullptr || FTokenPtr == nullptr) return 0;
  return static_cast<size_t>(FTokenPtr - FExpression.get());
}

// Counts from the start of the loaded text, as TokenOffset does; the test against FSize comes
// before the pointer is formed.
std::string TExpressionParser::TextFromOffset(size_t Offset) const {
  if (FExpression == nullptr || Offset >= static_cast<size_t>(FSize)) return {};
  return TextBetween(FExpression.get() + Offset, FLastPtr);
}

void TExpressionParser::ChargeNodes(int64_t Count) {
  // Subtracting from the limit avoids the overflow that adding a large Count could cause. With 10
  // nodes left, 10 are accepted and 11 are refused.
  if (Count > MAX_PARSE_NODES - int64_t{FNodeCount}) InvalidExpressionError(false);
  FNodeCount += static_cast<int32_t>(Count);
}

TExpToken* TExpressionParser::GetNewExpToken() {
  ChargeNodes(1);
  // Held by a unique_ptr so that an exception in the calls below frees it; release then hands
  // ownership to the caller.
  auto node = std::make_unique<TExpToken>();
  node->SetTokenLiteral(SaveTokenLiteralString());
  node->SetLine(FCurSaveTokenLine);
  node->SetColumn(CurSaveTokenColumn());
  node->SetSourceObject(ObjectContext());
  return node.release();
}

}  // namespace zeltim
