// The cached buffers by number: an open-addressed table with linear probing that closes the gap
// of a removal at once instead of leaving markers, and the per-group masks for block order.
#include "engine/storage/cache/cached_blocks.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace zeltim {

size_t TCachedBlocks::Home(int32_t Number) const {
  // Fibonacci hashing spreads runs of consecutive block numbers over the whole table.
  return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(Number)) *
                              0x9E3779B97F4A7C15ULL) >>
                             (64 - FBits));
}

size_t TCachedBlocks::Probe(int32_t Number) const {
  const size_t mask = FSlots.size() - 1;
  size_t index = Home(Number);
  while (FSlots[index].Buffer != nullptr && FSlots[index].Number != Number) {
    index = (index + 1) & mask;
  }
  return index;
}

TBuffer* TCachedBlocks::Find(int32_t Number) const {
  if (FCount == 0 || Number <= 0) return nullptr;
  const TSlot& slot = FSlots[Probe(Number)];
  return slot.Buffer != nullptr ? slot.Buffer.get() : nullptr;
}

void TCachedBlocks::Grow() {
  std::vector<TSlot> old;
  old.swap(FSlots);
  FBits = old.empty() ? 4 : FBits + 1;
  FSlots.resize(size_t{1} << FBits);
  for (TSlot& slot : old) {
    if (slot.Buffer != nullptr) FSlots[Probe(slot.Number)] = std::move(slot);
  }
}

void TCachedBlocks::MakeRoom(int32_t Number) {
  // At most seven entries in eight slots keeps the probe runs short.
  if ((FCount + 1) * 8 > FSlots.size() * 7) Grow();
  MakeGroupRoom(Number);
}

void TCachedBlocks::MakeGroupRoom(int32_t Number) {
  const size_t group = static_cast<size_t>(Number) >> GROUP_BITS;
  if (group >= FGroups.size()) FGroups.resize(group + 1, 0);
}

void TCachedBlocks::Place(int32_t Number, std::unique_ptr<TBuffer> Buffer) {
  TSlot& slot = FSlots[Probe(Number)];
  slot.Number = Number;
  slot.Buffer = std::move(Buffer);
  ++FCount;
  MarkHeld(Number);
}

std::unique_ptr<TBuffer> TCachedBlocks::Vacate(size_t Index) {
  MarkFree(FSlots[Index].Number);
  --FCount;
  std::unique_ptr<TBuffer> taken = std::move(FSlots[Index].Buffer);
  const size_t mask = FSlots.size() - 1;
  size_t hole = Index;
  for (size_t next = (hole + 1) & mask; FSlots[next].Buffer != nullptr; next = (next + 1) & mask) {
    // An entry may move into the hole only when its home does not lie in the cyclic range
    // (hole, next]: otherwise a probe from its home would no longer reach it.
    const size_t home = Home(FSlots[next].Number);
    const bool homeAfterHole =
        hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!homeAfterHole) {
      FSlots[hole] = std::move(FSlots[next]);
      hole = next;
    }
  }
  FSlots[hole] = TSlot{};
  return taken;
}

void TCachedBlocks::MarkHeld(int32_t Number) {
  const size_t group = static_cast<size_t>(Number) >> GROUP_BITS;
  FGroups[group] |= BitOf(Number);
  FLowGroup = std::min(FLowGroup, group);
  FHighGroup = std::max(FHighGroup, group);
}

void TCachedBlocks::MarkFree(int32_t Number) {
  FGroups[static_cast<size_t>(Number) >> GROUP_BITS] &= ~BitOf(Number);
}

uint64_t TCachedBlocks::BitOf(int32_t Number) {
  return uint64_t{1} << (static_cast<uint32_t>(Number) & GROUP_MASK);
}

size_t TCachedBlocks::FirstGroupFrom(size_t Group) const {
  while (Group < FGroups.size() && FGroups[Group] == 0) ++Group;
  return Group;
}

bool TCachedBlocks::AnyBelow(int32_t Number) const {
  if (FCount == 0 || Number <= 1) return false;
  FLowGroup = FirstGroupFrom(FLowGroup);
  const size_t group = static_cast<size_t>(Number) >> GROUP_BITS;
  if (FLowGroup != group) return FLowGroup < group;
  return (FGroups[group] & (BitOf(Number) - 1)) != 0;
}

int32_t TCachedBlocks::NextAbove(int32_t Number, int32_t Limit) const {
  if (FCount == 0) return 0;
  const int64_t end = int64_t{Number} + Limit;
  for (int64_t above = int64_t{Number} + 1; above < end;) {
    const size_t group = static_cast<size_t>(above) >> GROUP_BITS;
    if (group >= FGroups.size()) return 0;
    const uint64_t from = FGroups[group] & ~(BitOf(static_cast<int32_t>(above)) - 1);
    if (from != 0) {
      const int64_t next = int64_t(group << GROUP_BITS) + std::countr_zero(from);
      return next < end ? static_cast<int32_t>(next) : 0;
    }
    above = int64_t(group + 1) << GROUP_BITS;
  }
  return 0;
}

int32_t TCachedBlocks::Highest() const {
  if (FCount == 0) return 0;
  // Some group holds a buffer, so the walk down stops at one.
  while (FGroups[FHighGroup] == 0) --FHighGroup;
  return static_cast<int32_t>((FHighGroup << GROUP_BITS) + GROUP_MASK -
                              static_cast<size_t>(std::countl_zero(FGroups[FHighGroup])));
}

std::vector<TBuffer*> TCachedBlocks::InOrder() const {
  std::vector<TBuffer*> buffers;
  buffers.reserve(FCount);
  for (const TSlot& slot : FSlots) {
    if (slot.Buffer != nullptr) buffers.push_back(slot.Buffer.get());
  }
  std::sort(buffers.begin(), buffers.end(),
            [](const TBuffer* A, const TBuffer* B) { return A->Number() < B->Number(); });
  return buffers;
}

bool TCachedBlocks::Add(std::unique_ptr<TBuffer> Buffer) {
  const int32_t number = Buffer->Number();
  if (number <= 0 || Find(number) != nullptr) return false;
  MakeRoom(number);
  Place(number, std::move(Buffer));
  return true;
}

bool TCachedBlocks::Renumber(TBuffer* Buffer, int32_t Number) {
  if (FCount == 0 || Number <= 0 || Find(Number) != nullptr) return false;
  const size_t index = Probe(Buffer->Number());
  if (FSlots[index].Buffer.get() != Buffer) return false;
  // Room first, so that nothing can fail once the buffer is out of its slot. The count of
  // entries stays, so the table keeps its size and the slot found stays the buffer's.
  MakeGroupRoom(Number);
  std::unique_ptr<TBuffer> moved = Vacate(index);
  Buffer->SetNumber(Number);
  Place(Number, std::move(moved));
  return true;
}

std::unique_ptr<TBuffer> TCachedBlocks::Remove(TBuffer* Buffer) {
  if (FCount == 0 || Buffer->Number() <= 0) return nullptr;
  const size_t index = Probe(Buffer->Number());
  if (FSlots[index].Buffer.get() != Buffer) return nullptr;
  return Vacate(index);
}

std::vector<std::unique_ptr<TBuffer>> TCachedBlocks::TakeAll() {
  std::vector<std::unique_ptr<TBuffer>> all;
  all.reserve(FCount);
  for (TSlot& slot : FSlots) {
    if (slot.Buffer != nullptr) all.push_back(std::move(slot.Buffer));
  }
  std::vector<TSlot>().swap(FSlots);
  std::vector<uint64_t>().swap(FGroups);
  FCount = 0;
  FBits = 0;
  FLowGroup = 0;
  FHighGroup = 0;
  return all;
}

}  // namespace zeltim
