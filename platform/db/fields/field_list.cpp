/*
 * Searches the list linearly, so when several fields fit, the first in field order wins.
 */
#include "platform/db/fields/field_list.h"

#include <algorithm>

#include "platform/db/fields/field.h"
#include "platform/rtl/text_compare.h"

namespace zplat {

// A field that is not in the list is ignored.
void TFields::Remove(TField* Field) {
  auto it = std::find(FList.begin(), FList.end(), Field);
  if (it != FList.end()) FList.erase(it);
}

int TFields::IndexOf(const TField* Field) const {
  auto it = std::find(FList.begin(), FList.end(), Field);
  return it == FList.end() ? -1 : int(it - FList.begin());
}

TField* TFields::FindField(std::string_view FieldName) const {
  for (TField* f : FList)
    if (SameText(f->FieldName(), FieldName)) return f;
  return nullptr;
}

// Unbound fields hold number 0 and calculated ones -1, so these numbers do not identify one
// particular field.
TField* TFields::FieldByNumber(int FieldNo) const {
  for (TField* f : FList)
    if (f->FieldNo() == FieldNo) return f;
  return nullptr;
}

}  // namespace zplat
