// The decimal field (ftBCD): the 34-byte decimal image in the record, Size decimal places,
// read and written as a currency value (four decimals).
#pragma once

#include "platform/db/fields/field.h"

namespace zplat {

class TBCDField : public TField {
 public:
  explicit TBCDField(TComponent* AOwner = nullptr);

  int DataSize() const override { return 34; }

  std::string AsString() const override;
  // An empty text clears; "'%s' is not a valid floating point value" for other non-numbers.
  void SetAsString(const std::string& Value) override;
  // A malformed image raises the run-time library's conversion error.
  TCurrency AsCurrency() const override;
  // The image is built from zeros, with Size decimals.
  void SetAsCurrency(TCurrency Value) override;
  double AsFloat() const override;
  void SetAsFloat(double Value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;

 protected:
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override;
};

}  // namespace zplat
