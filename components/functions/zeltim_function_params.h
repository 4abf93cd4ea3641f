// TZELTIMFunctionParams and TZELTIMFunctionParam: the positional, unnamed parameter types of
// one custom SQL function. Like every part of a declaration they change only while the engine
// is inactive, the collection's own add, delete, clear and move included.
#pragma once

#include <cstdint>

#include "platform/db/collections/collection.h"
#include "platform/db/types/field_type.h"

namespace zeltim {

class TZELTIMFunctionParam : public zplat::TCollectionItem {
 public:
  // Type unknown. Joining a collection is adding to it: refused while the engine is active.
  explicit TZELTIMFunctionParam(zplat::TCollection* Collection = nullptr);

  zplat::TFieldType DataType() const { return FDataType; }
  // Writing the current type is no change and always allowed.
  void SetDataType(zplat::TFieldType Value);
  // From another parameter: its data type; else the platform's copy.
  void Assign(zplat::TPersistent* Source) override;
  // Moves within the collection, or to another one; the current place is no change.
  void SetIndex(int Value);
  void SetCollection(zplat::TCollection* Value);

  // The engine's type and subtype by the parameter type map; a string is always the string
  // type here, however long its values turn out to be.
  uint8_t EngineDataType() const;
  uint8_t EngineSubType() const;

 private:
  zplat::TFieldType FDataType = zplat::ftUnknown;
};

class TZELTIMFunctionParams : public zplat::TCollection {
 public:
  // Owner is the function the list belongs to.
  explicit TZELTIMFunctionParams(zplat::TPersistent* Owner = nullptr);

  zplat::TPersistent* Owner() const override { return FOwner; }

  TZELTIMFunctionParam* Items(int Index) const;
  void SetItem(int Index, TZELTIMFunctionParam* Value);
  TZELTIMFunctionParam* CreateFunctionParam(zplat::TFieldType DataType);
  // Same count and, position by position, the same data type.
  bool IsEqual(const TZELTIMFunctionParams& Value) const;
  // From another parameter list: a copy of its types (itself: nothing changes).
  void Assign(zplat::TPersistent* Source) override;
  // The collection's own removals, refused while the engine is active; clearing an empty
  // list is no change.
  void Delete(int Index);
  void Clear();

 protected:
  void AssignTo(zplat::TPersistent* Dest) override;

 private:
  zplat::TPersistent* FOwner;
};

}  // namespace zeltim
