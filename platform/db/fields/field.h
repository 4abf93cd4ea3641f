// The field object: one column of a dataset, read and written in the dataset's record buffer
// in the column's native form. The base holds what every field has (name, number, kind,
// labels, flags, events) and the conversions that a type does not support raise
// "Cannot access field '%s' as type %s"; each field type is a class of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/components/component.h"
#include "platform/db/fields/field_host.h"
#include "platform/db/types/field_type.h"
#include "platform/db/variants/variant.h"

namespace zplat {

class TField;
using TFieldNotifyEvent = std::function<void(TField* Sender)>;

class TField : public TComponent {
 public:
  explicit TField(TComponent* AOwner = nullptr);
  // Leaves its dataset, which is closed first when open.
  ~TField() override;

  TFieldHost* DataSet() const { return FDataSet; }
  // Joins the dataset's fields (both datasets must be closed).
  void SetDataSet(TFieldHost* Value);

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value) { FFieldName = Value; }
  // The definition's number while bound to an open dataset; -1 for calculated fields.
  int FieldNo() const { return FFieldNo; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind Value) { FFieldKind = Value; }
  bool Calculated() const {
    return FFieldKind == TFieldKind::fkCalculated || FFieldKind == TFieldKind::fkLookup;
  }
  TFieldType DataType() const { return FDataType; }
  // Characters for strings, bytes for byte fields, decimals for BCD; 0 for the others.
  int Size() const { return FSize; }
  void SetSize(int Value);
  // Bytes of the native value in a record buffer.
  virtual int DataSize() const { return 0; }
  virtual bool IsBlob() const { return false; }

  const std::string& DisplayLabel() const {
    return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
  }
  void SetDisplayLabel(const std::string& Value) { FDisplayLabel = Value; }
  // The label, or the field name when there is none.
  const std::string& DisplayName() const { return DisplayLabel(); }
  const std::string& Origin() const { return FOrigin; }
  void SetOrigin(const std::string& Value) { FOrigin = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  // Writable: not read-only, of a data kind, and on a dataset.
  bool CanModify() const;

  // Offset of a calculated field's slot in the dataset's calculated-field area.
  int Offset() const { return FOffset; }

  // The value in the dataset's current state; Null for a NULL field.
  TVariant Value() const;
  // An unassigned or Null value clears the field.
  void SetValue(const TVariant& Value);
  TVariant OldValue() const;
  virtual bool IsNull() const;
  virtual void Clear();

  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& Value);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t Value);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t Value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double Value);
  virtual TCurrency AsCurrency() const;
  virtual void SetAsCurrency(TCurrency Value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool Value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime Value);

  // From another field: its value (NULL clears).
  void Assign(TPersistent* Source) override;

  // Runs OnValidate with Buffer as the value the field reads meanwhile; the dataset calls it
  // before a value reaches the record.
  void Validate(const void* Buffer);
  // Runs OnChange; the dataset calls it after a value reached the record.
  void Change();

  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;

  // Binding by the dataset: the definition's number (or -1) and the calculated slot offset.
  void Bind(int FieldNo, int Offset);
  void Unbind();
  // The dataset detaches its fields without the callbacks of SetDataSet.
  void DropDataSet() { FDataSet = nullptr; }

 protected:
  // The native value through the dataset; "Field '%s' has no dataset" without one.
  bool GetData(void* Buffer) const;
  void SetData(const void* Buffer);

  void SetDataType(TFieldType Value) { FDataType = Value; }
  virtual TVariant GetAsVariant() const;
  virtual void SetVarValue(const TVariant& Value);
  [[noreturn]] void AccessError(const char* TypeName) const;
  // "%s is not a valid value for field '%s'. The allowed range is %s to %s"
  [[noreturn]] void RangeError(const std::string& Value, const std::string& Min,
                               const std::string& Max) const;

 private:
  TFieldHost* FDataSet = nullptr;
  std::string FFieldName;
  int FFieldNo = 0;
  TFieldKind FFieldKind = TFieldKind::fkData;
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  std::string FDisplayLabel;
  std::string FOrigin;
  bool FVisible = true;
  bool FReadOnly = false;
  bool FRequired = false;
  int FOffset = 0;
  bool FValidating = false;
  const void* FValueBuffer = nullptr;
};

}  // namespace zplat
