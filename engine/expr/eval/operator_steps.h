// The steps behind EvaluateBinaryOperator and EvaluatePartialCompare, one per family of
// operators, and the text and value comparisons they share.
#pragma once

#include <cstdint>

#include "engine/expr/eval/exact_numbers.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// Two texts (NULL read as empty) by CompareLocaleText; a locale the engine does not offer
// compares byte by byte rather than making every text "less".
TOrdering CompareOperandTexts(const TExpToken& Left, const TExpToken& Right, int32_t LocaleID,
                              int32_t PartialLength, bool CaseInsensitive);

// The values of two non-NULL operands by their type pair; a pair without a comparison, and a
// Boolean pair under an ordering, is orUnordered (unequal, neither less nor greater).
TOrdering CompareOperandValues(const TExpToken& Left, const TExpToken& Right, int32_t LocaleID,
                               bool Ordering);

// Whether Ordering satisfies the comparison operator (eoEQ to eoLE).
bool OrderingSatisfies(TExpOperator Operator, TOrdering Ordering);

// eoEQ to eoLE with the NULL rules; two texts compare over their first PartialLength
// characters (0: whole texts), optionally ignoring case.
void EvaluateComparison(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                        TExpToken& Result, int32_t LocaleID, int32_t PartialLength = 0,
                        bool CaseInsensitive = false);

// eoADD, eoSUB, eoMUL, eoDIV and eoMOD with the NULL rule; concatenation of texts.
void EvaluateArithmetic(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                        TExpToken& Result);

// Arithmetic on two non-NULL operands of numeric types, and on Date, Time and Timestamp
// operands. Each writes the result and answers true, or answers false without writing when
// the pair (or the result node's type) has no rule.
bool EvaluateNumberArithmetic(TExpOperator Operator, const TExpToken& Left, const TExpToken& Right,
                              TExpToken& Result);
bool EvaluateTemporalArithmetic(TExpOperator Operator, const TExpToken& Left,
                                const TExpToken& Right, TExpToken& Result);

}  // namespace zeltim
