// BLOB fields: values too large for the record, reached through streams the dataset hands
// out. A field remembers that a stream changed its value (Modified) until the record is
// posted or cancelled, when the dataset releases the field's BLOB. Memo values are code-page
// text, converted from and to UTF-8 like string fields.
#pragma once

#include "platform/db/fields/field.h"

namespace zplat {

class TStream;

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* AOwner = nullptr);

  bool IsBlob() const override { return true; }
  // The BLOB reference the record holds.
  int DataSize() const override { return 8; }

  // A stream changed the value in the current edit.
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  int64_t BlobSize() const;
  // While a stream has changed the value, an empty value counts as NULL.
  bool IsNull() const override;

  TBytes AsBytes() const;
  void SetAsBytes(const TBytes& Value);
  std::string AsString() const override;
  void SetAsString(const std::string& Value) override;
  // Empties the value through a writing stream.
  void Clear() override;
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

 protected:
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override;

 private:
  bool FModified = false;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* AOwner = nullptr);

  std::string AsString() const override;
  void SetAsString(const std::string& Value) override;

 protected:
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override;
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* AOwner = nullptr);
};

}  // namespace zplat
