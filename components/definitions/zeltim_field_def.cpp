/*
 * Keeps one field's description and converts it to and from the framework's TFieldDef, and into a
 * live field object. Setters for size, type and attributes announce the change to the collection;
 * copies wrap them in an update bracket. Setting the type also resets the size, so code that sets
 * both must set the type first. The size rule stands apart as a free function, which lets the
 * constructor, the copy and the descriptor builder apply it before they use a size.
 */
#include "components/definitions/zeltim_field_def.h"

#include "components/definitions/update_bracket.h"
#include "components/definitions/zeltim_field_defs.h"
#include "platform/db/components/database_error.h"
#include "platform/db/dataset/dataset.h"
#include "platform/db/defs/field_defs.h"
#include "platform/db/fields/string_field.h"

namespace zeltim {

using namespace zplat;

namespace {

// The size rule is checked before the item joins its collection, so that a refused size
// leaves the collection untouched.
TCollection* CheckedSize(TCollection* Collection, TFieldType DataType, int Size) {
  ValidateFieldSize(DataType, Size);
  return Collection;
}

}  // namespace

// Size 0 is valid for ftBCD and for types that take no size, but not for strings, bytes or GUIDs:
// ftString passes with 1 and 512 and raises with 0 and 513. ftUnknown falls under the default and
// accepts only 0.
void ValidateFieldSize(TFieldType DataType, int Size) {
  bool valid;
  switch (DataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
      valid = Size >= 1 && Size <= 512;
      break;
    case ftBCD:
      // Decimals become one byte of the engine's descriptor: a negative size must not pass.
      valid = Size >= 0 && Size <= 32;
      break;
    default:
      valid = Size == 0;
  }
  if (!valid) DatabaseError("Invalid field size");
}

TZELTIMFieldDef::TZELTIMFieldDef(TCollection* Collection) : TNamedItem(Collection) {}

// The size check sits in the base initializer because the base is built before any member, and
// building it is what joins the collection.
TZELTIMFieldDef::TZELTIMFieldDef(TCollection* Collection, const std::string& Name,
                                 TFieldType DataType, int Size, bool Required,
                                 const std::string& DefaultValue, const std::string& MinValue,
                                 const std::string& MaxValue, const std::string& Description,
                                 TFieldCharCase CharCase, uint8_t Compression, int FieldNo)
    : TNamedItem(CheckedSize(Collection, DataType, Size)),
      FFieldNo(FieldNo),
      FSize(Size),
      FDataType(DataType),
      FAttributes(Required ? faRequired : 0),
      FDefaultValue(DefaultValue),
      FMinValue(MinValue),
      FMaxValue(MaxValue),
      FDescription(Description),
      FCharCase(CharCase),
      FCompression(Compression) {
  // Set last, when the members hold their values. If it raises, the language destroys the members
  // and the base again.
  SetName(Name);
}

void TZELTIMFieldDef::SetSize(int Value) {
  FSize = Value;
  Changed(false);
  // A definition may be filled in stages: with no type yet, or with size 0, nothing is checked. A
  // string of size 0 therefore passes here and is refused when its descriptor is built.
  if (FDataType != ftUnknown && FSize != 0) ValidateFieldSize(FDataType, FSize);
}

void TZELTIMFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  // Written straight to the member, so one announcement covers type and size and the size rule is
  // not run. Any size set earlier is lost.
  FSize = TFieldDef::DefaultSize(Value);
  Changed(false);
}

void TZELTIMFieldDef::SetAttributes(TFieldAttributes Value) {
  FAttributes = Value;
  Changed(false);
}

// Touches the required bit alone, leaving flags such as read-only and fixed as they are.
void TZELTIMFieldDef::SetRequired(bool Value) {
  SetAttributes(Value ? TFieldAttributes(FAttributes | faRequired)
                      : TFieldAttributes(FAttributes & ~faRequired));
}

// The collection may be null or of another kind; the dynamic cast turns both into a null class,
// which CreateField reports as an unknown type.
TFieldClass TZELTIMFieldDef::FieldClass() const {
  auto* defs = dynamic_cast<TZELTIMFieldDefs*>(Collection());
  if (!defs) return nullptr;
  return defs->Table()->GetFieldClass(FDataType);
}

TField* TZELTIMFieldDef::CreateField(TComponent* Owner, const std::string& FieldName) {
  TFieldClass fieldClass = FieldClass();
  if (!fieldClass) DatabaseErrorFmt("Field '%s' is of an unknown type", {Name()});
  TField* field = fieldClass(Owner);
  try {
    field->SetSize(FSize);
    field->SetFieldName(FieldName.empty() ? Name() : FieldName);
    field->SetRequired(FAttributes & faRequired);
    field->SetReadOnly(FAttributes & faReadonly);
    // The field class fixes the data type: a wide-string definition gets the 8-bit string
    // field, whose type is ftString (or ftFixedChar when fixed-length).
    if (auto* text = dynamic_cast<TStringField*>(field);
        text && (FDataType == ftFixedChar || (FAttributes & faFixed)))
      text->SetFixedChar(true);
    // The static cast holds because FieldClass gave a class only after its dynamic cast to the
    // same type succeeded. The field joins the table last, with its size, name and flags already
    // set.
    field->SetDataSet(static_cast<TZELTIMFieldDefs*>(Collection())->Table());
  } catch (...) {
    delete field;
    throw;
  }
  return field;
}

void TZELTIMFieldDef::AssignFrom(int FieldNo, const std::string& Name, TFieldType DataType,
                                 int Size, TFieldAttributes Attributes,
                                 const TZELTIMFieldDef* Extras) {
  // What can be refused (the size, a name another item has) is settled before anything
  // changes, so a refused assignment leaves the item as it was.
  if (DataType != ftUnknown && Size != 0) ValidateFieldSize(DataType, Size);
  InUpdate(Collection(), [&] {
    SetName(Name);
    SetFieldNo(FieldNo);
    // Type before size: SetDataType overwrites the size with the type's default, so a string size
    // of 40 set first would be lost.
    SetDataType(DataType);
    SetSize(Size);
    SetAttributes(Attributes);
    // A framework source passes null here, and the texts, character case and compression then keep
    // what the item already held.
    if (Extras) {
      FDefaultValue = Extras->FDefaultValue;
      FMinValue = Extras->FMinValue;
      FMaxValue = Extras->FMaxValue;
      FDescription = Extras->FDescription;
      FCharCase = Extras->FCharCase;
      FCompression = Extras->FCompression;
    }
  });
}

void TZELTIMFieldDef::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TZELTIMFieldDef*>(Source)) {
    AssignFrom(other->FFieldNo, other->Name(), other->FDataType, other->FSize, other->FAttributes,
               other);
  } else if (auto* def = dynamic_cast<TFieldDef*>(Source)) {
    AssignFrom(def->FieldNo(), def->Name(), def->DataType(), def->Size(), def->Attributes(),
               nullptr);
  } else {
    // Not the named item's Assign: it would take any named item's name.
    TPersistent::Assign(Source);
  }
}

void TZELTIMFieldDef::AssignTo(TPersistent* Dest) {
  auto* def = dynamic_cast<TFieldDef*>(Dest);
  // Only a TFieldDef is filled here. The default, limits, description, character case and
  // compression are not handed over, so a trip through a TFieldDef does not carry them.
  if (!def) return TNamedItem::AssignTo(Dest);
  InUpdate(def->Collection(), [&] {
    def->SetName(Name());
    def->SetFieldNo(FFieldNo);
    def->SetDataType(FDataType);
    def->SetSize(FSize);
    def->SetPrecision(0);
    def->SetAttributes(FAttributes);
    def->SetInternalCalcField(false);
  });
}

}  // namespace zeltim
