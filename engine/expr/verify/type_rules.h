// The type rules of the checker as data: which operand types each operator accepts, what the
// left operand's type lets through on the right, and the result type and subtype of a pair.
// Internal to the verifier; the evaluator's operators rely on exactly these pairs.
#pragma once

#include <cstdint>

#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

struct TTypeClass {
  TDataTypeSet Types;
  TSubTypeSet SubTypes;
};

inline constexpr TDataTypeSet INTEGER_TYPES{dtSmallInt, dtInteger, dtWord, dtLargeInt};
inline constexpr TDataTypeSet NUMERIC_TYPES = INTEGER_TYPES + TDataTypeSet{dtFloat, dtBCD};
inline constexpr TDataTypeSet DATE_TIME_TYPES{dtDate, dtTime, dtTimestamp};
inline constexpr TDataTypeSet ALL_TYPES{dtString,    dtDate,  dtBlob,     dtBoolean, dtSmallInt,
                                        dtInteger,   dtFloat, dtBCD,      dtBytes,   dtTime,
                                        dtTimestamp, dtWord,  dtVarBytes, dtLargeInt};
inline constexpr TSubTypeSet ALL_SUBTYPES{stNone,    stCurrency,  stMemo, stGraphic,
                                          stAutoInc, stFixedChar, stGUID};
inline constexpr TSubTypeSet NUMERIC_SUBTYPES{stNone, stCurrency, stAutoInc};
inline constexpr TSubTypeSet INTEGER_SUBTYPES{stNone, stAutoInc};
inline constexpr TSubTypeSet STRING_SUBTYPES{stNone, stFixedChar, stGUID};
inline constexpr TSubTypeSet NO_SUBTYPE{stNone};

constexpr bool IsComparison(TExpOperator Operator) { return Operator >= eoEQ && Operator <= eoLE; }

// The class of an operator's left operand; false for operators the checker does not check.
bool BinaryLeftClass(TExpOperator Operator, TTypeClass& Class);
// The class of the right operand that the left operand selects; false when the left type has
// no row, so the right operand goes unchecked.
bool BinaryRightClass(TExpOperator Operator, uint8_t LeftType, uint8_t LeftSubType,
                      uint8_t RightType, TTypeClass& Class);
// The same for two values that stand for each other, and for a CAST source by its target.
bool ArgumentRightClass(uint8_t LeftType, uint8_t LeftSubType, uint8_t RightType,
                        TTypeClass& Class);
bool CastSourceClass(uint8_t DestType, TTypeClass& Class);

// Result of a binary operator: the pair, then the swapped pair; 0 when neither has a rule.
uint8_t ResultDataType(TExpOperator Operator, uint8_t LeftType, uint8_t RightType);
uint8_t ResultSubType(TExpOperator Operator, uint8_t LeftType, uint8_t LeftSubType,
                      uint8_t RightType, uint8_t RightSubType);
// The size of two texts joined (both and one terminating zero). A join past what a row may
// compute is never sized, so nothing of that size is allocated before the evaluation raises
// the out-of-memory error for it: such a result keeps the larger operand's size.
int32_t JoinedTextSize(int32_t LeftSize, int32_t RightSize);

}  // namespace zeltim
