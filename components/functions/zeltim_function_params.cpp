/*
 * Keeps the parameter types of one custom function as an ordered list and derives the engine's
 * codes from them on demand through EngineParamType, storing none. Changes pass
 * RequireInactiveEngine before they touch a field or the platform's collection, so a refused one
 * leaves the list as it was. The setters for type, index and collection return early when the
 * value is already the current one, while both Assign methods check the engine first.
 */
#include "components/functions/zeltim_function_params.h"

#include "components/functions/inactive_engine.h"
#include "components/definitions/engine_type_map.h"

namespace zeltim {

using namespace zplat;

// The base starts with no collection, so joining happens here, after the check, and not inside the
// base constructor.
TZELTIMFunctionParam::TZELTIMFunctionParam(TCollection* Collection) : TCollectionItem(nullptr) {
  // Checked before joining, so a refused parameter never shows in the list.
  if (Collection) {
    RequireInactiveEngine();
    TCollectionItem::SetCollection(Collection);
  }
}

void TZELTIMFunctionParam::SetDataType(TFieldType Value) {
  if (Value == FDataType) return;
  RequireInactiveEngine();
  FDataType = Value;
  Changed(false);
}

void TZELTIMFunctionParam::Assign(TPersistent* Source) {
  RequireInactiveEngine();
  if (auto* param = dynamic_cast<TZELTIMFunctionParam*>(Source)) {
    FDataType = param->FDataType;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TZELTIMFunctionParam::SetIndex(int Value) {
  if (Value == Index()) return;
  RequireInactiveEngine();
  TCollectionItem::SetIndex(Value);
}

void TZELTIMFunctionParam::SetCollection(TCollection* Value) {
  if (Value == Collection()) return;
  RequireInactiveEngine();
  TCollectionItem::SetCollection(Value);
}

// 0 when EngineParamType has no engine form for the type, as for ftUnknown.
uint8_t TZELTIMFunctionParam::EngineDataType() const { return EngineParamType(FDataType).DataType; }

uint8_t TZELTIMFunctionParam::EngineSubType() const { return EngineParamType(FDataType).SubType; }

TZELTIMFunctionParams::TZELTIMFunctionParams(TPersistent* Owner)
    : TCollection([](TCollection* c) { return new TZELTIMFunctionParam(c); }), FOwner(Owner) {}

TZELTIMFunctionParam* TZELTIMFunctionParams::Items(int Index) const {
  return ItemAs<TZELTIMFunctionParam>(*this, Index);
}

void TZELTIMFunctionParams::SetItem(int Index, TZELTIMFunctionParam* Value) {
  // Copies the type into the parameter already at Index; Value itself does not join the list.
  Items(Index)->Assign(Value);
}

TZELTIMFunctionParam* TZELTIMFunctionParams::CreateFunctionParam(TFieldType DataType) {
  RequireInactiveEngine();
  auto* param = static_cast<TZELTIMFunctionParam*>(Add());
  param->SetDataType(DataType);
  return param;
}

// Order counts: (ftInteger, ftString) differs from (ftString, ftInteger).
bool TZELTIMFunctionParams::IsEqual(const TZELTIMFunctionParams& Value) const {
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    if (Items(i)->DataType() != Value.Items(i)->DataType()) return false;
  }
  return true;
}

void TZELTIMFunctionParams::Assign(TPersistent* Source) {
  RequireInactiveEngine();
  // The platform's copy clears the target first, which would empty a list copied onto itself.
  if (Source == this) return;
  TCollection::Assign(Source);
}

void TZELTIMFunctionParams::Delete(int Index) {
  Items(Index);  // the index error comes before the engine's state
  RequireInactiveEngine();
  TCollection::Delete(Index);
}

void TZELTIMFunctionParams::Clear() {
  if (Count() == 0) return;
  RequireInactiveEngine();
  TCollection::Clear();
}

void TZELTIMFunctionParams::AssignTo(TPersistent* Dest) {
  // Turns the copy round to the target's own Assign, so its engine check and self test still
  // apply.
  if (auto* params = dynamic_cast<TZELTIMFunctionParams*>(Dest)) return params->Assign(this);
  TCollection::AssignTo(Dest);
}

}  // namespace zeltim
