/*
 * Encodes numbers so that comparing their bytes from the left orders them like the values, and
 * supplies the byte comparison and run counts for such keys. The encoders first map a value to an
 * unsigned integer of the same order, then StoreBigEndian writes it with the highest byte first.
 */
#include "engine/storage/values/sort_keys.h"

#include <bit>
#include <cstring>

namespace zeltim {

namespace {

void StoreBigEndian(uint64_t Value, size_t Width, uint8_t* Target) {
  for (size_t i = 0; i < Width; ++i) Target[i] = uint8_t(Value >> (8 * (Width - 1 - i)));
}

}  // namespace

void WordToSortKey(uint16_t Value, uint8_t* Target) { StoreBigEndian(Value, 2, Target); }

void SmallIntToSortKey(int16_t Value, uint8_t* Target) {
  // As 16-bit patterns, -1 goes from FFFF to 7FFF and 0 from 0000 to 8000, which puts negatives
  // first.
  StoreBigEndian(uint16_t(Value) ^ 0x8000u, 2, Target);
}

void IntegerToSortKey(int32_t Value, uint8_t* Target) {
  StoreBigEndian(uint32_t(Value) ^ 0x80000000u, 4, Target);
}

void LargeIntToSortKey(int64_t Value, uint8_t* Target) {
  StoreBigEndian(uint64_t(Value) ^ 0x8000000000000000u, 8, Target);
}

void CurrencyToSortKey(TCurrency Value, uint8_t* Target) { LargeIntToSortKey(Value, Target); }

void FloatToSortKey(double Value, uint8_t* Target) {
  uint64_t bits = std::bit_cast<uint64_t>(Value);
  // Negative zero is not below 0, so it takes the branch of +0 and the same key.
  if (Value < 0) {
    // Among negative doubles a larger magnitude has larger bits; inverting reverses that, so -2.0
    // (3FFF...) sorts below -1.0 (400F...).
    bits = ~bits;
  } else {
    bits |= 0x8000000000000000u;
  }
  StoreBigEndian(bits, 8, Target);
}

int32_t CompareBytes(const void* P1, const void* P2, size_t Count, bool Descending) {
  // This answer comes before Descending is looked at, so it is not negated.
  if (P1 == nullptr) return 1;
  const auto* a = static_cast<const uint8_t*>(P1);
  const auto* b = static_cast<const uint8_t*>(P2);
  for (size_t i = 0; i < Count; ++i) {
    if (a[i] != b[i]) {
      int32_t result = a[i] > b[i] ? 1 : -1;
      return Descending ? -result : result;
    }
  }
  return 0;
}

int32_t SharedPrefixLength(const void* P1, const void* P2, size_t Count) {
  const auto* a = static_cast<const uint8_t*>(P1);
  const auto* b = static_cast<const uint8_t*>(P2);
  size_t limit = Count < size_t(MAX_KEY_COMPRESSION_COUNT) ? Count : MAX_KEY_COMPRESSION_COUNT;
  size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return int32_t(n);
}

int32_t TrailingZeroLength(const void* PLast, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(PLast);
  size_t limit = Count < size_t(MAX_KEY_COMPRESSION_COUNT) ? Count : MAX_KEY_COMPRESSION_COUNT;
  size_t n = 0;
  // Walks backwards by offset so that no pointer before the key is ever formed.
  while (n < limit && *(p - n) == 0) ++n;
  return int32_t(n);
}

void ZeroBytes(void* P, size_t Count) {
  // With Count 0, P may be null, which memset itself does not allow.
  if (Count != 0) std::memset(P, 0, Count);
}

// Unsigned subtraction wraps, where negating the most negative int32_t would overflow.
int32_t InvertBlobReference(int32_t Value) { return int32_t(0u - uint32_t(Value)); }

}  // namespace zeltim
