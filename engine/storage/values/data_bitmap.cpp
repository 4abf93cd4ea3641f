#include "engine/storage/values/data_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zeltim {

namespace {

constexpr int32_t BITS_PER_WORD = 32;
constexpr uint32_t ALL_BITS = 0xFFFFFFFFu;

// The set bits of Word. A filter counts its bitmap after every change and a sub-select once per
// outer row: without a processor the build may assume to count bits, std::popcount is a call
// per word into the library's table, several times the cost of these few operations.
constexpr int32_t CountBits(uint32_t Word) {
  Word = Word - ((Word >> 1) & 0x55555555u);
  Word = (Word & 0x33333333u) + ((Word >> 2) & 0x33333333u);
  Word = (Word + (Word >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int32_t>((Word * 0x01010101u) >> 24);
}
static_assert(CountBits(0) == 0 && CountBits(0xFFFFFFFFu) == 32 && CountBits(0x80000001u) == 2);

// The valid bits of the last word: all of them when the word is full.
uint32_t EdgeMask(int32_t EdgeBits) {
  return EdgeBits == 0 ? ALL_BITS : (uint32_t(1) << EdgeBits) - 1;
}

// Position (0 to 31) of the N-th set bit of Word counted from the least significant end;
// the word holds at least N set bits.
int32_t NthSetBitUpwards(uint32_t Word, int32_t N) {
  for (int32_t i = 1; i < N; ++i) Word &= Word - 1;
  return std::countr_zero(Word);
}

// Position of the N-th set bit counted from the most significant end.
int32_t NthSetBitDownwards(uint32_t Word, int32_t N) {
  for (int32_t i = 1; i < N; ++i) Word &= ~(uint32_t(0x80000000u) >> std::countl_zero(Word));
  return 31 - std::countl_zero(Word);
}

// One walk serves both forward searches: Invert looks for clear bits among the valid ones.
// Whole words are skipped or counted at once; only the word holding the answer is examined
// bit by bit.
bool SearchForward(const uint32_t* Words, int32_t NumOfWords, int32_t BitCount, int32_t EdgeBits,
                   bool Invert, int32_t& Value, int32_t NumBits) {
  if (NumBits < 1) NumBits = 1;
  int64_t candidate = int64_t(Value) + 1;
  if (candidate < 1) candidate = 1;
  if (candidate > BitCount) return false;
  int32_t word = int32_t((candidate - 1) / BITS_PER_WORD);
  uint32_t mask = ALL_BITS << ((candidate - 1) % BITS_PER_WORD);
  int32_t remaining = NumBits;
  for (; word < NumOfWords; ++word, mask = ALL_BITS) {
    uint32_t bits = Invert ? ~Words[size_t(word)] : Words[size_t(word)];
    if (word == NumOfWords - 1) bits &= EdgeMask(EdgeBits);
    bits &= mask;
    const int32_t count = CountBits(bits);
    if (count >= remaining) {
      Value = word * BITS_PER_WORD + NthSetBitUpwards(bits, remaining) + 1;
      return true;
    }
    remaining -= count;
  }
  return false;
}

}  // namespace

void TDataBitmap::TFreeWords::operator()(uint32_t* Words) const { std::free(Words); }

void TDataBitmap::ReserveBytes(int32_t Size) {
  if (Size == 0) {
    FBitmap.reset();
    FBitmapSize = 0;
    return;
  }
  if (Size <= FBitmapSize) return;
  // Storage that grows grows at least twofold (up to what the largest count needs), so a set
  // widened one record at a time, as the locks of a long transaction are, copies its words a
  // logarithmic number of times instead of once per word added.
  if (FBitmapSize != 0) {
    constexpr int64_t LARGEST = (int64_t(1) << 31) / 8;
    Size = int32_t(std::max<int64_t>(Size, std::min<int64_t>(int64_t(FBitmapSize) * 2, LARGEST)));
  }
  std::unique_ptr<uint32_t[], TFreeWords> grown(
      static_cast<uint32_t*>(std::calloc(size_t(Size) / sizeof(uint32_t), sizeof(uint32_t))));
  if (!grown) throw std::bad_alloc();
  if (FBitmapSize != 0) std::memcpy(grown.get(), FBitmap.get(), size_t(FBitmapSize));
  FBitmap = std::move(grown);
  FBitmapSize = Size;
}

void TDataBitmap::WriteBitCount(int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value == FBitCount) return;
  FSetThrough = std::min(FSetThrough, Value);
  const int32_t oldWords = FNumOfWords;
  FBitCount = Value;
  FEdgeBits = Value % BITS_PER_WORD;
  FAllocatedBits = (int64_t(Value) + BITS_PER_WORD - 1) / BITS_PER_WORD * BITS_PER_WORD;
  ReserveBytes(int32_t(FAllocatedBits / 8));
  FNumOfWords = int32_t(FAllocatedBits / BITS_PER_WORD);
  // Bits that left the range must be clear when growing brings them back.
  if (FBitmapSize > 0 && (FNumOfWords < oldWords || FEdgeBits != 0)) {
    if (FNumOfWords > 0) FBitmap[size_t(FNumOfWords - 1)] &= EdgeMask(FEdgeBits);
    for (int32_t i = FNumOfWords; i < oldWords; ++i) FBitmap[size_t(i)] = 0;
  }
}

bool TDataBitmap::BitSet(int32_t Value) const {
  if (Value < 1 || Value > FBitCount) return false;
  const uint32_t index = uint32_t(Value - 1);
  return (FBitmap[index / BITS_PER_WORD] >> (index % BITS_PER_WORD) & 1) != 0;
}

void TDataBitmap::SetBit(int32_t Value) {
  if (Value < 1 || Value > FBitCount) return;
  const uint32_t index = uint32_t(Value - 1);
  FBitmap[index / BITS_PER_WORD] |= uint32_t(1) << (index % BITS_PER_WORD);
}

void TDataBitmap::ClearBit(int32_t Value) {
  if (Value < 1 || Value > FBitCount) return;
  if (Value <= FSetThrough) FSetThrough = Value - 1;
  const uint32_t index = uint32_t(Value - 1);
  FBitmap[index / BITS_PER_WORD] &= ~(uint32_t(1) << (index % BITS_PER_WORD));
}

int32_t TDataBitmap::TotalBitsSet() const {
  int32_t total = 0;
  for (int32_t i = 0; i < FNumOfWords; ++i) total += CountBits(FBitmap[size_t(i)]);
  return total;
}

bool TDataBitmap::NextBitsSet(int32_t& Value, int32_t NumBits) const {
  return SearchForward(FBitmap.get(), FNumOfWords, FBitCount, FEdgeBits, false, Value, NumBits);
}

bool TDataBitmap::NextBitsClear(int32_t& Value, int32_t NumBits) const {
  return SearchForward(FBitmap.get(), FNumOfWords, FBitCount, FEdgeBits, true, Value, NumBits);
}

bool TDataBitmap::PriorBitsSet(int32_t& Value, int32_t NumBits) const {
  if (NumBits < 1) NumBits = 1;
  int64_t candidate = int64_t(Value) - 1;
  if (candidate < 1) return false;
  // Above BitCount every bit is clear, so the walk may start at the last valid bit.
  if (candidate > FBitCount) candidate = FBitCount;
  if (candidate < 1) return false;
  int32_t word = int32_t((candidate - 1) / BITS_PER_WORD);
  const int32_t top = int32_t((candidate - 1) % BITS_PER_WORD);
  uint32_t mask = top == 31 ? ALL_BITS : (uint32_t(1) << (top + 1)) - 1;
  int32_t remaining = NumBits;
  for (; word >= 0; --word, mask = ALL_BITS) {
    const uint32_t bits = FBitmap[size_t(word)] & mask;
    const int32_t count = CountBits(bits);
    if (count >= remaining) {
      Value = word * BITS_PER_WORD + NthSetBitDownwards(bits, remaining) + 1;
      return true;
    }
    remaining -= count;
  }
  return false;
}

template <typename TOperation>
void TDataBitmap::CombineWords(const TDataBitmap* Source, TOperation Operation) {
  // A Source with fewer words than this bitmap lies outside the contract; its missing words
  // count as clear rather than being read past its storage.
  const int32_t sourceWords = Source ? Source->FNumOfWords : 0;
  for (int32_t i = 0; i < FNumOfWords; ++i) {
    const uint32_t other = i < sourceWords ? Source->FBitmap[size_t(i)] : 0u;
    FBitmap[size_t(i)] = Operation(FBitmap[size_t(i)], other);
  }
  if (FNumOfWords > 0) FBitmap[size_t(FNumOfWords - 1)] &= EdgeMask(FEdgeBits);
}

void TDataBitmap::AndBits(const TDataBitmap& Source) {
  CombineWords(&Source, [](uint32_t a, uint32_t b) { return a & b; });
  FSetThrough = std::min(FSetThrough, Source.FSetThrough);
}

void TDataBitmap::OrBits(const TDataBitmap& Source) {
  CombineWords(&Source, [](uint32_t a, uint32_t b) { return a | b; });
  FSetThrough = std::max(FSetThrough, std::min(Source.FSetThrough, FBitCount));
}

void TDataBitmap::XorBits(const TDataBitmap& Source) {
  CombineWords(&Source, [](uint32_t a, uint32_t b) { return a ^ b; });
  FSetThrough = 0;
}

void TDataBitmap::NotBits() {
  CombineWords(nullptr, [](uint32_t a, uint32_t) { return ~a; });
  FSetThrough = 0;
}

void TDataBitmap::SetBits() {
  // The words wholly inside the leading run are set already.
  for (int32_t i = FSetThrough / BITS_PER_WORD; i < FNumOfWords; ++i) {
    FBitmap[size_t(i)] = ALL_BITS;
  }
  if (FNumOfWords > 0) FBitmap[size_t(FNumOfWords - 1)] &= EdgeMask(FEdgeBits);
  FSetThrough = FBitCount;
}

void TDataBitmap::ClearBits() {
  for (int32_t i = 0; i < FNumOfWords; ++i) FBitmap[size_t(i)] = 0;
  FSetThrough = 0;
}

void TDataBitmap::Assign(const TDataBitmap& Source) {
  if (&Source == this) return;
  WriteBitCount(Source.FBitCount);
  const int32_t bytes = Source.FBitmapSize < FBitmapSize ? Source.FBitmapSize : FBitmapSize;
  if (bytes > 0) std::memcpy(FBitmap.get(), Source.FBitmap.get(), size_t(bytes));
  FSetThrough = std::min(Source.FSetThrough, FBitCount);
}

}  // namespace zeltim
