// The evaluation steps that apply one operator to operand values already evaluated: NOT,
// minus and plus; comparisons, AND, OR and arithmetic on every pair of types the type checker
// admits; and the partial text comparison of the nodes folding makes. Each step reads its
// operands in place and writes its result into the result node's value buffer.
#pragma once

#include <cstdint>

#include "engine/expr/eval/exact_numbers.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// The rules the steps share:
// - The result node is typed beforehand by the type checker; it is another node than the
//   operands. Every call writes it: a value, or NULL with its DataSize bytes zeroed.
// - Booleans are computed as -1 and 0 and stored through NormalizeBoolean when the result's
//   type is Boolean, so a stored true is 1; any non-zero value reads as true.
// - Integer, Date and Time results that leave their type, BCD counts past 64 bits and
//   doubles that overflow or are not numbers raise zplat::EArithmeticError. A zero divisor
//   gives NULL. A malformed BCD image raises the conversion error.

// eoNOT (true when the operand is zero in its own width; NULL flags are not looked at),
// eoMINUS and eoPLUS (a NULL operand gives NULL).
void EvaluateUnaryOperator(TExpOperator Operator, const TExpToken& Operand, TExpToken& Result);

// Comparisons, AND, OR, +, -, *, / and MOD. Texts compare by LocaleID (0: byte order).
// Operators of no binary step leave the result untouched.
void EvaluateBinaryOperator(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                            TExpToken& Result, int32_t LocaleID);

// How = orders two non-NULL values: two texts by LocaleID over their whole length, with case;
// other pairs by their types, orUnordered for a pair = never finds equal. A sorted search of
// values may rely on it wherever it orders the pair at all.
TOrdering CompareValues(const TExpToken& Left, const TExpToken& Right, int32_t LocaleID);

// eoEQ and eoNE of two texts over their first PartialLength characters (0: whole texts),
// optionally ignoring case; any other pair as EvaluateBinaryOperator compares it.
void EvaluatePartialCompare(TExpOperator Operator, int32_t PartialLength, bool CaseInsensitive,
                            const TExpToken& Left, const TExpToken& Right, TExpToken& Result,
                            int32_t LocaleID);

}  // namespace zeltim
