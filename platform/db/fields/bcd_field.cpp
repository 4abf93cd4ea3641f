/*
 * Converts between the decimal image in the record and the other value types, with currency as the
 * common step. Reads go through AsCurrency and writes through SetAsCurrency, so values carry at
 * most four decimals whatever Size says.
 */
#include "platform/db/fields/bcd_field.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/bcd.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/number_format.h"

namespace zplat {

TBCDField::TBCDField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBCD);
  SetSize(4);
}

TCurrency TBCDField::AsCurrency() const {
  TNativeBCD bcd;
  // NULL reads as 0, which is why AsString asks IsNull first to return an empty text.
  if (!GetData(&bcd)) return 0;
  return NativeBCDToCurrency(bcd);
}

void TBCDField::SetAsCurrency(TCurrency Value) {
  TNativeBCD bcd;
  // Size is held to 0 to 32 before it is narrowed to a byte.
  CurrencyToNativeBCD(uint8_t(std::clamp(Size(), 0, 32)), bcd, Value);
  SetData(&bcd);
}

std::string TBCDField::AsString() const {
  return IsNull() ? std::string() : CurrToStr(AsCurrency());
}

void TBCDField::SetAsString(const std::string& Value) {
  // Text of blanks alone also counts as empty.
  if (Value.find_first_not_of(' ') == std::string::npos) return Clear();
  TCurrency c;
  if (!TryStrToCurr(Value, c))
    throw EConvertError("'" + Value + "' is not a valid floating point value");
  SetAsCurrency(c);
}

double TBCDField::AsFloat() const { return double(AsCurrency()) / CURRENCY_SCALE; }
void TBCDField::SetAsFloat(double Value) { SetAsCurrency(TVariant(Value).AsCurrency()); }
int32_t TBCDField::AsInteger() const { return TVariant::FromCurrency(AsCurrency()).AsInteger(); }
// Widened to 64 bits before scaling: 300000 becomes 3000000000, too large for 32 bits.
void TBCDField::SetAsInteger(int32_t Value) { SetAsCurrency(int64_t(Value) * CURRENCY_SCALE); }
int64_t TBCDField::AsLargeInt() const { return TVariant::FromCurrency(AsCurrency()).AsInt64(); }
void TBCDField::SetAsLargeInt(int64_t Value) { SetAsCurrency(TVariant(Value).AsCurrency()); }

TVariant TBCDField::GetAsVariant() const { return TVariant::FromCurrency(AsCurrency()); }
void TBCDField::SetVarValue(const TVariant& Value) { SetAsCurrency(Value.AsCurrency()); }

}  // namespace zplat
