/*
 * A parameter keeps its value in a variant, with a type, a NULL flag and a Bound flag beside it.
 * The typed writers pass through Store to SetValue, which sets the flags, and the typed readers
 * test IsNull before they convert. The collection finds parameters by a linear search on the name,
 * and its value access by one name or a list of names builds on that search.
 */
#include "platform/db/params/params.h"

#include <vector>

#include "platform/db/components/component.h"
#include "platform/db/components/database_error.h"
#include "platform/db/components/name_list.h"
#include "platform/rtl/text_compare.h"

namespace zplat {

TParam::TParam(TCollection* Collection) : TCollectionItem(Collection) {}

void TParam::SetName(const std::string& Value) {
  FName = Value;
  Changed(false);
}

std::string TParam::DisplayName() const { return FName.empty() ? ClassName() : FName; }

void TParam::SetDataType(TFieldType Value) {
  FDataType = Value;
  // The old value may not suit the new type, so it is dropped. Bound stays as it was.
  FData = TVariant();
  FNull = true;
}

void TParam::SetParamType(TParamType Value) { FParamType = Value; }

// Unassigned, Null and array values give ftUnknown, so a parameter of unknown type stays open
// until a value of a mapped kind arrives.
TFieldType TParam::FieldTypeOfValue(const TVariant& Value) {
  switch (Value.VarType()) {
    case TVarType::varSmallint:
    case TVarType::varByte:
      return ftSmallint;
    case TVarType::varInteger:
    case TVarType::varLongWord:
      return ftInteger;
    case TVarType::varSingle:
    case TVarType::varDouble:
      return ftFloat;
    case TVarType::varCurrency:
      return ftBCD;
    case TVarType::varDate:
      return ftDateTime;
    case TVarType::varString:
      return ftString;
    case TVarType::varBoolean:
      return ftBoolean;
    case TVarType::varWord:
      return ftWord;
    case TVarType::varInt64:
      return ftLargeint;
    case TVarType::varBytes:
      return ftBytes;
    default:
      return ftUnknown;
  }
}

void TParam::SetValue(const TVariant& Value) {
  // Null counts as bound but NULL, while an unassigned value is neither bound nor a value. For
  // example, Null on a new parameter gives Bound true and leaves the type unknown; a following
  // int32_t 5 makes it ftInteger.
  FBound = !Value.IsEmpty();
  FNull = Value.IsClear();
  if (FDataType == ftUnknown) FDataType = FieldTypeOfValue(Value);
  FData = Value;
}

// Type and Bound survive, unlike SetValue with an unassigned variant, which also resets Bound.
void TParam::Clear() {
  FNull = true;
  FData = TVariant();
}

void TParam::Store(TFieldType Type, TVariant Value) {
  // The type is set before SetValue so that none is derived from the value. A currency thus stays
  // ftCurrency where derivation would give ftBCD, and a date stays ftDate where it would give
  // ftDateTime.
  FDataType = Type;
  SetValue(Value);
}

// The NULL test comes first because converting a Null variant raises EVariantError.
std::string TParam::AsString() const { return IsNull() ? std::string() : FData.AsString(); }
void TParam::SetAsString(const std::string& Value) { Store(ftString, Value); }
int32_t TParam::AsInteger() const { return IsNull() ? 0 : FData.AsInteger(); }
void TParam::SetAsInteger(int32_t Value) { Store(ftInteger, Value); }
int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : FData.AsInt64(); }
void TParam::SetAsLargeInt(int64_t Value) { Store(ftLargeint, Value); }
double TParam::AsFloat() const { return IsNull() ? 0 : FData.AsDouble(); }
void TParam::SetAsFloat(double Value) { Store(ftFloat, Value); }
TCurrency TParam::AsCurrency() const { return IsNull() ? 0 : FData.AsCurrency(); }
void TParam::SetAsCurrency(TCurrency Value) { Store(ftCurrency, TVariant::FromCurrency(Value)); }
bool TParam::AsBoolean() const { return IsNull() ? false : FData.AsBoolean(); }
void TParam::SetAsBoolean(bool Value) { Store(ftBoolean, Value); }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0 : FData.AsDateTime(); }
void TParam::SetAsDateTime(TDateTime Value) { Store(ftDateTime, TVariant::FromDateTime(Value)); }
// Only the type tells a date or a time from a date-time; the value is stored whole, with no part
// cut off.
void TParam::SetAsDate(TDateTime Value) { Store(ftDate, TVariant::FromDateTime(Value)); }
void TParam::SetAsTime(TDateTime Value) { Store(ftTime, TVariant::FromDateTime(Value)); }

void TParam::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TParam*>(Source);
  // A source that is null or no TParam is left to the base class.
  if (!other) return TCollectionItem::Assign(Source);
  FName = other->FName;
  FDataType = other->FDataType;
  FParamType = other->FParamType;
  FData = other->FData;
  FNull = other->FNull;
  FBound = other->FBound;
  Changed(false);
}

TParams::TParams(TPersistent* Owner)
    : TCollection([](TCollection* c) { return new TParam(c); }), FOwner(Owner) {}

// The cast holds because the collection's factory creates TParam items. The new parameter is NULL
// and not bound.
TParam* TParams::CreateParam(TFieldType FldType, const std::string& ParamName,
                             TParamType ParamType) {
  auto* param = static_cast<TParam*>(Add());
  param->SetName(ParamName);
  param->SetDataType(FldType);
  param->SetParamType(ParamType);
  return param;
}

TParam* TParams::FindParam(std::string_view Value) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name(), Value)) return Items(i);
  return nullptr;
}

TParam* TParams::ParamByName(std::string_view Value) const {
  TParam* param = FindParam(Value);
  if (!param)
    DatabaseErrorFmt("Parameter '%s' not found", {Value}, dynamic_cast<TComponent*>(FOwner));
  return param;
}

void TParams::AssignValues(const TParams& Value) {
  for (int i = 0; i < Value.Count(); ++i) {
    TParam* source = Value.Items(i);
    // Assign copies type, parameter type, flags and the name's spelling along with the value.
    // Names without a match are skipped, and if Value holds a name twice, the later one wins.
    if (TParam* target = FindParam(source->Name())) target->Assign(source);
  }
}

TVariant TParams::ParamValues(std::string_view ParamName) const {
  // The semicolon alone decides the shape of the result: "A" gives the value itself, "A;B" an
  // array of two in the order of the names.
  if (ParamName.find(';') == std::string_view::npos) return ParamByName(ParamName)->Value();
  std::vector<TVariant> values;
  for (std::string_view name : SplitNameList(ParamName))
    values.push_back(ParamByName(name)->Value());
  return TVariant(std::move(values));
}

void TParams::SetParamValues(std::string_view ParamName, const TVariant& Value) {
  if (ParamName.find(';') == std::string_view::npos) {
    ParamByName(ParamName)->SetValue(Value);
    return;
  }
  std::vector<std::string_view> names = SplitNameList(ParamName);
  // Names and elements pair by position, so "A;B" takes Value[0] and Value[1]. Surplus elements
  // are ignored; too few raise an index error after the earlier parameters have been set, and a
  // value that is no array raises at the first name.
  for (size_t i = 0; i < names.size(); ++i) ParamByName(names[i])->SetValue(Value[int(i)]);
}

}  // namespace zplat
