// The text functions: case mapping under the call's locale, SUBSTRING, REPLACE, POSITION,
// OCCURS, the TRIM family, LENGTH, LEFT, RIGHT, REPEAT and CONCAT. Every text result is
// written into the node's own value buffer, sized to the result in 64 bits first, so a row
// allocates nothing unless its result outgrows the buffer, and nothing at all beyond the
// largest text a row may compute.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/expr/eval/argument_values.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/text/sql_text_functions.h"

namespace zeltim {
namespace {

std::string_view View(const TOperandText& Text) { return {Text.Text(), Text.Length()}; }

// Sizes the node for a text of Length characters and its terminator and answers where the
// characters go. A text past the limit raises the out-of-memory error before any allocation.
char* StartText(TExpToken& Token, int64_t Length) {
  if (Length + 1 > MAX_COMPUTED_TEXT_SIZE) RaiseEngineError(ZELTIM_OSENOMEM);
  Token.SetDataSize(int32_t(Length + 1));
  Token.SetIsNull(false);
  return reinterpret_cast<char*>(Token.Value());
}

// Ends the text written at StartText; for the functions whose empty result is NULL, an empty
// text sets the NULL flag (its one value byte is the zero terminator).
void EndText(TExpToken& Token, size_t Length, bool EmptyIsNull) {
  Token.Value()[Length] = 0;
  if (Length == 0 && EmptyIsNull) Token.SetIsNull(true);
}

void WriteText(TExpToken& Token, std::string_view Text, bool EmptyIsNull) {
  char* target = StartText(Token, int64_t(Text.size()));
  if (!Text.empty()) std::memcpy(target, Text.data(), Text.size());
  EndText(Token, Text.size(), EmptyIsNull);
}

}  // namespace

void EvaluateCaseFunction(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken& source = EvaluateArgument(Token, 0, Context);
  // The NULL flag is the argument's: UPPER(NULL) is NULL, UPPER('') the empty text.
  if (source.IsNull()) {
    StartText(Token, 0);
    WriteNullResult(Token);
    return;
  }
  const TOperandText text(source);
  WriteText(Token, View(text), false);
  char* target = reinterpret_cast<char*>(Token.Value());
  if (Token.TokenOperator() == eoUPPER) {
    UpperLocaleText(Context.LocaleID, target);
  } else {
    LowerLocaleText(Context.LocaleID, target);
  }
}

void EvaluateSubstring(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken& source = EvaluateArgument(Token, 0, Context);
  const int64_t start = std::max<int64_t>(CountValue(EvaluateArgument(Token, 1, Context)), 1);
  const TOperandText text(source);
  int64_t length = int64_t(text.Length()) - start + 1;
  if (Token.GetArgumentExpToken(2) != nullptr) {
    length = std::min<int64_t>(length, CountValue(EvaluateArgument(Token, 2, Context)));
  }
  length = std::max<int64_t>(length, 0);
  WriteText(Token, View(text).substr(length > 0 ? size_t(start - 1) : 0, size_t(length)), true);
}

void EvaluateReplace(TExpToken& Token, const TEvaluationContext& Context) {
  // REPLACE(find WITH replacement IN text): the text first, as the arguments are written
  // last to first.
  const TOperandText text(EvaluateArgument(Token, 2, Context));
  const TOperandText replacement(EvaluateArgument(Token, 1, Context));
  const TOperandText find(EvaluateArgument(Token, 0, Context));
  const std::string_view source = View(text), with = View(replacement), what = View(find);
  const int64_t length = ReplacedTextLength(what, with, source);
  char* target = StartText(Token, length);
  char* out = target;
  size_t from = 0;
  if (!what.empty() && what != with) {
    for (size_t at = FindText(what, source); at != std::string_view::npos;
         at = FindText(what, source, from)) {
      out = std::copy(source.begin() + ptrdiff_t(from), source.begin() + ptrdiff_t(at), out);
      out = std::copy(with.begin(), with.end(), out);
      from = at + what.size();
    }
  }
  out = std::copy(source.begin() + ptrdiff_t(from), source.end(), out);
  EndText(Token, size_t(out - target), true);
}

void EvaluateTextPosition(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken& sub = EvaluateArgument(Token, 0, Context);
  const TExpToken& source = EvaluateArgument(Token, 1, Context);
  int32_t result = 0;
  if (!source.IsNull()) {
    const TOperandText what(sub), text(source);
    result = Token.TokenOperator() == eoPOS ? PCharPosition(View(what), View(text))
                                            : CountOccurrences(View(what), View(text));
  }
  WriteIntegerResult(Token, result);
}

void EvaluateTrim(TExpToken& Token, const TEvaluationContext& Context) {
  // The character to trim is a constant (LTRIM, RTRIM and ALLTRIM carry a blank): only the
  // text is evaluated. An empty slot trims blanks.
  const TExpToken* character = Token.GetArgumentExpToken(0);
  const char trim = character != nullptr ? char(ValueBytes(*character)[0]) : ' ';
  const TOperandText text(EvaluateArgument(Token, 1, Context));
  std::string_view result = View(text);
  if (trim != 0) {
    if (Token.TokenOperator() != eoTRIMTRAILING) {
      result.remove_prefix(std::min(result.find_first_not_of(trim), result.size()));
    }
    if (Token.TokenOperator() != eoTRIMLEADING) {
      const size_t last = result.find_last_not_of(trim);
      result = result.substr(0, last == std::string_view::npos ? 0 : last + 1);
    }
  }
  WriteText(Token, result, true);
}

void EvaluateLength(TExpToken& Token, const TEvaluationContext& Context) {
  // A NULL reads as the empty text: LENGTH(NULL) is 0, never NULL.
  const TOperandText text(EvaluateArgument(Token, 0, Context));
  WriteIntegerResult(Token, int64_t(text.Length()));
}

void EvaluateLeftRight(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken& source = EvaluateArgument(Token, 0, Context);
  const int64_t count = std::max<int64_t>(CountValue(EvaluateArgument(Token, 1, Context)), 0);
  const TOperandText text(source);
  // At most the whole text from either end: RIGHT('abc', 5) is 'abc' as LEFT('abc', 5) is,
  // and the result is sized by what is copied, never by the count asked for.
  const size_t length = size_t(std::min<int64_t>(count, int64_t(text.Length())));
  const std::string_view whole = View(text);
  WriteText(Token,
            Token.TokenOperator() == eoLEFT ? whole.substr(0, length)
                                            : whole.substr(whole.size() - length),
            true);
}

void EvaluateRepeat(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken& source = EvaluateArgument(Token, 0, Context);
  const int64_t count = std::max<int64_t>(CountValue(EvaluateArgument(Token, 1, Context)), 0);
  const TOperandText text(source);
  // Sized by the text itself, not by the argument's declared size, so a wide field holding
  // a short text does not pass the limit; both factors are below 2^31, so the product
  // cannot wrap in 64 bits.
  const int64_t length = count * int64_t(text.Length());
  char* target = StartText(Token, length);
  // One copy, then the part written so far doubled, so a long result takes few copies.
  if (length > 0) std::memcpy(target, text.Text(), text.Length());
  for (int64_t done = int64_t(text.Length()); done < length && done > 0; done *= 2) {
    std::memcpy(target + done, target, size_t(std::min(done, length - done)));
  }
  EndText(Token, size_t(length), true);
}

void EvaluateConcat(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken& left = EvaluateArgument(Token, 0, Context);
  const TExpToken& right = EvaluateArgument(Token, 1, Context);
  // Sized as the + of two texts is, from the operands' sizes of this row, in 64 bits.
  const int64_t size = int64_t(left.DataSize()) + int64_t(right.DataSize()) - 1;
  if (size > MAX_COMPUTED_TEXT_SIZE) RaiseEngineError(ZELTIM_OSENOMEM);
  Token.SetDataSize(int32_t(std::max<int64_t>(size, 1)));
  Token.SetDataDecimals(0);
  EvaluateBinaryOperator(eoADD, left, right, Token, Context.LocaleID);
}

}  // namespace zeltim
