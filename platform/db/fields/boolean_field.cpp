/*
 * Stores a boolean as a 16-bit number in the record and converts it to and from text and variants,
 * with AsBoolean and SetAsBoolean doing the record access.
 */
#include "platform/db/fields/boolean_field.h"

#include "platform/db/fields/native_bytes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text_compare.h"

namespace zplat {

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

bool TBooleanField::AsBoolean() const {
  uint8_t buffer[2];
  // The buffer is read only if GetData succeeded, so NULL gives false. Each nonzero number counts
  // as true, though SetAsBoolean writes just 1 or 0.
  return GetData(buffer) && GetNative<uint16_t>(buffer) != 0;
}

void TBooleanField::SetAsBoolean(bool Value) {
  uint8_t buffer[2];
  PutNative<uint16_t>(buffer, Value ? 1 : 0);
  SetData(buffer);
}

std::string TBooleanField::AsString() const {
  // Keeps NULL apart from "False", which AsBoolean alone can't do.
  if (IsNull()) return {};
  return AsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsString(const std::string& Value) {
  if (Value.empty()) return Clear();
  if (SameText(Value, "True")) return SetAsBoolean(true);
  if (SameText(Value, "False")) return SetAsBoolean(false);
  throw EConvertError("'" + Value + "' is not a valid boolean");
}

TVariant TBooleanField::GetAsVariant() const { return AsBoolean(); }
void TBooleanField::SetVarValue(const TVariant& Value) { SetAsBoolean(Value.AsBoolean()); }

}  // namespace zplat
