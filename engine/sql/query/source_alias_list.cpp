/*
 * Keeps names sorted without regard to case: Add inserts where Find's binary search ends, which
 * preserves the order Find relies on.
 */
#include "engine/sql/query/source_alias_list.h"

#include <algorithm>

#include "platform/win/locale_text.h"

namespace zeltim {

void TSourceAliasStringList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const std::string& A, const std::string& B) {
    return zplat::CompareNoCase(A, B) < 0;
  });
}

bool TSourceAliasStringList::Find(std::string_view S, int& Index) const {
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int compared = zplat::CompareNoCase(FItems[static_cast<size_t>(middle)], S);
    if (compared < 0) {
      low = middle + 1;
    } else {
      // An equal item lowers high too: in A, B, C a search for "b" matches at 1, tries 0, and ends
      // with low at 1.
      high = middle - 1;
      if (compared == 0) {
        found = true;
        // Without duplicates the first equal item is the one; with them any will do.
        if (FDuplicates) low = middle;
      }
    }
  }
  Index = low;
  return found;
}

int TSourceAliasStringList::Add(std::string Value) {
  int index = 0;
  // Find must be called first, as it also sets the insertion place.
  if (Find(Value, index) && !FDuplicates) return index;
  FItems.insert(FItems.begin() + index, std::move(Value));
  return index;
}

}  // namespace zeltim
