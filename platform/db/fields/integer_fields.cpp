/*
 * Handles the integer widths in one class, with int64_t as the common form between callers and the
 * record. Reads widen in ReadValue, and writes are range-checked and narrowed in WriteValue, so
 * the accessors only convert to or from int64_t. DataType() selects the width, which the
 * subclasses set in their constructors. The switches for size, limits, reading and writing must
 * therefore stay in step.
 */
#include "platform/db/fields/integer_fields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/db/fields/native_bytes.h"
#include "platform/rtl/exceptions.h"

namespace zplat {

TIntegerField::TIntegerField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftInteger); }

// ftInteger and ftAutoInc share the default branch, here and in the switches below.
int TIntegerField::DataSize() const {
  switch (DataType()) {
    case ftSmallint:
    case ftWord:
      return 2;
    case ftLargeint:
      return 8;
    default:
      return 4;
  }
}

int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
    case ftSmallint:
      return std::numeric_limits<int16_t>::min();
    case ftWord:
      return 0;
    case ftLargeint:
      return std::numeric_limits<int64_t>::min();
    default:
      return std::numeric_limits<int32_t>::min();
  }
}

int64_t TIntegerField::MaxValue() const {
  switch (DataType()) {
    case ftSmallint:
      return std::numeric_limits<int16_t>::max();
    case ftWord:
      return std::numeric_limits<uint16_t>::max();
    case ftLargeint:
      return std::numeric_limits<int64_t>::max();
    default:
      return std::numeric_limits<int32_t>::max();
  }
}

// On NULL the result is false and Value is left untouched, so callers may use it only after true.
bool TIntegerField::ReadValue(int64_t& Value) const {
  uint8_t buffer[8] = {};
  if (!GetData(buffer)) return false;
  switch (DataType()) {
    case ftSmallint:
      Value = GetNative<int16_t>(buffer);
      break;
    case ftWord:
      Value = GetNative<uint16_t>(buffer);
      break;
    case ftLargeint:
      Value = GetNative<int64_t>(buffer);
      break;
    default:
      Value = GetNative<int32_t>(buffer);
      break;
  }
  return true;
}

void TIntegerField::WriteValue(int64_t Value) {
  // The check must precede the narrowing casts: 70000 in an ftSmallint field raises an error,
  // whereas the cast would leave 4464.
  if (Value < MinValue() || Value > MaxValue())
    RangeError(std::to_string(Value), std::to_string(MinValue()), std::to_string(MaxValue()));
  uint8_t buffer[8] = {};
  switch (DataType()) {
    case ftSmallint:
      PutNative(buffer, int16_t(Value));
      break;
    case ftWord:
      PutNative(buffer, uint16_t(Value));
      break;
    case ftLargeint:
      PutNative(buffer, Value);
      break;
    default:
      PutNative(buffer, int32_t(Value));
      break;
  }
  SetData(buffer);
}

std::string TIntegerField::AsString() const {
  int64_t v;
  return ReadValue(v) ? std::to_string(v) : std::string();
}

void TIntegerField::SetAsString(const std::string& Value) {
  // The view is trimmed while Value stays whole, so the error message quotes the text as given.
  std::string_view text = Value;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return Clear();
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is removed first.
  if (text.front() == '+') text.remove_prefix(1);
  int64_t v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // Parsing stops at the first character that does not fit, so the end pointer is compared too:
  // "12x" reads 12 but is refused. The error code covers text without digits and values beyond 64
  // bits, and the empty test covers a lone plus sign.
  if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size())
    throw EConvertError("'" + Value + "' is not a valid integer value");
  WriteValue(v);
}

int32_t TIntegerField::AsInteger() const {
  int64_t v;
  if (!ReadValue(v)) return 0;
  // Only an ftLargeint value can fail here; the narrower types, ftWord's 65535 included, fit in 32
  // bits.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    RangeError(std::to_string(v), std::to_string(std::numeric_limits<int32_t>::min()),
               std::to_string(std::numeric_limits<int32_t>::max()));
  return int32_t(v);
}

void TIntegerField::SetAsInteger(int32_t Value) { WriteValue(Value); }

int64_t TIntegerField::AsLargeInt() const {
  int64_t v;
  return ReadValue(v) ? v : 0;
}

void TIntegerField::SetAsLargeInt(int64_t Value) { WriteValue(Value); }

double TIntegerField::AsFloat() const { return double(AsLargeInt()); }

void TIntegerField::SetAsFloat(double Value) {
  // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
  double r = std::nearbyint(Value);
  // Written as a negated range so that NaN, which fails both comparisons, is refused. The upper
  // bound is exclusive because 2^63 itself does not fit in int64_t, and converting it would be
  // undefined. WriteValue then applies the field's own narrower limits.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    RangeError(TVariant(Value).AsString(), std::to_string(MinValue()), std::to_string(MaxValue()));
  WriteValue(int64_t(r));
}

TVariant TIntegerField::GetAsVariant() const {
  int64_t v;
  if (!ReadValue(v)) return TVariant::Null();
  if (DataType() == ftLargeint) return TVariant(v);
  // The other types fit in 32 bits, so this cast loses nothing.
  return TVariant(int32_t(v));
}

void TIntegerField::SetVarValue(const TVariant& Value) { WriteValue(Value.AsInt64()); }

// The base constructor sets ftInteger first; the subclass then replaces it, and that alone changes
// the width and limits.
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftSmallint);
}
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftWord); }
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }
TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) {
  SetDataType(ftLargeint);
}

}  // namespace zplat
