// Field definitions: what a dataset's source says about each field (number, name, type, size,
// attributes). A dataset makes its default fields from them and binds persistent fields to
// them by name when it opens.
#pragma once

#include <string>

#include "platform/db/collections/def_collection.h"
#include "platform/db/types/field_type.h"

namespace zplat {

class TFieldDefs;

class TFieldDef : public TNamedItem {
 public:
  explicit TFieldDef(TCollection* Collection = nullptr);

  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int Value) { FFieldNo = Value; }
  TFieldType DataType() const { return FDataType; }
  // Also sets the type's default size: ftString, ftFixedChar and ftWideString 20, ftBytes and
  // ftVarBytes 16, ftBCD 4, ftArray 10, ftGuid 38, others 0.
  void SetDataType(TFieldType Value);
  int Size() const { return FSize; }
  void SetSize(int Value);
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value);
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes Value);
  bool Required() const { return FAttributes & faRequired; }
  void SetRequired(bool Value);
  bool InternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool Value);

  static int DefaultSize(TFieldType Type);

  // From another field definition: number, name, type, size, precision, attributes.
  void Assign(TPersistent* Source) override;

 private:
  int FFieldNo = 0;
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  int FPrecision = 0;
  TFieldAttributes FAttributes = 0;
  bool FInternalCalcField = false;
};

class TFieldDefs : public TDefCollection {
 public:
  explicit TFieldDefs(TComponent* DataSet);

  TFieldDef* Items(int Index) const { return ItemAs<TFieldDef>(*this, Index); }
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  // A new definition; FieldNo 0 gives it its position + 1.
  TFieldDef* Add(const std::string& Name, TFieldType DataType, int Size = 0, bool Required = false,
                 int FieldNo = 0);
  // "Field '%s' not found" (the dataset named) when absent.
  TFieldDef* Find(std::string_view Name) const;
};

}  // namespace zplat
