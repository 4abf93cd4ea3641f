#include "platform/win/locked_ranges.h"

#include <iterator>

namespace zplat {
namespace {

// The range of Ranges that holds byte Offset, or Ranges.end().
template <class TMap>
auto Holding(TMap& Ranges, int64_t Offset) -> decltype(Ranges.begin()) {
  auto range = Ranges.lower_bound(Offset);
  return range != Ranges.end() && range->second.Start <= Offset ? range : Ranges.end();
}

// Bytes From to To (inclusive) counted without overflow, whatever their signs.
size_t Span(int64_t From, int64_t To) {
  return static_cast<size_t>(static_cast<uint64_t>(To) - static_cast<uint64_t>(From)) + 1;
}

// Whether a stored range answers byte by byte: a run, or a range of a single byte.
template <class TEntry>
bool IsRun(const TEntry& Range) {
  return Range.second.ByteWise || Range.second.Start == Range.first;
}

}  // namespace

size_t TLockedRanges::RangeCount(const TRanges::value_type& Range) {
  return Range.second.ByteWise ? Span(Range.second.Start, Range.first) : 1;
}

void TLockedRanges::MoveFinish(TRanges::iterator Range, int64_t NewFinish) {
  const auto hint = std::next(Range);
  auto node = FRanges.extract(Range);
  node.key() = NewFinish;
  FRanges.insert(hint, std::move(node));
}

bool TLockedRanges::Overlaps(int64_t Offset, int64_t Finish) const {
  const auto range = FRanges.lower_bound(Offset);
  return range != FRanges.end() && range->second.Start <= Finish;
}

void TLockedRanges::Add(int64_t Offset, int64_t Finish, bool ByteWise) {
  // A single byte answers as a byte of a run does, so it is stored as one; and a run joins a
  // run that ends right before it or starts right after it. The records a change locks one
  // after another then share one node instead of taking one each.
  if (!ByteWise && Offset != Finish) {
    FRanges.emplace(Finish, TRange{Offset, false});
    ++FCount;
    return;
  }
  FCount += Span(Offset, Finish);
  // The caller checked that the bytes are free, so no range ends at Finish, and the
  // neighbours lie strictly below Offset and above Finish: the steps of one cannot overflow.
  const auto next = FRanges.upper_bound(Finish);
  const bool joinsNext = next != FRanges.end() && IsRun(*next) && next->second.Start - 1 == Finish;
  auto before = next;
  const bool joinsBefore =
      next != FRanges.begin() && IsRun(*--before) && before->first == Offset - 1;
  if (joinsNext) {
    next->second.ByteWise = true;
    next->second.Start = joinsBefore ? before->second.Start : Offset;
    if (joinsBefore) FRanges.erase(before);
    return;
  }
  if (joinsBefore) {
    before->second.ByteWise = true;
    MoveFinish(before, Finish);
    return;
  }
  FRanges.emplace_hint(next, Finish, TRange{Offset, true});
}

bool TLockedRanges::LengthAt(int64_t Offset, int64_t& Length) const {
  const auto range = Holding(FRanges, Offset);
  if (range == FRanges.end()) return false;
  if (range->second.ByteWise) {
    Length = 1;
    return true;
  }
  if (range->second.Start != Offset) return false;
  Length = range->first - range->second.Start + 1;
  return true;
}

bool TLockedRanges::RemoveAt(int64_t Offset) {
  const auto range = Holding(FRanges, Offset);
  if (range == FRanges.end()) return false;
  TRange& held = range->second;
  const int64_t finish = range->first;
  if (!held.ByteWise || held.Start == finish) {
    if (held.Start != Offset) return false;
    FRanges.erase(range);
  } else if (Offset == held.Start) {
    ++held.Start;
  } else if (Offset == finish) {
    MoveFinish(range, finish - 1);
  } else {
    // A byte in the middle splits the run in two.
    const int64_t start = held.Start;
    held.Start = Offset + 1;
    FRanges.emplace_hint(range, Offset - 1, TRange{start, true});
  }
  --FCount;
  return true;
}

bool TLockedRanges::Covers(int64_t Offset, int64_t Length) const {
  if (Length < 1) return false;
  auto range = Holding(FRanges, Offset);
  // Only a run may be entered at a byte other than its start.
  if (range == FRanges.end() || (!range->second.ByteWise && range->second.Start != Offset)) {
    return false;
  }
  int64_t at = Offset;    // the first byte still to cover
  int64_t left = Length;  // the bytes still to cover
  for (;;) {
    const int64_t finish = range->first;
    const bool byteWise = range->second.ByteWise;
    // Unsigned, so that the bytes from at to the range's last are compared without overflow.
    const uint64_t beyond = static_cast<uint64_t>(finish) - static_cast<uint64_t>(at);
    const uint64_t needed = static_cast<uint64_t>(left - 1);
    // A run ends at any of its bytes; a whole range must end exactly at the last byte.
    if (beyond >= needed) return byteWise || beyond == needed;
    // The next range must start right after this one (compared so that a range ending at the
    // largest offset does not overflow).
    ++range;
    if (range == FRanges.end() || range->second.Start - 1 != finish) return false;
    left -= static_cast<int64_t>(beyond + 1);
    at = range->second.Start;
  }
}

bool TLockedRanges::RemoveCover(int64_t Offset, int64_t Length) {
  if (!Covers(Offset, Length)) return false;
  // Covered, so every byte to the last one is locked and the sum cannot overflow.
  const int64_t last = Offset + (Length - 1);
  auto range = Holding(FRanges, Offset);
  if (range->second.Start < Offset) {
    // Entered inside a run: its bytes before Offset stay, and those after the last too.
    const int64_t start = range->second.Start;
    const int64_t finish = range->first;
    if (finish > last) {
      range->second.Start = last + 1;
      FRanges.emplace_hint(range, Offset - 1, TRange{start, true});
      FCount -= Span(Offset, last);
      return true;
    }
    FCount -= Span(Offset, finish);
    const auto next = std::next(range);
    MoveFinish(range, Offset - 1);
    range = next;
  }
  while (range != FRanges.end() && range->first <= last) {
    FCount -= RangeCount(*range);
    range = FRanges.erase(range);
  }
  if (range != FRanges.end() && range->second.Start <= last) {
    // A run reaching past the last byte keeps its bytes after it.
    FCount -= Span(range->second.Start, last);
    range->second.Start = last + 1;
  }
  return true;
}

bool TLockedRanges::IndexOf(int64_t Offset, size_t& Index) const {
  Index = 0;
  auto range = FRanges.begin();
  for (; range != FRanges.end() && range->second.Start < Offset; ++range) {
    if (range->second.ByteWise && range->first >= Offset) {
      Index += Span(range->second.Start, Offset) - 1;
      return true;
    }
    Index += RangeCount(*range);
  }
  return range != FRanges.end() && range->second.Start == Offset;
}

void TLockedRanges::Clear() {
  FRanges.clear();
  FCount = 0;
}

}  // namespace zplat
