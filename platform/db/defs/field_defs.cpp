/*
 * Builds and changes the descriptions of a dataset's fields. The setters store a value and report
 * it with Changed(false), while Add and Assign wrap several changes in BeginUpdate and EndUpdate
 * so that they form one update. The collection creates its own items through the factory passed to
 * its constructor. Setting a type resets size and precision, so the type has to be set before
 * them.
 */
#include "platform/db/defs/field_defs.h"

#include "platform/db/components/database_error.h"

namespace zplat {

TFieldDef::TFieldDef(TCollection* Collection) : TNamedItem(Collection) {}

int TFieldDef::DefaultSize(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return 20;
    case ftBytes:
    case ftVarBytes:
      return 16;
    case ftBCD:
      return 4;
    case ftArray:
      return 10;
    case ftGuid:
      return 38;
    default:
      return 0;
  }
}

// Overwrites an earlier size and precision: a ftString of size 50 that is set to ftBCD ends with
// size 4 and precision 0.
void TFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  FSize = DefaultSize(Value);
  FPrecision = 0;
  Changed(false);
}

void TFieldDef::SetSize(int Value) {
  FSize = Value;
  Changed(false);
}

void TFieldDef::SetPrecision(int Value) {
  FPrecision = Value;
  Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes Value) {
  FAttributes = Value;
  Changed(false);
}

void TFieldDef::SetRequired(bool Value) {
  // Touches only the faRequired bit; the other attributes keep their values.
  SetAttributes(Value ? TFieldAttributes(FAttributes | faRequired)
                      : TFieldAttributes(FAttributes & ~faRequired));
}

void TFieldDef::SetInternalCalcField(bool Value) {
  FInternalCalcField = Value;
  Changed(false);
}

void TFieldDef::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TFieldDef*>(Source);
  if (!other) return TNamedItem::Assign(Source);
  // A definition may stand alone without a collection, hence the null checks. The fields are
  // copied directly, since SetDataType would reset the size.
  if (Collection()) Collection()->BeginUpdate();
  try {
    FFieldNo = other->FFieldNo;
    SetName(other->Name());
    FDataType = other->FDataType;
    FSize = other->FSize;
    FPrecision = other->FPrecision;
    FAttributes = other->FAttributes;
    FInternalCalcField = other->FInternalCalcField;
    Changed(false);
  } catch (...) {
    if (Collection()) Collection()->EndUpdate();
    throw;
  }
  if (Collection()) Collection()->EndUpdate();
}

TFieldDefs::TFieldDefs(TComponent* DataSet)
    : TDefCollection(DataSet, [](TCollection* c) { return new TFieldDef(c); }) {}

TFieldDef* TFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required,
                           int FieldNo) {
  BeginUpdate();
  TFieldDef* def = nullptr;
  try {
    def = AddFieldDef();
    def->SetName(Name);
    def->SetDataType(DataType);
    def->SetSize(Size);
    def->SetRequired(Required);
    // The new item is already counted, so the fourth definition added with FieldNo 0 gets number
    // 4.
    def->SetFieldNo(FieldNo ? FieldNo : Count());
  } catch (...) {
    // Removes the half-filled definition while the update is still open; def is null, and the
    // delete harmless, if AddFieldDef itself threw.
    delete def;
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

TFieldDef* TFieldDefs::Find(std::string_view Name) const {
  TNamedItem* item = TDefCollection::Find(Name);
  if (!item) DatabaseErrorFmt("Field '%s' not found", {Name}, DataSet());
  return static_cast<TFieldDef*>(item);
}

}  // namespace zplat
