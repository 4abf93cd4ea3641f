// TCachedBlocks, the buffers a block cache holds, by block number: it owns them and finds one by
// number in constant time, since hits and the reuse of a buffer for another block make up most
// of a cache's work. Four neighbouring numbers share one entry of the table, so that a walk over
// consecutive blocks (a read-ahead run, a flush) meets one entry per four blocks, and a table
// full of neighbours (a data file's records) takes few entries; four and not more, because a
// cache of scattered blocks takes one entry per buffer, and the entry grows with the run. The
// questions of block order that a read-ahead run and a flush ask (is a block cached below this
// one, which is the next one cached above it, which is the highest) are answered from a mask of
// the buffers held in each group of 64 neighbouring numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/cache/buffer.h"

namespace zeltim {

class TCachedBlocks {
 public:
  TCachedBlocks() = default;
  TCachedBlocks(const TCachedBlocks&) = delete;
  TCachedBlocks& operator=(const TCachedBlocks&) = delete;

  size_t Size() const { return FCount; }
  bool Empty() const { return FCount == 0; }
  // The buffer of block Number; nullptr when none is held.
  TBuffer* Find(int32_t Number) const;
  // Whether a block numbered below Number is held.
  bool AnyBelow(int32_t Number) const;
  // The lowest block held above Number and below Number + Limit; 0 when there is none.
  int32_t NextAbove(int32_t Number, int32_t Limit) const;
  // The highest block number held; 0 when empty.
  int32_t Highest() const;
  // Every buffer held, in block order.
  std::vector<TBuffer*> InOrder() const;

  // Takes Buffer under its number (above 0); false, keeping nothing, when the number is held.
  bool Add(std::unique_ptr<TBuffer> Buffer);
  // Gives Buffer, held here, block number Number, free until now; its memory stays. False,
  // changing nothing, when Buffer is not the one held under its number or Number is taken.
  bool Renumber(TBuffer* Buffer, int32_t Number);
  // Takes Buffer out and hands it over; nullptr when it is not the one held under its number.
  std::unique_ptr<TBuffer> Remove(TBuffer* Buffer);
  // Takes every buffer out, in no particular order.
  std::vector<std::unique_ptr<TBuffer>> TakeAll();

 private:
  static constexpr int RUN_BITS = 2;
  static constexpr int32_t RUN_SIZE = 1 << RUN_BITS;
  // One entry of the open-addressed table: the buffers of one run of RUN_SIZE neighbouring
  // numbers, run r covering r * RUN_SIZE .. r * RUN_SIZE + RUN_SIZE - 1. An empty entry (Key 0)
  // holds none; an entry lives exactly as long as it holds a buffer.
  struct TRun {
    uint32_t Key = 0;  // the run's number + 1
    uint32_t Count = 0;
    std::unique_ptr<TBuffer> Buffers[RUN_SIZE];
  };

  static constexpr int GROUP_BITS = 6;
  static constexpr uint32_t GROUP_MASK = (1u << GROUP_BITS) - 1;
  // Number's bit in the mask of its group.
  static uint64_t BitOf(int32_t Number);

  static uint32_t RunKey(int32_t Number);
  static size_t InRun(int32_t Number);
  size_t Home(uint32_t Key) const;
  // The entry of the run with Key, or the empty entry where it would go.
  size_t Probe(uint32_t Key) const;
  void Grow();
  // Whether one more entry would fill the table too far.
  bool FullForNewEntry() const;
  // Grows the table when Number's run would need a new entry that would fill it too far, and
  // the masks to Number's group, so that placing Number cannot fail.
  void MakeRoom(int32_t Number);
  // Grows the masks to Number's group.
  void MakeGroupRoom(int32_t Number);
  // Puts Buffer under Number in entry Index, the one Probe gives for Number's run.
  void Place(size_t Index, int32_t Number, std::unique_ptr<TBuffer> Buffer);
  // Takes the buffer of Number out of entry Index; an entry left without buffers is removed and
  // later entries of its probe run move back, so that no probe meets a hole.
  std::unique_ptr<TBuffer> Vacate(size_t Index, int32_t Number);
  // Removes entry Index, which holds no buffer, closing its gap in the probe run.
  void CloseEntry(size_t Index);
  void MarkHeld(int32_t Number);
  void MarkFree(int32_t Number);
  // The first group from Group upwards that holds a buffer; the group count when none does.
  size_t FirstGroupFrom(size_t Group) const;

  std::vector<TRun> FRuns;
  // Buffers held, and entries of FRuns in use.
  size_t FCount = 0;
  size_t FRunCount = 0;
  // Bits of the table's size (a power of two), for the multiplicative hash.
  int FBits = 0;
  // The buffers held in each group of 64 numbers, group g covering g * 64 .. g * 64 + 63: bit k
  // for number g * 64 + k.
  std::vector<uint64_t> FGroups;
  // No group below these holds a buffer, and none above FHighGroup; both are moved on lazily
  // when the groups at their place empty.
  mutable size_t FLowGroup = 0;
  mutable size_t FHighGroup = 0;
};

}  // namespace zeltim
