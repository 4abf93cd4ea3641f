// TCachedBlocks, the buffers a block cache holds, by block number: it owns them, keeps them in
// block order for the runs a read-ahead or a flush makes, and finds one by number in constant
// time, since hits make up most of a cache's work and a search of the ordered list costs a
// cache miss per level once it holds tens of thousands of records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/cache/buffer.h"

namespace zeltim {

class TCachedBlocks {
 public:
  using TOrdered = std::map<int32_t, std::unique_ptr<TBuffer>>;

  TCachedBlocks() = default;
  TCachedBlocks(const TCachedBlocks&) = delete;
  TCachedBlocks& operator=(const TCachedBlocks&) = delete;

  size_t Size() const { return FOrdered.size(); }
  bool Empty() const { return FOrdered.empty(); }
  // The buffer of block Number; nullptr when none is held.
  TBuffer* Find(int32_t Number) const;
  // The highest block number held; 0 when empty.
  int32_t Highest() const { return FOrdered.empty() ? 0 : FOrdered.rbegin()->first; }
  // The ordered list: the first buffer with a number of at least Number.
  TOrdered::const_iterator LowerBound(int32_t Number) const { return FOrdered.lower_bound(Number); }
  const TOrdered& Ordered() const { return FOrdered; }

  // Takes Buffer under its number (above 0); false, keeping nothing, when the number is held.
  bool Add(std::unique_ptr<TBuffer> Buffer);
  // Gives Buffer, held here, block number Number, free until now; its memory stays. False
  // when Buffer is not the one held under its number or Number is taken.
  bool Renumber(TBuffer* Buffer, int32_t Number);
  // Takes Buffer out and hands it over; nullptr when it is not the one held under its number.
  std::unique_ptr<TBuffer> Remove(TBuffer* Buffer);
  // Takes every buffer out, in block order.
  TOrdered TakeAll();

 private:
  // One slot of the open-addressed table: Number 0 marks an empty one.
  struct TSlot {
    int32_t Number = 0;
    TBuffer* Buffer = nullptr;
    TOrdered::iterator Position;
  };

  size_t Home(int32_t Number) const;
  // The slot of Number, or the empty slot where it would go.
  size_t Probe(int32_t Number) const;
  void Grow();
  void Place(int32_t Number, TOrdered::iterator Position);
  // Empties slot Index and moves later entries of its run back, so that no probe meets a hole.
  void Vacate(size_t Index);

  TOrdered FOrdered;
  std::vector<TSlot> FSlots;
  // Bits of the table's size (a power of two), for the multiplicative hash.
  int FBits = 0;
};

}  // namespace zeltim
