// Integer fields: 16-bit signed (ftSmallint), 16-bit unsigned (ftWord), 32-bit signed
// (ftInteger, ftAutoInc) and 64-bit signed (ftLargeint), little-endian in the record. A value
// outside the type's range is refused, never cut.
#pragma once

#include "platform/db/fields/field.h"

namespace zplat {

class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* AOwner = nullptr);

  int DataSize() const override;

  std::string AsString() const override;
  // An empty text clears; "'%s' is not a valid integer value" for other non-numbers.
  void SetAsString(const std::string& Value) override;
  int32_t AsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t AsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double AsFloat() const override;
  // Rounded half to even.
  void SetAsFloat(double Value) override;

 protected:
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override;
  // The value, with false for NULL.
  bool ReadValue(int64_t& Value) const;
  void WriteValue(int64_t Value);
  int64_t MinValue() const;
  int64_t MaxValue() const;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* AOwner = nullptr);
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* AOwner = nullptr);
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* AOwner = nullptr);
};

class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(TComponent* AOwner = nullptr);
};

}  // namespace zplat
