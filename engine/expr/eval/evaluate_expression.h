// The evaluator: computes a typed expression tree for one record, leaving every node's
// result in its own value buffer and NULL flag, where its parent reads it in place. Also
// the conversion of a value into another node's type, and custom function calls.
#pragma once

#include <cstdint>

#include "engine/expr/tree/exp_callbacks.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// Evaluates the tree for the record: the result is in Token's value and IsNull. The field
// callback loads field nodes; without one a field node raises the internal column error.
// Errors of operators, callbacks and sub-queries pass on; nodes evaluated before keep their
// values.
void EvaluateExpression(TExpToken& Token, const void* RecordData, void* ClientData,
                        pEvaluateFieldCallback FieldCallback, int32_t LocaleID);

// Converts Source's value into Dest's type, size and decimals (CAST, and the result of IF,
// IFNULL, COALESCE and CASE). A NULL source, or a value that does not convert, makes Dest
// NULL with zeroed value bytes. Bytes and VarBytes destinations keep their declared size.
void EvaluateCast(TExpToken& Dest, const TExpToken& Source);

// Evaluates the arguments of a custom function node and calls the engine's custom function
// callback with them as a parameter record. A function no longer registered, one whose
// parameter count differs from the node's arguments, no result and a raising callback all
// give NULL with zeroed value bytes.
void EvaluateCustomFunction(TExpToken& Token, const void* RecordData, void* ClientData,
                            pEvaluateFieldCallback FieldCallback, int32_t LocaleID);

// What the evaluator needs of the layers above it, installed once by the SQL engine.
struct TEvaluationHooks {
  // Restricts the sub-query (the SourceObject of a sub-select IN's argument 1) to the rows
  // whose selected value equals the IN node's tested value for the current record, and
  // answers how many rows its result table then holds.
  int32_t (*SubSelectRecordCount)(void* SubQuery, TExpToken& InNode) = nullptr;
};
void SetEvaluationHooks(const TEvaluationHooks& Hooks);
const TEvaluationHooks& EvaluationHooks();

}  // namespace zeltim
