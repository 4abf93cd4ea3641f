// The boolean field: a 16-bit value in the record, 0 for False, any other value True
// (written as 1).
#pragma once

#include "platform/db/fields/field.h"

namespace zplat {

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* AOwner = nullptr);

  int DataSize() const override { return 2; }

  bool AsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  // "True" or "False"; reading takes either in any letter case, an empty text clears,
  // anything else raises "'%s' is not a valid boolean".
  std::string AsString() const override;
  void SetAsString(const std::string& Value) override;

 protected:
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override;
};

}  // namespace zplat
