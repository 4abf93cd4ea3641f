// The procedure types through which an expression reaches its fields: the type checker
// resolves a field node, the evaluator loads a field's value from a record. The owner (a
// cursor or an SQL statement) installs them with its own client object.
#pragma once

namespace zeltim {

class TExpToken;
struct TFunctionDefinition;

// Sets the field node's field number, data type, subtype, size and decimals (and, for the SQL
// engine, its data source); false when no such field exists.
using pVerifyFieldCallback = bool (*)(void* ClientData, TExpToken* FieldToken);

// Loads the field's value from the record buffer into the field node's value buffer and NULL
// flag. The evaluator does not look at the result.
using pEvaluateFieldCallback = bool (*)(void* ClientData, const void* RecordData,
                                        TExpToken* FieldToken);

// A custom function node's definition, owned by the engine object.
using pFunctionDefinition = const TFunctionDefinition*;

}  // namespace zeltim
