// Byte fields: ftBytes and ftVarBytes, Size raw bytes in the record (the variable kind keeps
// no length prefix, as the engine stores it). Values are byte arrays; a shorter value is
// padded with zeros and a longer one cut at Size.
#pragma once

#include "platform/db/fields/field.h"

namespace zplat {

class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* AOwner = nullptr);

  int DataSize() const override { return Size(); }

  TBytes AsBytes() const;
  void SetAsBytes(const TBytes& Value);
  // The bytes as they are, one character each.
  std::string AsString() const override;
  void SetAsString(const std::string& Value) override;

 protected:
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override;
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* AOwner = nullptr);
};

}  // namespace zplat
