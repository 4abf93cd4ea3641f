// The framework's parameters: named, typed values handed to statements and providers. A
// parameter is NULL until given a value; giving a value to a parameter of unknown type takes
// the type from the value's kind.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/collections/collection.h"
#include "platform/db/types/field_type.h"
#include "platform/db/variants/variant.h"

namespace zplat {

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParams;

class TParam : public TCollectionItem {
 public:
  explicit TParam(TCollection* Collection = nullptr);

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  std::string DisplayName() const override;
  TFieldType DataType() const { return FDataType; }
  // Changing the type clears the value.
  void SetDataType(TFieldType Value);
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType Value);
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }

  const TVariant& Value() const { return FData; }
  // Bound becomes whether the value is assigned; an unassigned or Null value makes the
  // parameter NULL; a parameter of unknown type takes its type from the value's kind.
  void SetValue(const TVariant& Value);
  bool IsNull() const { return FNull || FData.IsClear(); }
  void Clear();

  // Readers give 0, False or empty text for a NULL parameter; writers set the type.
  std::string AsString() const;
  void SetAsString(const std::string& Value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t Value);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  TCurrency AsCurrency() const;
  void SetAsCurrency(TCurrency Value);
  bool AsBoolean() const;
  void SetAsBoolean(bool Value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime Value);
  void SetAsDate(TDateTime Value);
  void SetAsTime(TDateTime Value);

  // From another parameter: name, type, parameter type, value (or NULL) and Bound.
  void Assign(TPersistent* Source) override;

  static TFieldType FieldTypeOfValue(const TVariant& Value);

 private:
  void Store(TFieldType Type, TVariant Value);

  std::string FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType = TParamType::ptUnknown;
  TVariant FData;
  bool FNull = true;
  bool FBound = false;
};

class TParams : public TCollection {
 public:
  // Owner names the parameters' holder in errors.
  explicit TParams(TPersistent* Owner = nullptr);

  TPersistent* Owner() const override { return FOwner; }
  TParam* Items(int Index) const { return ItemAs<TParam>(*this, Index); }
  TParam* CreateParam(TFieldType FldType, const std::string& ParamName,
                      TParamType ParamType = TParamType::ptInput);
  // The first parameter of that name (letter case ignored), none when absent.
  TParam* FindParam(std::string_view Value) const;
  // "Parameter '%s' not found" when absent.
  TParam* ParamByName(std::string_view Value) const;
  // Each parameter of Value whose name this collection has is assigned to it.
  void AssignValues(const TParams& Value);

  // Names separated by ";" read as an array of their values; one name as its value.
  TVariant ParamValues(std::string_view ParamName) const;
  void SetParamValues(std::string_view ParamName, const TVariant& Value);

 private:
  TPersistent* FOwner;
};

}  // namespace zplat
