/*
 * Keeps strings in a vector whose order is either the caller's or, once sorted, the one Compare
 * defines. Sorting, binary search and linear lookup all rest on Compare, so they agree on what
 * counts as equal. In a sorted list Add takes its place from Find, and Put and Insert are refused
 * because they could break the order. Edits report through Changed, which fires OnChange at once
 * or, inside an update bracket, leaves a flag for EndUpdate.
 */
#include "platform/rtl/string_list.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text_compare.h"

namespace zplat {
namespace {

[[noreturn]] void IndexError(int Index) {
  throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
}

}  // namespace

const std::string& TStringList::Get(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[size_t(Index)];
}

void TStringList::Put(int Index, std::string Value) {
  if (FSorted) throw Exception("Operation not allowed on sorted list");
  if (Index < 0 || Index >= Count()) IndexError(Index);
  FItems[size_t(Index)] = std::move(Value);
  Changed();
}

int TStringList::Add(std::string Value) {
  int index = Count();
  if (FSorted) {
    // Find overwrites index with the insert place even when it answers false. An unsorted list
    // skips this, so it appends and never applies FDuplicates.
    if (Find(Value, index)) {
      if (FDuplicates == TDuplicates::dupIgnore) return index;
      if (FDuplicates == TDuplicates::dupError)
        throw Exception("String list does not allow duplicates");
    }
  }
  FItems.insert(FItems.begin() + index, std::move(Value));
  Changed();
  return index;
}

void TStringList::Insert(int Index, std::string Value) {
  if (FSorted) throw Exception("Operation not allowed on sorted list");
  // Index may equal Count() here, which appends.
  if (Index < 0 || Index > Count()) IndexError(Index);
  FItems.insert(FItems.begin() + Index, std::move(Value));
  Changed();
}

void TStringList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TStringList::AddStrings(const TStringList& Other) {
  BeginUpdate();
  for (const std::string& s : Other.FItems) Add(s);
  EndUpdate();
}

int TStringList::Compare(std::string_view A, std::string_view B) const {
  if (FCaseSensitive) return A.compare(B) < 0 ? -1 : (A == B ? 0 : 1);
  return CompareText(A, B);
}

int TStringList::IndexOf(std::string_view Value) const {
  if (FSorted) {
    int index;
    return Find(Value, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (Compare(FItems[size_t(i)], Value) == 0) return i;
  return -1;
}

// Needs items already ordered by the current Compare. Looking for "d" in "a", "c", "e" moves lo to
// 2, then hi to 1, and Index becomes 2, the place before "e".
bool TStringList::Find(std::string_view Value, int& Index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(FItems[size_t(mid)], Value);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With duplicates accepted the first equal item is the answer.
        if (FDuplicates != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

void TStringList::Sort() {
  std::stable_sort(
      FItems.begin(), FItems.end(),
      [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sorting comes before the flag, since Find relies on the order from then on. Equal items
  // already in the list stay.
  if (Value) Sort();
  FSorted = Value;
  Changed();
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  // The order depends on case sensitivity, so a sorted list must be sorted again or Find would
  // miss items.
  if (FSorted) Sort();
}

std::string TStringList::Text() const {
  std::string out;
  for (const std::string& s : FItems) {
    out += s;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view Value) {
  BeginUpdate();
  Clear();
  size_t start = 0;
  // A break at the very end adds no empty item, but an empty line inside does: "a\r\n\r\nb" gives
  // "a", "" and "b".
  while (start < Value.size()) {
    size_t end = Value.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = Value.size();
    Add(std::string(Value.substr(start, end - start)));
    if (end < Value.size() && Value[end] == '\r' && end + 1 < Value.size() &&
        Value[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  EndUpdate();
}

void TStringList::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
    // Cleared before the handler runs, so changes the handler makes in a bracket of its own are
    // noted afresh.
    FChangedInUpdate = false;
    if (OnChange) OnChange(this);
  }
}

void TStringList::Changed() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
  } else if (OnChange) {
    OnChange(this);
  }
}

}  // namespace zplat
