/*
 * Stores a double in the record and derives the other forms from AsFloat and SetAsFloat. Integer,
 * 64-bit and currency reads go through TVariant, so its conversion rules apply to them.
 */
#include "platform/db/fields/float_fields.h"

#include <cmath>

#include "platform/db/fields/native_bytes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/number_format.h"

namespace zplat {

TFloatField::TFloatField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftFloat); }

double TFloatField::AsFloat() const {
  uint8_t buffer[8];
  // NULL reads as 0.0; callers that must tell the two apart use IsNull, as AsString does.
  return GetData(buffer) ? GetNative<double>(buffer) : 0.0;
}

void TFloatField::SetAsFloat(double Value) {
  uint8_t buffer[8];
  PutNative(buffer, Value);
  SetData(buffer);
}

std::string TFloatField::AsString() const {
  return IsNull() ? std::string() : FloatToStr(AsFloat());
}

void TFloatField::SetAsString(const std::string& Value) {
  // Text made only of spaces counts as empty and clears the field.
  if (Value.find_first_not_of(' ') == std::string::npos) return Clear();
  double v;
  if (!TryStrToFloat(Value, v))
    throw EConvertError("'" + Value + "' is not a valid floating point value");
  SetAsFloat(v);
}

int32_t TFloatField::AsInteger() const { return TVariant(AsFloat()).AsInteger(); }
void TFloatField::SetAsInteger(int32_t Value) { SetAsFloat(Value); }
int64_t TFloatField::AsLargeInt() const { return TVariant(AsFloat()).AsInt64(); }
// A double holds whole numbers exactly up to 2^53; beyond that, 9007199254740993 is stored as
// 9007199254740992.
void TFloatField::SetAsLargeInt(int64_t Value) { SetAsFloat(double(Value)); }
TCurrency TFloatField::AsCurrency() const { return TVariant(AsFloat()).AsCurrency(); }
// The cast comes before the division so that the fraction is kept.
void TFloatField::SetAsCurrency(TCurrency Value) { SetAsFloat(double(Value) / CURRENCY_SCALE); }

TVariant TFloatField::GetAsVariant() const { return AsFloat(); }
void TFloatField::SetVarValue(const TVariant& Value) { SetAsFloat(Value.AsDouble()); }

// The base constructor has set ftFloat; this replaces the type while the storage stays the same.
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
  SetDataType(ftCurrency);
}

}  // namespace zplat
