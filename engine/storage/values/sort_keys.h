// Sort keys: native values encoded as fixed-width big-endian byte strings whose unsigned
// byte order is the order of the values, and the byte counts that index keys compare and
// compress with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/storage/values/currency_values.h"

namespace zeltim {

// Each encoder writes exactly its width (2, 4 or 8 bytes) to Target, most significant byte
// first. Signed values have their top bit inverted, so the smallest value becomes 00... and
// zero 80.... A float of 0 or more (negative zero included) gets its sign bit set; a
// negative float has all 64 bits inverted, so +0 and -0 give the same key.
void WordToSortKey(uint16_t Value, uint8_t* Target);
void SmallIntToSortKey(int16_t Value, uint8_t* Target);
void IntegerToSortKey(int32_t Value, uint8_t* Target);
void LargeIntToSortKey(int64_t Value, uint8_t* Target);
void CurrencyToSortKey(TCurrency Value, uint8_t* Target);
void FloatToSortKey(double Value, uint8_t* Target);

constexpr size_t WORD_SORT_KEY_SIZE = 2;
constexpr size_t SMALLINT_SORT_KEY_SIZE = 2;
constexpr size_t INTEGER_SORT_KEY_SIZE = 4;
constexpr size_t LARGEINT_SORT_KEY_SIZE = 8;
constexpr size_t CURRENCY_SORT_KEY_SIZE = 8;
constexpr size_t FLOAT_SORT_KEY_SIZE = 8;

// Compares the first Count bytes as unsigned bytes up to the first difference: 0 when
// equal (so Count 0 gives 0), 1 when P1's byte is greater, -1 when smaller, both negated
// when Descending. A null P1 gives 1. Bytes beyond the first difference are never read.
int32_t CompareBytes(const void* P1, const void* P2, size_t Count, bool Descending);

// The caps keep the lead and trail counts of compressed index keys within one byte.
constexpr int32_t MAX_KEY_COMPRESSION_COUNT = 254;

// Equal leading bytes of the two strings, at most Count and at most 254.
int32_t SharedPrefixLength(const void* P1, const void* P2, size_t Count);
// Zero bytes counted backwards from PLast (the last byte of a key) towards the start, at
// most Count and at most 254.
int32_t TrailingZeroLength(const void* PLast, size_t Count);
void ZeroBytes(void* P, size_t Count);

// -Value: an open BLOB's buffer handle is kept in the record's field as a negative number
// and turned back with the same routine. The most negative value maps to itself.
int32_t InvertBlobReference(int32_t Value);

}  // namespace zeltim
