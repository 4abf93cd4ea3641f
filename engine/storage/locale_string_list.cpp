/*
 * Keeps texts in ascending order of their upper-cased bytes and finds them by binary search. The
 * three Find methods differ in how much of an item they compare and where they start; Search does
 * the halving for them. Add inserts at the position Find reports, so the order holds as long as
 * additions and lookups use the same comparison.
 */
#include "engine/storage/locale_string_list.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace zeltim {

namespace {

[[noreturn]] void RaiseIndexError(int32_t Index) {
  throw zplat::Exception("List index out of bounds (" + std::to_string(Index) + ")");
}

// Bytes outside a to z come back unchanged, so accented letters in 8-bit text stay case-sensitive.
char UpperAscii(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 32) : C; }

// Texts end at their length as at a terminator: bytes past the end read as 0.
int CompareUpperBytes(std::string_view A, std::string_view B, uint16_t Length) {
  // With Length 0 the limit lies one past the longer text, so the end itself is compared: for "ab"
  // and "abc" the limit is 4, and index 2 sets 0 against 'C', giving -1.
  size_t Limit = Length == 0 ? std::max(A.size(), B.size()) + 1 : Length;
  for (size_t I = 0; I < Limit; ++I) {
    // The unsigned cast keeps bytes from 128 up above ASCII; as signed values they would sort
    // before it.
    unsigned char CA = I < A.size() ? static_cast<unsigned char>(UpperAscii(A[I])) : 0;
    unsigned char CB = I < B.size() ? static_cast<unsigned char>(UpperAscii(B[I])) : 0;
    if (CA != CB) return CA < CB ? -1 : 1;
    if (CA == 0) return 0;
  }
  return 0;
}

}  // namespace

const std::string& TLocaleStringList::Strings(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
  return FItems[Index];
}

int32_t TLocaleStringList::Add(std::string_view S) {
  int32_t Index = 0;
  if (Find(S, Index)) {
    if (FDuplicates == TDuplicates::dupIgnore) return Index;
    if (FDuplicates == TDuplicates::dupError)
      throw zplat::Exception("String list does not allow duplicates");
  }
  // When duplicates are accepted, Index is the first equal item, so the new text goes in front of
  // its equals.
  FItems.insert(FItems.begin() + Index, std::string(S));
  return Index;
}

void TLocaleStringList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
  FItems.erase(FItems.begin() + Index);
}

int TLocaleStringList::CompareItemText(std::string_view A, std::string_view B,
                                       uint16_t Length) const {
  return CompareUpperBytes(A, B, Length);
}

int TLocaleStringList::CompareLocaleListItems(int32_t Index1, int32_t Index2) const {
  return CompareItemText(Strings(Index1), Strings(Index2), 0);
}

void TLocaleStringList::Sort() {
  std::stable_sort(
      FItems.begin(), FItems.end(),
      [this](const std::string& A, const std::string& B) { return CompareItemText(A, B, 0) < 0; });
}

// The items must already be sorted by the order CompareItem follows. Items passed by Low are less
// than the text and items beyond High are not, so Low is the insertion point once the two cross.
// With three equal items Middle is 1: dupAccept goes on to High 0, then -1, and answers 0;
// otherwise Low 1 passes High 0 and the answer is 1.
template <typename TCompareItem>
bool TLocaleStringList::Search(int32_t Low, int32_t& Index, TCompareItem CompareItem) const {
  int32_t High = Count() - 1;
  bool Result = false;
  while (Low <= High) {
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
  return Search(0, Index, [&](const std::string& Item) { return CompareItemText(Item, S, 0); });
}

bool TLocaleStringList::FindUsingPartials(std::string_view S, int32_t& Index) const {
  return Search(0, Index, [&](const std::string& Item) {
    uint16_t Length = 0;
    if (!Item.empty() && Item.back() == '*')
      Length = static_cast<uint16_t>(std::min<size_t>(Item.size() - 1, UINT16_MAX));
    return CompareItemText(Item, S, Length);
  });
}

bool TLocaleStringList::FindPartial(std::string_view S, int32_t& Index,
                                    uint16_t PartialLength) const {
  // A start outside the list is brought back into it rather than read out of bounds.
  int32_t Low = std::clamp(Index, 0, Count());
  // Index is a position in the whole list, not an offset from the start. A start equal to Count
  // leaves nothing to search and answers false.
  return Search(Low, Index,
                [&](const std::string& Item) { return CompareItemText(Item, S, PartialLength); });
}

}  // namespace zeltim
