// LIKE, IN, BETWEEN and sub-select IN with their NOT forms. Each is a Boolean that is never
// NULL; a NOT form inverts the outcome of its positive form.
#include <string>
#include <string_view>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/eval/operators.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/text/like_match.h"
#include "platform/win/locale_case.h"

namespace zeltim {
namespace {

// The pattern upper-cased for a match against upper-cased text, escapes kept in their role:
// an escape is copied as it is and the character it makes literal is upper-cased, while a
// character that upper-cases into the escape is written escaped, so a letter chosen as the
// escape neither loses nor gains its meaning.
std::string UpperLikePattern(int32_t LocaleID, std::string_view Pattern, char Escape) {
  const zplat::TCaseTables* tables = zplat::LocaleCaseTables(LocaleID);
  auto upper = [tables](char c) {
    return tables == nullptr ? c : static_cast<char>(tables->Upper[static_cast<uint8_t>(c)]);
  };
  std::string result;
  result.reserve(Pattern.size() + 1);
  for (size_t i = 0; i < Pattern.size(); ++i) {
    const char c = Pattern[i];
    if (Escape != '\0' && c == Escape) {
      result += c;
      if (i + 1 < Pattern.size()) result += upper(Pattern[++i]);
      continue;
    }
    const char mapped = upper(c);
    if (Escape != '\0' && mapped == Escape) result += Escape;
    result += mapped;
  }
  return result;
}

bool MatchLike(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken* value = Token.GetArgumentExpToken(0);
  TExpToken* pattern = Token.GetArgumentExpToken(1);
  EvaluateNode(value, Context);
  EvaluateNode(pattern, Context);
  if (value == nullptr || pattern == nullptr || value->IsNull() || pattern->IsNull()) return false;
  // The escape is a constant: its first byte, or none.
  const TExpToken* escapeToken = Token.GetArgumentExpToken(2);
  char escape = 0;
  if (escapeToken != nullptr && !escapeToken->IsNull() && escapeToken->DataSize() > 0) {
    escape = static_cast<char>(ValueBytes(*escapeToken)[0]);
  }
  const TOperandText text(*value), mask(*pattern);
  if (!Token.CaseInsensitive()) {
    return MatchLikePattern(Context.LocaleID, text.Text(), mask.Text(), escape);
  }
  // Folding marks a LIKE that ignores case; both texts are then upper-cased under the locale.
  std::string upperText(text.Text(), text.Length());
  zplat::UpperLocaleText(Context.LocaleID, upperText.data());
  const std::string upperMask =
      UpperLikePattern(Context.LocaleID, std::string_view(mask.Text(), mask.Length()), escape);
  return MatchLikePattern(Context.LocaleID, upperText.c_str(), upperMask.c_str(), escape);
}

// Equality by the = rules, so NULL IN (NULL) holds; later members are not evaluated once
// one matched.
bool MatchInList(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken* value = Token.GetArgumentExpToken(0);
  EvaluateNode(value, Context);
  if (value == nullptr) return false;
  for (int32_t i = 1; i < Token.ArgumentCount(); ++i) {
    TExpToken* member = Token.GetArgumentExpToken(i);
    if (member == nullptr) continue;
    EvaluateNode(member, Context);
    EvaluateBinaryOperator(eoEQ, *value, *member, Token, Context.LocaleID);
    if (ConditionHolds(Token)) return true;
  }
  return false;
}

bool MatchBetween(TExpToken& Token, const TEvaluationContext& Context) {
  TExpToken* value = Token.GetArgumentExpToken(0);
  TExpToken* low = Token.GetArgumentExpToken(1);
  TExpToken* high = Token.GetArgumentExpToken(2);
  EvaluateNode(value, Context);
  EvaluateNode(low, Context);
  EvaluateNode(high, Context);
  if (value == nullptr || low == nullptr || high == nullptr) return false;
  EvaluateBinaryOperator(eoGE, *value, *low, Token, Context.LocaleID);
  if (!ConditionHolds(Token)) return false;
  EvaluateBinaryOperator(eoLE, *value, *high, Token, Context.LocaleID);
  return ConditionHolds(Token);
}

// The sub-query filters its own result by the tested value (argument 0), evaluated here for
// the record at hand, which only this context reaches; the evaluator then asks whether any
// row remains.
bool MatchSubSelect(TExpToken& Token, const TEvaluationContext& Context) {
  EvaluateNode(Token.GetArgumentExpToken(0), Context);
  const TExpToken* subSelect = Token.GetArgumentExpToken(1);
  const auto count = EvaluationHooks().SubSelectRecordCount;
  if (subSelect == nullptr || subSelect->SourceObject() == nullptr || count == nullptr) {
    RaiseEngineError(ZELTIM_SQLPARSE, {.Message = "Internal error: Sub-select \"" +
                                                  Token.TokenLiteral() + "\" specified illegally"});
  }
  return count(subSelect->SourceObject(), Token) > 0;
}

}  // namespace

void EvaluateExtendedPredicate(TExpToken& Token, const TEvaluationContext& Context) {
  bool outcome = false;
  bool inverted = false;
  switch (Token.TokenOperator()) {
    case eoNOTLIKE:
      inverted = true;
      [[fallthrough]];
    case eoLIKE:
      outcome = MatchLike(Token, Context);
      break;
    case eoNOTIN:
      inverted = true;
      [[fallthrough]];
    case eoIN:
      outcome = MatchInList(Token, Context);
      break;
    case eoNOTBETWEEN:
      inverted = true;
      [[fallthrough]];
    case eoBETWEEN:
      outcome = MatchBetween(Token, Context);
      break;
    case eoNOTSUBIN:
      inverted = true;
      [[fallthrough]];
    case eoSUBIN:
      outcome = MatchSubSelect(Token, Context);
      break;
    default:
      return;
  }
  WriteBooleanResult(Token, outcome != inverted);
}

}  // namespace zeltim
