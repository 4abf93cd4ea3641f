// The three parse errors: their messages, the token they name and its position.
#include "engine/expr/parser/expression_parser.h"
#include "engine/storage/engine/data_engine.h"

namespace zeltim {

// Words a parse error from the current or the saved token and raises it under the parser's error
// code, database and table names. The message and the position have to come from the same token,
// so the Saved flag selects both. None of these routines returns to its caller.
void TExpressionParser::RaiseParseError(const std::string& Message, int32_t Line, int32_t Column) {
  RaiseEngineError(ErrorCode(), {.DatabaseName = ErrorDBName(),
                                 .TableName = ErrorTableName(),
                                 .Message = Message,
                                 .Line = Line,
                                 .Column = Column});
}

void TExpressionParser::ExpectedTokenError(char ExpectedToken) {
  // Judged by the byte at the token's start, not by FToken. Without a loaded text there is no
  // token, which reads as the end and gives the "Missing" wording.
  const char first = FTokenPtr != nullptr ? *FTokenPtr : '\0';
  const std::string expected(1, ExpectedToken);
  const std::string message = first == '\0' || first == '\r' || first == '\n'
                                  ? "Missing " + expected + " in " + ErrorContext()
                                  : "Expected " + expected + " but instead found " +
                                        TokenLiteralString() + " in " + ErrorContext();
  RaiseParseError(message, FCurLine, CurColumn());
}

void TExpressionParser::ExpectedExpressionError(const std::string& ExpectedExpression, bool Saved) {
  // Whether something was found depends on the current token, saved or not.
  const std::string message = FToken == TOKEN_END
                                  ? "Missing " + ExpectedExpression + " in " + ErrorContext()
                                  : "Expected " + ExpectedExpression + " but instead found " +
                                        (Saved ? SaveTokenLiteralString() : TokenLiteralString()) +
                                        " in " + ErrorContext();
  // The raise does not return, so the line below is reached only when Saved is false.
  if (Saved) RaiseParseError(message, FCurSaveTokenLine, CurSaveTokenColumn());
  RaiseParseError(message, FCurLine, CurColumn());
}

void TExpressionParser::InvalidExpressionError(bool Saved) {
  // The saved text runs on through the current token: with a saved and b current in a + b, the
  // message quotes a + b and the position is that of a.
  const std::string found = Saved ? SaveTokenLiteralString() : TokenLiteralString();
  const std::string message = "Invalid expression " + found + " found " + " in " + ErrorContext();
  if (Saved) RaiseParseError(message, FCurSaveTokenLine, CurSaveTokenColumn());
  RaiseParseError(message, FCurLine, CurColumn());
}

}  // namespace zeltim
