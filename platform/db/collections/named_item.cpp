#include "platform/db/collections/named_item.h"

#include <typeinfo>

#include "platform/db/collections/def_collection.h"
#include "platform/db/components/database_error.h"
#include "platform/rtl/text_compare.h"

namespace zplat {

void TNamedItem::SetName(const std::string& Value) {
  if (Value == FName) return;
  auto* defs = dynamic_cast<TDefCollection*>(Collection());
  if (defs && !Value.empty() && !SameText(Value, FName) && defs->IndexOf(Value) >= 0)
    DatabaseErrorFmt("Duplicate name '%s' in %s", {Value, defs->ClassName()});
  FName = Value;
  Changed(false);
}

void TNamedItem::Assign(TPersistent* Source) {
  // Only between items of one class: a named item of another class (an index definition
  // given to a field definition, or a class that copies itself through AssignTo) must not
  // pass with its name alone.
  auto* other = dynamic_cast<TNamedItem*>(Source);
  if (other && typeid(*other) == typeid(*this)) {
    SetName(other->FName);
    return;
  }
  TCollectionItem::Assign(Source);
}

}  // namespace zplat
