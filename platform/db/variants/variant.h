// The framework's variant: a value of one of the kinds that fields, parameters and custom
// functions exchange (integers of several widths, floats, currency, date-time, boolean, UTF-8
// text, byte arrays, arrays of variants), or unassigned, or Null. Conversions between kinds
// follow the platform's variant rules and raise EVariantError where it did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace zplat {

class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

enum class TVarType {
  varEmpty,
  varNull,
  varSmallint,
  varInteger,
  varSingle,
  varDouble,
  varCurrency,
  varDate,
  varBoolean,
  varByte,
  varWord,
  varLongWord,
  varInt64,
  varString,
  varBytes,
  varArray
};

using TBytes = std::vector<uint8_t>;

class TVariant {
 public:
  TVariant() = default;
  TVariant(int16_t Value) : FValue(Value) {}
  TVariant(int32_t Value) : FValue(Value) {}
  TVariant(float Value) : FValue(Value) {}
  TVariant(double Value) : FValue(Value) {}
  TVariant(bool Value) : FValue(Value) {}
  TVariant(uint8_t Value) : FValue(Value) {}
  TVariant(uint16_t Value) : FValue(Value) {}
  TVariant(uint32_t Value) : FValue(Value) {}
  TVariant(int64_t Value) : FValue(Value) {}
  TVariant(std::string Value) : FValue(std::move(Value)) {}
  TVariant(std::string_view Value) : FValue(std::string(Value)) {}
  TVariant(const char* Value) : FValue(std::string(Value)) {}
  TVariant(TBytes Value) : FValue(std::move(Value)) {}
  TVariant(std::vector<TVariant> Elements) : FValue(std::move(Elements)) {}

  static TVariant Null();
  static TVariant FromCurrency(TCurrency Value);
  static TVariant FromDateTime(TDateTime Value);

  TVarType VarType() const { return TVarType(FValue.index()); }
  bool IsEmpty() const { return VarType() == TVarType::varEmpty; }
  bool IsNull() const { return VarType() == TVarType::varNull; }
  // Unassigned or Null: no value.
  bool IsClear() const { return IsEmpty() || IsNull(); }
  bool IsArray() const { return VarType() == TVarType::varArray; }

  // The elements of an array; "Variant is not an array" for other kinds.
  const std::vector<TVariant>& Elements() const;
  int ArrayCount() const { return int(Elements().size()); }
  const TVariant& operator[](int Index) const;

  // Conversions. Unassigned reads as 0, empty text or False; Null and values that do not
  // convert raise "Could not convert variant of type (%s) into type (%s)"; values outside the
  // target's range raise "Variant overflow". Floats become integers rounded half to even;
  // True is -1 as an integer, as on the platform.
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  TCurrency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  // Numbers and dates under the process's format settings; True/False for booleans; the
  // bytes of a byte array as they are.
  std::string AsString() const;
  TBytes AsBytes() const;

  // Same kind and same value (arrays element by element).
  bool operator==(const TVariant& Other) const;

  // The platform's name of the kind, as conversion errors show it.
  static std::string_view TypeName(TVarType Type);

 private:
  struct TNull {
    bool operator==(const TNull&) const = default;
  };
  struct TCurrencyValue {
    TCurrency Value;
    bool operator==(const TCurrencyValue&) const = default;
  };
  struct TDateValue {
    TDateTime Value;
    bool operator==(const TDateValue&) const = default;
  };
  // The alternatives' order is TVarType's.
  using TStorage = std::variant<std::monostate, TNull, int16_t, int32_t, float, double,
                                TCurrencyValue, TDateValue, bool, uint8_t, uint16_t, uint32_t,
                                int64_t, std::string, TBytes, std::vector<TVariant>>;

  [[noreturn]] void ConvertError(TVarType Target) const;
  int64_t ToInt64(TVarType Target) const;
  // The value as a long double for the numeric kinds, with false for the others.
  bool NumericValue(long double& Value) const;

  TStorage FValue;
};

}  // namespace zplat
