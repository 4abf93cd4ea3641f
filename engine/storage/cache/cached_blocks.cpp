// The cached buffers by number: the ordered list and the open-addressed table beside it, which
// uses linear probing and closes the gap of a removal at once instead of leaving markers.
#include "engine/storage/cache/cached_blocks.h"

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
  while (FSlots[index].Number != 0 && FSlots[index].Number != Number) index = (index + 1) & mask;
  return index;
}

TBuffer* TCachedBlocks::Find(int32_t Number) const {
  if (FSlots.empty() || Number <= 0) return nullptr;
  const TSlot& slot = FSlots[Probe(Number)];
  return slot.Number == Number ? slot.Buffer : nullptr;
}

void TCachedBlocks::Place(int32_t Number, TOrdered::iterator Position) {
  // At most seven entries in eight slots keeps the probe runs short.
  if ((FOrdered.size()) * 8 > FSlots.size() * 7) Grow();
  TSlot& slot = FSlots[Probe(Number)];
  slot.Number = Number;
  slot.Buffer = Position->second.get();
  slot.Position = Position;
}

void TCachedBlocks::Grow() {
  std::vector<TSlot> old;
  old.swap(FSlots);
  FBits = old.empty() ? 4 : FBits + 1;
  FSlots.assign(size_t{1} << FBits, TSlot{});
  for (const TSlot& slot : old) {
    if (slot.Number != 0) FSlots[Probe(slot.Number)] = slot;
  }
}

void TCachedBlocks::Vacate(size_t Index) {
  const size_t mask = FSlots.size() - 1;
  size_t hole = Index;
  for (size_t next = (hole + 1) & mask; FSlots[next].Number != 0; next = (next + 1) & mask) {
    // An entry may move into the hole only when its home does not lie in the cyclic range
    // (hole, next]: otherwise a probe from its home would no longer reach it.
    const size_t home = Home(FSlots[next].Number);
    const bool homeAfterHole = hole <= next ? (home > hole && home <= next)
                                            : (home > hole || home <= next);
    if (!homeAfterHole) {
      FSlots[hole] = FSlots[next];
      hole = next;
    }
  }
  FSlots[hole] = TSlot{};
}

bool TCachedBlocks::Add(std::unique_ptr<TBuffer> Buffer) {
  const int32_t number = Buffer->Number();
  if (number <= 0 || Find(number) != nullptr) return false;
  // A buffer usually joins at either end of the list or next to its neighbour: the hint makes
  // those insertions constant time.
  TOrdered::iterator hint = FOrdered.end();
  if (!FOrdered.empty() && number < FOrdered.rbegin()->first) {
    const size_t next = FSlots.empty() ? 0 : Probe(number + 1);
    hint = !FSlots.empty() && FSlots[next].Number == number + 1 ? FSlots[next].Position
                                                                  : FOrdered.lower_bound(number);
  }
  const auto position = FOrdered.emplace_hint(hint, number, std::move(Buffer));
  Place(number, position);
  return true;
}

bool TCachedBlocks::Renumber(TBuffer* Buffer, int32_t Number) {
  if (FSlots.empty() || Number <= 0 || Find(Number) != nullptr) return false;
  const size_t index = Probe(Buffer->Number());
  if (FSlots[index].Number != Buffer->Number() || FSlots[index].Buffer != Buffer) return false;
  // The node of the ordered list moves to its new place: no allocation.
  auto node = FOrdered.extract(FSlots[index].Position);
  Vacate(index);
  Buffer->SetNumber(Number);
  node.key() = Number;
  const size_t next = Probe(Number + 1);
  const auto hint = FSlots[next].Number == Number + 1 ? FSlots[next].Position
                                                       : FOrdered.lower_bound(Number);
  const auto position = FOrdered.insert(hint, std::move(node));
  Place(Number, position);
  return true;
}

std::unique_ptr<TBuffer> TCachedBlocks::Remove(TBuffer* Buffer) {
  if (FSlots.empty()) return nullptr;
  const size_t index = Probe(Buffer->Number());
  if (FSlots[index].Number != Buffer->Number() || FSlots[index].Buffer != Buffer) return nullptr;
  const TOrdered::iterator position = FSlots[index].Position;
  std::unique_ptr<TBuffer> removed = std::move(position->second);
  FOrdered.erase(position);
  Vacate(index);
  return removed;
}

TCachedBlocks::TOrdered TCachedBlocks::TakeAll() {
  TOrdered all;
  all.swap(FOrdered);
  std::vector<TSlot>().swap(FSlots);
  FBits = 0;
  return all;
}

}  // namespace zeltim
