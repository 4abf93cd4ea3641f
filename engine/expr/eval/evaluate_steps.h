// The steps behind EvaluateExpression, one per family of node kinds: the extended
// predicates, the conditional forms and aggregates, and the scalar functions.
#pragma once

#include <cstdint>

#include "engine/expr/tree/exp_callbacks.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// What every recursive call passes on unchanged.
struct TEvaluationContext {
  const void* RecordData;
  void* ClientData;
  pEvaluateFieldCallback FieldCallback;
  int32_t LocaleID;
};

// Evaluates a node that may be absent (an empty argument slot): nothing happens then.
void EvaluateNode(TExpToken* Token, const TEvaluationContext& Context);

// LIKE, IN, BETWEEN, sub-select IN and their NOT forms: always a Boolean, never NULL.
void EvaluateExtendedPredicate(TExpToken& Token, const TEvaluationContext& Context);

// Aggregates' per-row value, CAST, IF, IFNULL, COALESCE, NULLIF and CASE. False when the
// operator is none of these.
bool EvaluateConditionalForm(TExpToken& Token, const TEvaluationContext& Context);

// The built-in scalar functions (string, numeric, date and time, full-text, identity and
// clock). Operators without a routine leave the node as it is.
void EvaluateScalarFunction(TExpToken& Token, const TEvaluationContext& Context);

// The text functions (text_functions.cpp). Text results go into the node's own buffer, sized
// to the result; SUBSTRING, REPLACE, TRIM, LEFT, RIGHT and REPEAT give NULL for an empty text.
void EvaluateCaseFunction(TExpToken& Token, const TEvaluationContext& Context);  // UPPER, LOWER
void EvaluateSubstring(TExpToken& Token, const TEvaluationContext& Context);
void EvaluateReplace(TExpToken& Token, const TEvaluationContext& Context);
void EvaluateTextPosition(TExpToken& Token, const TEvaluationContext& Context);  // POS, OCCURS
void EvaluateTrim(TExpToken& Token, const TEvaluationContext& Context);
void EvaluateLength(TExpToken& Token, const TEvaluationContext& Context);
void EvaluateLeftRight(TExpToken& Token, const TEvaluationContext& Context);
void EvaluateRepeat(TExpToken& Token, const TEvaluationContext& Context);
void EvaluateConcat(TExpToken& Token, const TEvaluationContext& Context);
// The functions that ask the data source (text_search_functions.cpp): TEXTSEARCH and
// TEXTOCCURS, LASTAUTOINC and IDENT_CURRENT.
void EvaluateFullTextFunction(TExpToken& Token, const TEvaluationContext& Context);
void EvaluateLastAutoInc(TExpToken& Token, const TEvaluationContext& Context);

// The numeric, mathematical, date-part, millisecond and clock functions. A NULL argument of a
// numeric function makes the node NULL with zeroed value bytes.
// ABS, ROUND, TRUNCATE, MOD, SIGN, CEILING and FLOOR.
void EvaluateNumberFunction(TExpToken& Token, const TEvaluationContext& Context);
// ACOS to TAN, ATAN2, POWER, PI and RAND.
void EvaluateMathFunction(TExpToken& Token, const TEvaluationContext& Context);
// EXTRACT: evaluates the argument, then EvaluateDatePart writes the part the EXTRACT node's
// operator names as an Integer (NULL for a NULL argument). A date outside 0001-01-01 to
// 9999-12-31 or a time outside one day raises "'%d.%d' is not a valid timestamp".
void EvaluateExtract(TExpToken& Token, const TEvaluationContext& Context);
void EvaluateDatePart(const TExpToken& Argument, TExpToken& Extract);
// YEARSFROMMSECS to MSECSFROMMSECS.
void EvaluateMSecsFunction(TExpToken& Token, const TEvaluationContext& Context);
// CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP and CURRENT_GUID.
void EvaluateClockFunction(TExpToken& Token);

// Whether a condition holds: any non-zero value in the node's own width, whatever its NULL
// flag says.
bool ConditionHolds(const TExpToken& Condition);

}  // namespace zeltim
