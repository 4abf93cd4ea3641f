#include "platform/win/locked_ranges.h"

#include <iterator>

namespace zplat {
namespace {

// The range of Ranges that holds byte Offset, or Ranges.end().
template <class TMap>
auto Holding(TMap& Ranges, int64_t Offset) -> decltype(Ranges.begin()) {
  auto after = Ranges.upper_bound(Offset);
  if (after == Ranges.begin()) return Ranges.end();
  auto range = std::prev(after);
  return range->second.Finish >= Offset ? range : Ranges.end();
}

// Bytes From to To (inclusive) counted without overflow, whatever their signs.
size_t Span(int64_t From, int64_t To) {
  return static_cast<size_t>(static_cast<uint64_t>(To) - static_cast<uint64_t>(From)) + 1;
}

// Whether a stored range answers byte by byte: a run, or a range of a single byte.
template <class TEntry>
bool IsRun(const TEntry& Range) {
  return Range.second.ByteWise || Range.first == Range.second.Finish;
}

}  // namespace

size_t TLockedRanges::RangeCount(int64_t Start, const TRange& Range) {
  return Range.ByteWise ? Span(Start, Range.Finish) : 1;
}

void TLockedRanges::MoveStart(TRanges::iterator Range, int64_t NewStart) {
  const auto hint = std::next(Range);
  auto node = FRanges.extract(Range);
  node.key() = NewStart;
  FRanges.insert(hint, std::move(node));
}

bool TLockedRanges::Overlaps(int64_t Offset, int64_t Finish) const {
  const auto next = FRanges.lower_bound(Offset);
  return (next != FRanges.end() && next->first <= Finish) ||
         (next != FRanges.begin() && std::prev(next)->second.Finish >= Offset);
}

void TLockedRanges::Add(int64_t Offset, int64_t Finish, bool ByteWise) {
  // A single byte answers as a byte of a run does, so it is stored as one; and a run joins a
  // run that ends right before it or starts right after it. The records a change locks one
  // after another then share one node instead of taking one each.
  if (!ByteWise && Offset != Finish) {
    FRanges.emplace(Offset, TRange{Finish, false});
    ++FCount;
    return;
  }
  FCount += Span(Offset, Finish);
  // The caller checked that the bytes are free, so no range starts at Offset, and the
  // neighbours lie strictly below Offset and above Finish: the steps of one below cannot
  // overflow.
  const auto next = FRanges.upper_bound(Offset);
  const bool joinsNext = next != FRanges.end() && IsRun(*next) && next->first - 1 == Finish;
  if (next != FRanges.begin()) {
    const auto before = std::prev(next);
    if (IsRun(*before) && before->second.Finish == Offset - 1) {
      before->second.ByteWise = true;
      before->second.Finish = joinsNext ? next->second.Finish : Finish;
      if (joinsNext) FRanges.erase(next);
      return;
    }
  }
  if (joinsNext) {
    next->second.ByteWise = true;
    MoveStart(next, Offset);
    return;
  }
  FRanges.emplace_hint(next, Offset, TRange{Finish, true});
}

bool TLockedRanges::LengthAt(int64_t Offset, int64_t& Length) const {
  const auto range = Holding(FRanges, Offset);
  if (range == FRanges.end()) return false;
  if (range->second.ByteWise) {
    Length = 1;
    return true;
  }
  if (range->first != Offset) return false;
  Length = range->second.Finish - range->first + 1;
  return true;
}

bool TLockedRanges::RemoveAt(int64_t Offset) {
  const auto range = Holding(FRanges, Offset);
  if (range == FRanges.end()) return false;
  TRange& held = range->second;
  if (!held.ByteWise || range->first == held.Finish) {
    if (range->first != Offset) return false;
    FRanges.erase(range);
  } else if (Offset == range->first) {
    MoveStart(range, Offset + 1);
  } else if (Offset == held.Finish) {
    --held.Finish;
  } else {
    // A byte in the middle splits the run in two.
    const int64_t finish = held.Finish;
    held.Finish = Offset - 1;
    FRanges.emplace_hint(std::next(range), Offset + 1, TRange{finish, true});
  }
  --FCount;
  return true;
}

bool TLockedRanges::Covers(int64_t Offset, int64_t Length) const {
  if (Length < 1) return false;
  auto range = Holding(FRanges, Offset);
  // Only a run may be entered at a byte other than its start.
  if (range == FRanges.end() || (!range->second.ByteWise && range->first != Offset)) {
    return false;
  }
  int64_t at = Offset;    // the first byte still to cover
  int64_t left = Length;  // the bytes still to cover
  for (;;) {
    const TRange& held = range->second;
    // Unsigned, so that the bytes from at to Finish are compared without overflow.
    const uint64_t beyond = static_cast<uint64_t>(held.Finish) - static_cast<uint64_t>(at);
    const uint64_t needed = static_cast<uint64_t>(left - 1);
    // A run ends at any of its bytes; a whole range must end exactly at the last byte.
    if (beyond >= needed) return held.ByteWise || beyond == needed;
    // The next range must start right after this one (compared so that a range ending at the
    // largest offset does not overflow).
    ++range;
    if (range == FRanges.end() || range->first - 1 != held.Finish) return false;
    left -= static_cast<int64_t>(beyond + 1);
    at = range->first;
  }
}

bool TLockedRanges::RemoveCover(int64_t Offset, int64_t Length) {
  if (!Covers(Offset, Length)) return false;
  // Covered, so every byte to the last one is locked and the sum cannot overflow.
  const int64_t last = Offset + (Length - 1);
  auto range = Holding(FRanges, Offset);
  if (range->first < Offset) {
    // Entered inside a run: its bytes before Offset stay, and those after the last too.
    TRange& held = range->second;
    const int64_t finish = held.Finish;
    held.Finish = Offset - 1;
    if (finish > last) {
      FRanges.emplace_hint(std::next(range), last + 1, TRange{finish, true});
      FCount -= Span(Offset, last);
      return true;
    }
    FCount -= Span(Offset, finish);
    ++range;
  }
  while (range != FRanges.end() && range->second.Finish <= last) {
    FCount -= RangeCount(range->first, range->second);
    range = FRanges.erase(range);
  }
  if (range != FRanges.end() && range->first <= last) {
    // A run reaching past the last byte keeps its bytes after it.
    FCount -= Span(range->first, last);
    MoveStart(range, last + 1);
  }
  return true;
}

bool TLockedRanges::IndexOf(int64_t Offset, size_t& Index) const {
  Index = 0;
  auto range = FRanges.begin();
  for (; range != FRanges.end() && range->first < Offset; ++range) {
    if (range->second.ByteWise && range->second.Finish >= Offset) {
      Index += Span(range->first, Offset) - 1;
      return true;
    }
    Index += RangeCount(range->first, range->second);
  }
  return range != FRanges.end() && range->first == Offset;
}

void TLockedRanges::Clear() {
  FRanges.clear();
  FCount = 0;
}

}  // namespace zplat
