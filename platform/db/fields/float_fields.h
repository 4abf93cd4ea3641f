// Floating-point fields: ftFloat and ftCurrency (MONEY), both an IEEE double in the record.
#pragma once

#include "platform/db/fields/field.h"

namespace zplat {

class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* AOwner = nullptr);

  int DataSize() const override { return 8; }

  // The general float text under the format settings' decimal separator.
  std::string AsString() const override;
  // An empty text clears; "'%s' is not a valid floating point value" for other non-numbers.
  void SetAsString(const std::string& Value) override;
  double AsFloat() const override;
  void SetAsFloat(double Value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  TCurrency AsCurrency() const override;
  void SetAsCurrency(TCurrency Value) override;

 protected:
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* AOwner = nullptr);
};

}  // namespace zplat
