// TDataBitmap, the engine's growable array of bits numbered from 1: the record sets of
// cursors and filters, the record and semaphore lock tables of open tables and the free
// numbers of handle registries. It takes no locks; its owner serialises access.
#pragma once

#include <cstdint>
#include <memory>

namespace zeltim {

// Bit n is bit (n - 1) mod 32 of word (n - 1) div 32, bit 0 being the least significant.
// Every bit above BitCount is clear, in the last word and in every word of storage beyond
// it; the searches and the count rely on that. The storage only grows (zero-filled) and is
// released only when BitCount becomes 0, so resizing a record set to the record count again
// and again reallocates only when the count exceeds every earlier one.
//
// SetBit, ClearBit and BitSet ignore numbers below 1 and above BitCount, so no call can
// reach past the storage or set a bit above BitCount. The two-operand operations take a
// Source with the same BitCount; a smaller Source counts as clear where it has no words.
// A negative BitCount counts as 0. NumBits below 1 counts as 1.
//
// SetBits costs only the words past the leading run of bits known to be set: a cursor with no
// active filter sets its whole record set again after each record it appends, and would
// otherwise rewrite every word each time.
class TDataBitmap {
 public:
  TDataBitmap() = default;
  TDataBitmap(const TDataBitmap&) = delete;
  TDataBitmap& operator=(const TDataBitmap&) = delete;

  int32_t BitCount() const { return FBitCount; }
  void SetBitCount(int32_t Value) { WriteBitCount(Value); }
  // Resizes; bits that go out of range are cleared, so growing back shows them clear.
  void WriteBitCount(int32_t Value);

  bool BitSet(int32_t Value) const;
  void SetBit(int32_t Value);
  void ClearBit(int32_t Value);
  int32_t TotalBitsSet() const;

  // A search that succeeds stores the bit found in Value and answers true; one that fails
  // answers false and leaves Value as it was. Next searches start after Value (0 starts at
  // bit 1), Prior searches before it (BitCount + 1 starts at the last bit). NumBits counts
  // the matching bits to pass, the last of them being the answer.
  bool NextBitSet(int32_t& Value) const { return NextBitsSet(Value, 1); }
  bool NextBitsSet(int32_t& Value, int32_t NumBits) const;
  bool PriorBitSet(int32_t& Value) const { return PriorBitsSet(Value, 1); }
  bool PriorBitsSet(int32_t& Value, int32_t NumBits) const;
  bool NextBitClear(int32_t& Value) const { return NextBitsClear(Value, 1); }
  bool NextBitsClear(int32_t& Value, int32_t NumBits) const;

  void AndBits(const TDataBitmap& Source);
  void OrBits(const TDataBitmap& Source);
  void XorBits(const TDataBitmap& Source);
  void NotBits();
  void ClearBits();
  void SetBits();
  void Assign(const TDataBitmap& Source);

  // The layout, for callers that size storage and for checks.
  int32_t BitmapSize() const { return FBitmapSize; }
  int64_t AllocatedBits() const { return FAllocatedBits; }
  int32_t EdgeBits() const { return FEdgeBits; }
  int32_t NumOfWords() const { return FNumOfWords; }

 private:
  void ReserveBytes(int32_t Size);
  template <typename TOperation>
  void CombineWords(const TDataBitmap* Source, TOperation Operation);

  struct TFreeWords {
    void operator()(uint32_t* Words) const;
  };
  // From calloc: a large record set costs no memory until its words are written.
  std::unique_ptr<uint32_t[], TFreeWords> FBitmap;
  int32_t FBitmapSize = 0;
  int32_t FBitCount = 0;
  // 64 bits wide: a BitCount within 31 of the 32-bit maximum rounds up to 2^31.
  int64_t FAllocatedBits = 0;
  int32_t FEdgeBits = 0;
  int32_t FNumOfWords = 0;
  // Bits 1 to FSetThrough are all set (there may be more); every change that may clear one of
  // them lowers it.
  int32_t FSetThrough = 0;
};

}  // namespace zeltim
