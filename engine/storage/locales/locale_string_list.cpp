/*
 * Holds texts sorted without regard to case under a selectable locale and finds them by binary
 * search. Sorting, adding and searching all go through CompareItemText, which is what keeps
 * positions consistent. Changing the locale leaves the items where they are, so Sort has to run
 * before the next Add or lookup can rely on the order.
 */
#include "engine/storage/locales/locale_string_list.h"

#include <algorithm>

#include "engine/storage/values/number_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/win/locale_compare.h"

namespace zeltim {

namespace {

[[noreturn]] void RaiseIndexError(int32_t Index) {
  throw zplat::Exception("List index out of bounds (" + IntegerToText(Index) + ")");
}

}  // namespace

// The reference points into the list's own storage; adding, deleting or sorting can invalidate it
// or put another text behind it.
const std::string& TLocaleStringList::Strings(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
  return FItems[Index];
}

// The place Find answers doubles as the insertion point, so inserting there needs no new sort.
// With dupIgnore the stored spelling wins: adding "The" to a list holding "the" changes nothing.
int32_t TLocaleStringList::Add(std::string_view S) {
  int32_t Index = 0;
  if (Find(S, Index)) {
    if (FDuplicates == TDuplicates::dupIgnore) return Index;
    if (FDuplicates == TDuplicates::dupError)
      throw zplat::Exception("String list does not allow duplicates");
  }
  FItems.insert(FItems.begin() + Index, std::string(S));
  return Index;
}

void TLocaleStringList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
  FItems.erase(FItems.begin() + Index);
}

int TLocaleStringList::CompareItemText(const std::string& A, const std::string& B,
                                       uint16_t Length) const {
  int Result = zplat::CompareLocaleText(FLocaleID, A.c_str(), B.c_str(), Length, true);
  // A locale the engine does not offer cannot compare at all; without this fallback every
  // search would fail and sorting would see no order.
  if (Result == -2) Result = zplat::CompareLocaleText(0, A.c_str(), B.c_str(), Length, true);
  return Result;
}

int TLocaleStringList::CompareLocaleListItems(int32_t Index1, int32_t Index2) const {
  return CompareItemText(Strings(Index1), Strings(Index2), 0);
}

// The sort is stable, so items that compare equal, such as two spellings differing in case, keep
// their relative order.
void TLocaleStringList::Sort() {
  std::stable_sort(
      FItems.begin(), FItems.end(),
      [this](const std::string& A, const std::string& B) { return CompareItemText(A, B, 0) < 0; });
}

template <typename TCompareItem>
bool TLocaleStringList::Search(int32_t Low, int32_t& Index, TCompareItem CompareItem) const {
  int32_t High = Count() - 1;
  bool Result = false;
  while (Low <= High) {
    // Halving the distance rather than the sum keeps the calculation from overflowing.
    int32_t Middle = Low + (High - Low) / 2;
    int C = CompareItem(FItems[Middle]);
    if (C < 0) {
      Low = Middle + 1;
    } else {
      High = Middle - 1;
      if (C == 0) {
        Result = true;
        // Only a list that accepts duplicates goes on to the left for the first equal item.
        if (FDuplicates != TDuplicates::dupAccept) Low = Middle;
      }
    }
  }
  Index = Low;
  return Result;
}

bool TLocaleStringList::Find(std::string_view S, int32_t& Index) const {
  // The comparison needs zero-terminated text, which a string_view does not promise. Copying once
  // here also avoids a copy for each item visited.
  const std::string Text(S);
  return Search(0, Index, [&](const std::string& Item) { return CompareItemText(Item, Text, 0); });
}

bool TLocaleStringList::FindUsingPartials(std::string_view S, int32_t& Index) const {
  const std::string Text(S);
  return Search(0, Index, [&](const std::string& Item) {
    uint16_t Length = 0;
    // For the item "run*" Length is 3, so "running" equals it. The cap keeps a very long item from
    // wrapping the 16-bit length.
    if (!Item.empty() && Item.back() == '*')
      Length = static_cast<uint16_t>(std::min<size_t>(Item.size() - 1, UINT16_MAX));
    return CompareItemText(Item, Text, Length);
  });
}

bool TLocaleStringList::FindPartial(std::string_view S, int32_t& Index,
                                    uint16_t PartialLength) const {
  // A start outside the list is brought back into it rather than read out of bounds.
  int32_t Low = std::clamp(Index, 0, Count());
  const std::string Text(S);
  // With "alpha", "beta" and "bravo", searching "b" over 1 character from Index 0 answers 1; from
  // Index 2 it answers 2, since earlier items are not looked at.
  return Search(Low, Index, [&](const std::string& Item) {
    return CompareItemText(Item, Text, PartialLength);
  });
}

}  // namespace zeltim
