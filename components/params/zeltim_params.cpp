// The parameter collection: lookup by name, copies between collections, values by name
// lists, comparison, and the statement scan that makes one parameter per marker.
#include "components/params/zeltim_params.h"

#include "components/script/statement_scanner.h"
#include "platform/db/components/component.h"
#include "platform/db/components/database_error.h"
#include "platform/db/components/name_list.h"
#include "platform/db/params/params.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

using namespace zplat;

// Every item the collection makes itself is a TZELTIMParam, which the static_cast in CreateParam
// relies on. The owner is only pointed at, not owned.
TZELTIMParams::TZELTIMParams(TComponent* Owner)
    : TCollection([](TCollection* c) { return new TZELTIMParam(c); }), FOwner(Owner) {}

TPersistent* TZELTIMParams::Owner() const { return FOwner; }

TZELTIMParam* TZELTIMParams::Items(int Index) const {
  // For a repeated name this is not the item at Index: with id, name, id, Items(2) answers the
  // item at 0. SetItem, by contrast, writes to the item at Index itself.
  return ItemAs<TZELTIMParam>(*this, Index)->Ref();
}

void TZELTIMParams::SetItem(int Index, TZELTIMParam* Value) {
  ItemAs<TZELTIMParam>(*this, Index)->Assign(Value);
}

TZELTIMParam* TZELTIMParams::CreateParam(TFieldType FldType, const std::string& ParamName) {
  auto* param = static_cast<TZELTIMParam*>(Add());
  // Naming comes before typing, because SetDataType works through Ref(). Adding a second "id"
  // therefore sets the type of the first one and clears its value, and the new item then reads as
  // that first one.
  param->SetName(ParamName);
  param->SetDataType(FldType);
  return param;
}

TZELTIMParam* TZELTIMParams::FindParam(std::string_view Value) const {
  for (int i = 0; i < Count(); ++i) {
    // Takes the raw item, not Items(): that would call Ref(), which calls FindParam again without
    // end.
    auto* param = ItemAs<TZELTIMParam>(*this, i);
    if (SameText(param->Name(), Value)) return param;
  }
  return nullptr;
}

TZELTIMParam* TZELTIMParams::ParamByName(std::string_view Value) const {
  TZELTIMParam* param = FindParam(Value);
  if (!param) DatabaseErrorFmt("Parameter '%s' not found", {Value}, FOwner);
  return param;
}

void TZELTIMParams::AssignValues(const TZELTIMParams& Value) {
  for (int i = 0; i < Value.Count(); ++i) {
    auto* source = ItemAs<TZELTIMParam>(Value, i);
    // The target is the first of its name, so the value reaches all its markers. Assign copies the
    // name too, so a target "id" matched by a source "ID" takes the source's letter case. Source
    // names not found here are skipped.
    if (TZELTIMParam* target = FindParam(source->Name())) target->Assign(source);
  }
}

void TZELTIMParams::AssignValues(const TParams& Value) {
  for (int i = 0; i < Value.Count(); ++i) {
    TParam* source = Value.Items(i);
    if (TZELTIMParam* target = FindParam(source->Name())) target->Assign(source);
  }
}

bool TZELTIMParams::IsEqual(const TZELTIMParams& Value) const {
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    // Items answers the first parameter of a name, so a repeated marker compares the shared type
    // and value, not its own unused fields.
    const TZELTIMParam* a = Items(i);
    const TZELTIMParam* b = Value.Items(i);
    if (!(a->Value() == b->Value()) || a->Name() != b->Name() || a->DataType() != b->DataType() ||
        a->IsNull() != b->IsNull() || a->Bound() != b->Bound()) {
      return false;
    }
  }
  return true;
}

TVariant TZELTIMParams::GetParamValue(std::string_view ParamName) const {
  // A ";" anywhere selects the array form: "a;b" gives an array of two values in that order. A
  // name not found raises the error of ParamByName instead of leaving a gap.
  if (ParamName.find(';') == std::string_view::npos) return ParamByName(ParamName)->Value();
  std::vector<TVariant> values;
  for (std::string_view name : SplitNameList(ParamName)) {
    values.push_back(ParamByName(name)->Value());
  }
  return TVariant(std::move(values));
}

void TZELTIMParams::SetParamValue(std::string_view ParamName, const TVariant& Value) {
  if (ParamName.find(';') == std::string_view::npos) {
    ParamByName(ParamName)->SetValue(Value);
    return;
  }
  const std::vector<std::string_view> names = SplitNameList(ParamName);
  // Values pair with names by position from 0, so Value must be an array with an element for each
  // name: "a;b" with 1 and 2 sets a to 1 and b to 2. Names are set in turn, so an error at b comes
  // after a has changed.
  for (size_t i = 0; i < names.size(); ++i) ParamByName(names[i])->SetValue(Value[int(i)]);
}

void TZELTIMParams::AssignTo(TPersistent* Dest) {
  if (auto* params = dynamic_cast<TZELTIMParams*>(Dest)) return params->Assign(this);
  TCollection::AssignTo(Dest);
}

void TZELTIMParams::ScanStatement(std::string_view SQL, size_t& Pos, int32_t& Line, int32_t& Column,
                                  int32_t& StmtLine, int32_t& StmtColumn, bool CreateParams,
                                  std::string& Statement) {
  // Cleared before the scan, so if scanning throws, the old parameters are already gone.
  if (CreateParams) Clear();
  TScriptPosition position{.Pos = Pos, .Line = Line, .Column = Column};
  std::vector<std::string> names;
  ScanScriptStatement(SQL, position, StmtLine, StmtColumn, Statement, names);
  // The scan works on a copy of the position, so an exception leaves the caller's Pos, Line and
  // Column where they were.
  Pos = position.Pos;
  Line = position.Line;
  Column = position.Column;
  if (!CreateParams) return;
  BeginUpdate();
  try {
    // Repeated markers get a parameter each: id, name, id makes three, and setting id once serves
    // both of its markers. Being ftUnknown, they take their type from the first value set.
    for (const std::string& name : names) CreateParam(ftUnknown, name);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TZELTIMParams::ClearParamRefs() {
  // An item joins the collection from its base class's constructor, before it is a
  // parameter; it starts without a reference anyway.
  for (int i = 0; i < Count(); ++i) {
    // The base class's Items is named on purpose: this class's own goes through Ref(), which would
    // fill the references again while they are being cleared.
    if (auto* param = dynamic_cast<TZELTIMParam*>(TCollection::Items(i)))
      param->FParamRef = nullptr;
  }
}

void TZELTIMParams::Update(TCollectionItem* Item) {
  // Cleared before the base class runs, so anything it calls that reads a parameter searches anew.
  ClearParamRefs();
  TCollection::Update(Item);
}

void TZELTIMParams::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  // An item leaving may be the first of its name; one joining may come before another.
  ClearParamRefs();
  TCollection::Notify(Item, Action);
}

}  // namespace zeltim
