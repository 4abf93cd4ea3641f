// The arithmetic of the aggregate columns of a SELECT: a source value converted into the form
// its column accumulates, one group value accumulated with another, and the finishing of AVG
// and STDDEV. Values are field values as record buffers and expression nodes hold them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/query/query_items.h"

namespace zeltim {

// A numeric value read from a field value of any numeric, date or time type: an integer, a
// floating value, or a currency count of ten-thousandths (DECIMAL).
struct TAggregateNumber {
  enum TKind : uint8_t { nkInteger, nkFloat, nkCurrency };
  TKind Kind = nkInteger;
  int64_t Integer = 0;  // nkInteger, and the count of nkCurrency
  double Float = 0;
};

// The number a value of DataType holds; false for a type that holds none (strings, BLOBs,
// bytes). BOOLEAN reads as 0 or 1.
bool ReadAggregateNumber(uint8_t DataType, const uint8_t* Value, TAggregateNumber& Number);
// Writes Number as a value of DataType (DECIMAL with Decimals places); false when it does not
// fit the type's range (for FLOAT and TIMESTAMP: when it is not finite), nothing written then.
// A floating value into an integer type is truncated toward zero.
bool WriteAggregateNumber(const TAggregateNumber& Number, uint8_t DataType, uint8_t Decimals,
                          uint8_t* Value);
// The number as a floating value.
double AggregateNumberAsFloat(const TAggregateNumber& Number);

// The value one source row contributes to a column of Calculation: SUM, RUNSUM and AVG in
// the column's result type (small integers widened), STDDEV as a FLOAT, COUNT the integer 1,
// MIN, MAX and LIST the value unchanged (copied over Size bytes). False when the value does
// not fit the result type.
bool ConvertAggregateValue(TResultCalculation Calculation, uint8_t SourceType,
                           const uint8_t* Source, uint16_t Size, uint8_t ResultType,
                           uint8_t ResultDecimals, uint8_t* Target);

// What accumulating one value into a group value came to.
enum class TAccumulateResult : uint8_t { arChanged, arUnchanged, arOverflow };

// Accumulates NewValue into GroupValue, both of ResultType (First: the group holds no value
// yet, so it takes the new one). SUM, RUNSUM and AVG add: integers in 64 bits, checked against
// the result type's range; FLOAT and TIMESTAMP as floating values; DECIMAL as currency counts.
// MIN and MAX keep the smaller or larger (strings under LocaleID, other types by value); COUNT
// adds. Values of strings are zero-terminated within Size bytes.
TAccumulateResult AccumulateValue(TResultCalculation Calculation, uint8_t ResultType,
                                  uint8_t ResultDecimals, bool First, const uint8_t* NewValue,
                                  uint8_t* GroupValue, uint16_t Size, int32_t LocaleID);

// Welford's running mean and sum of squared deviations of a group, merged with another
// group's (Chan's update, exact for a group of one value): Count, Mean and M2 become those
// of both groups together.
void MergeDeviationSums(int64_t& Count, double& Mean, double& M2, int64_t OtherCount,
                        double OtherMean, double OtherM2);
// The sample standard deviation of Count values whose squared deviations sum to M2: 0 for
// fewer than two values.
double SampleDeviation(int64_t Count, double M2);

// The average of a sum of Count values, as a value of ResultType: integer types truncated,
// DECIMAL rounded half away from zero, floating types divided; 0 when Count is 0.
TAggregateNumber AverageOf(const TAggregateNumber& Sum, int64_t Count, uint8_t ResultType);

}  // namespace zeltim
