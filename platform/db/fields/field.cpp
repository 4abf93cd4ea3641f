/*
 * Routes a field's reads and writes to the dataset that holds it, and refuses typed conversions
 * that a subclass does not override. Subclasses translate native bytes on top of GetData and
 * SetData, where a null buffer means NULL on a write and a mere presence test on a read. During a
 * write SetData keeps the pending buffer in FValueBuffer; when the dataset calls Validate, the
 * handler's reads are answered from that buffer instead of the record.
 */
#include "platform/db/fields/field.h"

#include <cstring>

#include "platform/db/components/database_error.h"

namespace zplat {

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
  if (FDataSet) {
    TFieldHost* host = FDataSet;
    // Cleared before the callback, so a SetDataSet(nullptr) made during detaching returns at once
    // instead of detaching twice. The subclass part is already destroyed here, so virtual calls on
    // this field reach the base versions.
    FDataSet = nullptr;
    host->DetachField(this, true);
  }
}

void TField::SetDataSet(TFieldHost* Value) {
  if (Value == FDataSet) return;
  // If DetachField throws, the field still points to its old dataset. If AttachField throws, it
  // points to none, because FDataSet is set only after joining succeeds.
  if (FDataSet) FDataSet->DetachField(this, false);
  FDataSet = nullptr;
  if (Value) {
    Value->AttachField(this);
    FDataSet = Value;
  }
}

void TField::SetSize(int Value) { FSize = Value; }

bool TField::CanModify() const {
  return !FReadOnly && FDataSet &&
         (FFieldKind == TFieldKind::fkData || FFieldKind == TFieldKind::fkInternalCalc);
}

void TField::Bind(int FieldNo, int Offset) {
  FFieldNo = FieldNo;
  FOffset = Offset;
}

void TField::Unbind() {
  FFieldNo = 0;
  FOffset = 0;
}

bool TField::GetData(void* Buffer) const {
  if (!FDataSet) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  // While OnValidate runs, a pending NULL shows as a null FValueBuffer, so the handler sees the
  // field as NULL.
  if (FValidating) {
    if (FValueBuffer && Buffer) std::memcpy(Buffer, FValueBuffer, size_t(DataSize()));
    return FValueBuffer != nullptr;
  }
  return FDataSet->GetFieldData(const_cast<TField*>(this), Buffer);
}

void TField::SetData(const void* Buffer) {
  if (!FDataSet) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  FValueBuffer = Buffer;
  try {
    FDataSet->StoreFieldData(this, Buffer);
  } catch (...) {
    // The buffer belongs to the caller, often as a local array, so the pointer must not outlive
    // this call even when the write fails.
    FValueBuffer = nullptr;
    throw;
  }
  FValueBuffer = nullptr;
}

void TField::Validate(const void* Buffer) {
  if (!OnValidate) return;
  const void* saved = FValueBuffer;
  // A pending value from SetData takes precedence; Buffer is used only when there is none. The
  // earlier pointer is put back on both exits.
  if (!FValueBuffer) FValueBuffer = Buffer;
  FValidating = true;
  try {
    OnValidate(this);
  } catch (...) {
    FValidating = false;
    FValueBuffer = saved;
    throw;
  }
  FValidating = false;
  FValueBuffer = saved;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

// NULL is settled here, so a subclass whose GetAsVariant returns 0 for NULL still gives a Null
// variant.
TVariant TField::Value() const { return IsNull() ? TVariant::Null() : GetAsVariant(); }

void TField::SetValue(const TVariant& Value) {
  if (Value.IsClear()) {
    Clear();
  } else {
    SetVarValue(Value);
  }
}

TVariant TField::OldValue() const {
  if (!FDataSet) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
  return FDataSet->ReadStateFieldValue(TDataSetState::dsOldValue, const_cast<TField*>(this));
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

void TField::Assign(TPersistent* Source) {
  if (Source == nullptr) return Clear();
  // The value travels as a variant, so the two fields may differ in type as long as the target's
  // SetVarValue can convert it.
  if (auto* other = dynamic_cast<TField*>(Source)) return SetValue(other->Value());
  TComponent::Assign(Source);
}

TVariant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetVarValue(const TVariant&) { AccessError("Variant"); }

void TField::AccessError(const char* TypeName) const {
  DatabaseErrorFmt("Cannot access field '%s' as type %s", {DisplayName(), TypeName});
}

void TField::RangeError(const std::string& Value, const std::string& Min,
                        const std::string& Max) const {
  DatabaseErrorFmt("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                   {Value, DisplayName(), Min, Max});
}

std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::AsLargeInt() const { AccessError("Largeint"); }
void TField::SetAsLargeInt(int64_t) { AccessError("Largeint"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
TCurrency TField::AsCurrency() const { AccessError("Currency"); }
void TField::SetAsCurrency(TCurrency) { AccessError("Currency"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }

}  // namespace zplat
