#include "components/functions/zeltim_functions.h"

#include "components/functions/inactive_engine.h"
#include "components/definitions/engine_type_map.h"
#include "platform/db/components/component.h"
#include "platform/db/components/database_error.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

using namespace zplat;

// Functions.

TZELTIMFunction::TZELTIMFunction(TCollection* Collection)
    : TCollectionItem(nullptr), FFunctionParams(std::make_unique<TZELTIMFunctionParams>(this)) {
  // Checked before joining, so a refused function never shows in the list.
  if (Collection) {
    RequireInactiveEngine();
    TCollectionItem::SetCollection(Collection);
  }
}

TZELTIMFunction::~TZELTIMFunction() {
  // Leaves while still whole, so the list sees a function go.
  TCollectionItem::SetCollection(nullptr);
}

TZELTIMFunctions* TZELTIMFunction::Functions() const {
  return dynamic_cast<TZELTIMFunctions*>(Collection());
}

TZELTIMFunction* TZELTIMFunction::Ref() const {
  if (FFunctionRef) return FFunctionRef;
  auto* self = const_cast<TZELTIMFunction*>(this);
  FFunctionRef = self;
  // An unnamed function stands for itself: a new one is unnamed until it is named, and its
  // result type must not land on another.
  if (const TZELTIMFunctions* functions = Functions(); functions && !FName.empty()) {
    if (TZELTIMFunction* first = functions->FindFunction(FName)) FFunctionRef = first;
  }
  return FFunctionRef;
}

void TZELTIMFunction::SetName(const std::string& Value) {
  if (Value == FName) return;
  RequireInactiveEngine();
  FName = Value;
  // Also inside an update bracket, where the list hears of the change only at its end.
  if (TZELTIMFunctions* functions = Functions()) functions->ClearFunctionRefs();
  Changed(false);
}

void TZELTIMFunction::SetResultType(TFieldType Value) {
  TZELTIMFunction* target = Ref();
  if (Value == target->FResultType) return;
  RequireInactiveEngine();
  target->FResultType = Value;
  target->Changed(false);
}

void TZELTIMFunction::SetParams(TZELTIMFunctionParams* Value) { FFunctionParams->Assign(Value); }

void TZELTIMFunction::Assign(TPersistent* Source) {
  RequireInactiveEngine();
  auto* function = dynamic_cast<TZELTIMFunction*>(Source);
  if (!function) return TCollectionItem::Assign(Source);
  if (function == this) return;
  FResultType = function->ResultType();
  SetName(function->Name());
  FFunctionParams->Assign(&function->Params());
  Changed(false);
}

std::string TZELTIMFunction::DisplayName() const {
  const std::string& name = Name();
  return name.empty() ? TCollectionItem::DisplayName() : name;
}

void TZELTIMFunction::SetIndex(int Value) {
  if (Value == Index()) return;
  RequireInactiveEngine();
  TCollectionItem::SetIndex(Value);
  // The first of a name may have changed, also inside an update bracket.
  if (TZELTIMFunctions* functions = Functions()) functions->ClearFunctionRefs();
}

void TZELTIMFunction::SetCollection(TCollection* Value) {
  if (Value == Collection()) return;
  RequireInactiveEngine();
  TCollectionItem::SetCollection(Value);
}

uint8_t TZELTIMFunction::EngineResultType() const { return EngineParamType(ResultType()).DataType; }

uint8_t TZELTIMFunction::EngineResultSubType() const {
  return EngineParamType(ResultType()).SubType;
}

// The list.

TZELTIMFunctions::TZELTIMFunctions(TComponent* Owner)
    : TCollection([](TCollection* c) { return new TZELTIMFunction(c); }), FOwner(Owner) {}

TPersistent* TZELTIMFunctions::Owner() const { return FOwner; }

TZELTIMFunction* TZELTIMFunctions::Items(int Index) const {
  return ItemAs<TZELTIMFunction>(*this, Index)->Ref();
}

void TZELTIMFunctions::SetItem(int Index, TZELTIMFunction* Value) {
  ItemAs<TZELTIMFunction>(*this, Index)->Assign(Value);
}

TZELTIMFunction* TZELTIMFunctions::CreateFunction(TFieldType ResultType,
                                                  const std::string& FunctionName) {
  RequireInactiveEngine();
  auto* function = static_cast<TZELTIMFunction*>(Add());
  // Typed while still unnamed, so the type is its own even when an earlier function has
  // the name.
  function->SetResultType(ResultType);
  function->SetName(FunctionName);
  return function;
}

TZELTIMFunction* TZELTIMFunctions::FindFunction(std::string_view Value) const {
  for (int i = 0; i < Count(); ++i) {
    auto* function = ItemAs<TZELTIMFunction>(*this, i);
    if (SameText(function->FName, Value)) return function;
  }
  return nullptr;
}

TZELTIMFunction* TZELTIMFunctions::FunctionByName(std::string_view Value) const {
  TZELTIMFunction* function = FindFunction(Value);
  if (!function) DatabaseErrorFmt("Function '%s' not found", {Value}, FOwner);
  return function;
}

void TZELTIMFunctions::Assign(TPersistent* Source) {
  RequireInactiveEngine();
  // The platform's copy clears the target first, which would empty a list copied onto itself.
  if (Source == this) return;
  TCollection::Assign(Source);
}

bool TZELTIMFunctions::IsEqual(const TZELTIMFunctions& Value) const {
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TZELTIMFunction* a = Items(i);
    const TZELTIMFunction* b = Value.Items(i);
    if (a->Name() != b->Name() || a->ResultType() != b->ResultType()) return false;
  }
  return true;
}

void TZELTIMFunctions::Delete(int Index) {
  TCollection::Items(Index);  // the index error comes before the engine's state
  RequireInactiveEngine();
  TCollection::Delete(Index);
}

void TZELTIMFunctions::Clear() {
  if (Count() == 0) return;
  RequireInactiveEngine();
  TCollection::Clear();
}

void TZELTIMFunctions::AssignTo(TPersistent* Dest) {
  if (auto* functions = dynamic_cast<TZELTIMFunctions*>(Dest)) return functions->Assign(this);
  TCollection::AssignTo(Dest);
}

void TZELTIMFunctions::ClearFunctionRefs() {
  for (int i = 0; i < Count(); ++i) {
    ItemAs<TZELTIMFunction>(*this, i)->FFunctionRef = nullptr;
  }
}

void TZELTIMFunctions::Update(TCollectionItem* Item) {
  ClearFunctionRefs();
  TCollection::Update(Item);
}

void TZELTIMFunctions::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  // A function leaving may be the first of its name; one joining may come before another.
  ClearFunctionRefs();
  TCollection::Notify(Item, Action);
}

}  // namespace zeltim
