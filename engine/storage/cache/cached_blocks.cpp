// The cached buffers by number: an open-addressed table of runs of neighbouring numbers with
// linear probing that closes the gap of a removed run at once instead of leaving markers, and
// the per-group masks for block order.
#include "engine/storage/cache/cached_blocks.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace zeltim {

uint32_t TCachedBlocks::RunKey(int32_t Number) {
  return (static_cast<uint32_t>(Number) >> RUN_BITS) + 1;
}

size_t TCachedBlocks::InRun(int32_t Number) {
  return static_cast<uint32_t>(Number) & static_cast<uint32_t>(RUN_SIZE - 1);
}

size_t TCachedBlocks::Home(uint32_t Key) const {
  // Fibonacci hashing spreads consecutive runs over the whole table.
  return static_cast<size_t>((static_cast<uint64_t>(Key) * 0x9E3779B97F4A7C15ULL) >> (64 - FBits));
}

size_t TCachedBlocks::Probe(uint32_t Key) const {
  const size_t mask = FRuns.size() - 1;
  size_t index = Home(Key);
  while (FRuns[index].Key != 0 && FRuns[index].Key != Key) index = (index + 1) & mask;
  return index;
}

TBuffer* TCachedBlocks::Find(int32_t Number) const {
  if (FCount == 0 || Number <= 0) return nullptr;
  const TRun& run = FRuns[Probe(RunKey(Number))];
  return run.Key != 0 ? run.Buffers[InRun(Number)].get() : nullptr;
}

void TCachedBlocks::Grow() {
  std::vector<TRun> old;
  old.swap(FRuns);
  FBits = old.empty() ? 4 : FBits + 1;
  FRuns.resize(size_t{1} << FBits);
  for (TRun& run : old) {
    if (run.Key != 0) FRuns[Probe(run.Key)] = std::move(run);
  }
}

bool TCachedBlocks::FullForNewEntry() const {
  // At most three entries in four slots keeps the probe runs short.
  return (FRunCount + 1) * 4 > FRuns.size() * 3;
}

void TCachedBlocks::MakeRoom(int32_t Number) {
  if (FRuns.empty() || (FRuns[Probe(RunKey(Number))].Key == 0 && FullForNewEntry())) {
    Grow();
  }
  MakeGroupRoom(Number);
}

void TCachedBlocks::MakeGroupRoom(int32_t Number) {
  const size_t group = static_cast<size_t>(Number) >> GROUP_BITS;
  if (group >= FGroups.size()) FGroups.resize(group + 1, 0);
}

void TCachedBlocks::Place(size_t Index, int32_t Number, std::unique_ptr<TBuffer> Buffer) {
  TRun& run = FRuns[Index];
  if (run.Key == 0) {
    run.Key = RunKey(Number);
    ++FRunCount;
  }
  run.Buffers[InRun(Number)] = std::move(Buffer);
  ++run.Count;
  ++FCount;
  MarkHeld(Number);
}

std::unique_ptr<TBuffer> TCachedBlocks::Vacate(size_t Index, int32_t Number) {
  MarkFree(Number);
  --FCount;
  std::unique_ptr<TBuffer> taken = std::move(FRuns[Index].Buffers[InRun(Number)]);
  if (--FRuns[Index].Count == 0) CloseEntry(Index);
  return taken;
}

void TCachedBlocks::CloseEntry(size_t Index) {
  --FRunCount;
  const size_t mask = FRuns.size() - 1;
  size_t hole = Index;
  for (size_t next = (hole + 1) & mask; FRuns[next].Key != 0; next = (next + 1) & mask) {
    // An entry may move into the hole only when its home does not lie in the cyclic range
    // (hole, next]: otherwise a probe from its home would no longer reach it.
    const size_t home = Home(FRuns[next].Key);
    const bool homeAfterHole =
        hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!homeAfterHole) {
      FRuns[hole] = std::move(FRuns[next]);
      hole = next;
    }
  }
  FRuns[hole] = TRun{};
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
  for (const TRun& run : FRuns) {
    for (const std::unique_ptr<TBuffer>& buffer : run.Buffers) {
      if (buffer != nullptr) buffers.push_back(buffer.get());
    }
  }
  std::sort(buffers.begin(), buffers.end(),
            [](const TBuffer* A, const TBuffer* B) { return A->Number() < B->Number(); });
  return buffers;
}

bool TCachedBlocks::Add(std::unique_ptr<TBuffer> Buffer) {
  const int32_t number = Buffer->Number();
  if (number <= 0 || Find(number) != nullptr) return false;
  MakeRoom(number);
  Place(Probe(RunKey(number)), number, std::move(Buffer));
  return true;
}

bool TCachedBlocks::Renumber(TBuffer* Buffer, int32_t Number) {
  const int32_t old = Buffer->Number();
  if (FCount == 0 || Number <= 0 || old <= 0) return false;
  // A full cache renumbers a buffer at nearly every miss, so each of the two entries is probed
  // once: the old one, then the new one, and the table moves only when an entry empties.
  const uint32_t oldKey = RunKey(old);
  const uint32_t newKey = RunKey(Number);
  size_t from = Probe(oldKey);
  if (FRuns[from].Key == 0 || FRuns[from].Buffers[InRun(old)].get() != Buffer) return false;
  size_t to = oldKey == newKey ? from : Probe(newKey);
  if (FRuns[to].Key != 0 && FRuns[to].Buffers[InRun(Number)] != nullptr) return false;
  // Room first, so that nothing can fail once the buffer is out of its entry; growing moves
  // the entries, so both are looked up again.
  if (FRuns[to].Key == 0 && FullForNewEntry()) {
    Grow();
    from = Probe(oldKey);
    to = Probe(newKey);
  }
  MakeGroupRoom(Number);
  std::unique_ptr<TBuffer> moved = std::move(FRuns[from].Buffers[InRun(old)]);
  MarkFree(old);
  --FCount;
  Buffer->SetNumber(Number);
  Place(to, Number, std::move(moved));
  // Filling the new entry took an empty slot and moved none, so the old one is still at its
  // place; it goes once it holds nothing.
  if (--FRuns[from].Count == 0) CloseEntry(from);
  return true;
}

std::unique_ptr<TBuffer> TCachedBlocks::Remove(TBuffer* Buffer) {
  const int32_t number = Buffer->Number();
  if (number <= 0 || Find(number) != Buffer) return nullptr;
  return Vacate(Probe(RunKey(number)), number);
}

std::vector<std::unique_ptr<TBuffer>> TCachedBlocks::TakeAll() {
  std::vector<std::unique_ptr<TBuffer>> all;
  all.reserve(FCount);
  for (TRun& run : FRuns) {
    for (std::unique_ptr<TBuffer>& buffer : run.Buffers) {
      if (buffer != nullptr) all.push_back(std::move(buffer));
    }
  }
  std::vector<TRun>().swap(FRuns);
  std::vector<uint64_t>().swap(FGroups);
  FCount = 0;
  FRunCount = 0;
  FBits = 0;
  FLowGroup = 0;
  FHighGroup = 0;
  return all;
}

}  // namespace zeltim
