// String fields: text held in the record as the engine's code page (Windows-1254), zero
// terminated, at most Size 8-bit characters. The accessors convert from and to UTF-8; a value
// longer than Size is cut there and a character outside the code page becomes "?".
#pragma once

#include "platform/db/fields/field.h"

namespace zplat {

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* AOwner = nullptr);

  int DataSize() const override { return Size() + 1; }
  // A fixed-length string (type ftFixedChar) reads without its trailing blanks.
  bool FixedChar() const { return FFixedChar; }
  void SetFixedChar(bool Value);

  std::string AsString() const override;
  void SetAsString(const std::string& Value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double AsFloat() const override;
  void SetAsFloat(double Value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime Value) override;

 protected:
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override;

 private:
  bool FFixedChar = false;
};

// A GUID held as its 38-character text.
class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* AOwner = nullptr);
};

}  // namespace zplat
