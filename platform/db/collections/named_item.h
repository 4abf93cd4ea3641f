// Collection items with a name, such as field and index definitions; within a definition
// collection names are unique, letter case ignored.
#pragma once

#include <string>

#include "platform/db/collections/collection.h"

namespace zplat {

class TNamedItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;

  const std::string& Name() const { return FName; }
  // In a definition collection, a name another item has raises "Duplicate name '%s' in %s".
  void SetName(const std::string& Value);
  std::string DisplayName() const override { return FName; }

  // From a named item of the same class: the name. Other sources copy themselves (AssignTo)
  // or raise the assign error.
  void Assign(TPersistent* Source) override;

 private:
  std::string FName;
};

}  // namespace zplat
