/*
 * Moves raw bytes between callers and the record, with text and variant access both passing
 * through AsBytes and SetAsBytes.
 */
#include "platform/db/fields/bytes_fields.h"

#include <algorithm>

namespace zplat {

TBytesField::TBytesField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBytes);
  SetSize(16);
}

TBytes TBytesField::AsBytes() const {
  TBytes bytes(static_cast<size_t>(DataSize()));
  // NULL yields an empty array, which tells it apart from a stored value of all zeros.
  if (!GetData(bytes.data())) return {};
  return bytes;
}

void TBytesField::SetAsBytes(const TBytes& Value) {
  // The full DataSize is allocated whatever the input length, since SetData passes on a bare
  // pointer without a length. With Size 4, the bytes 1, 2 are stored as 1, 2, 0, 0.
  TBytes bytes(static_cast<size_t>(DataSize()), 0);
  std::copy_n(Value.begin(), std::min(Value.size(), bytes.size()), bytes.begin());
  SetData(bytes.data());
}

std::string TBytesField::AsString() const {
  TBytes bytes = AsBytes();
  return std::string(bytes.begin(), bytes.end());
}

void TBytesField::SetAsString(const std::string& Value) {
  SetAsBytes(TBytes(Value.begin(), Value.end()));
}

TVariant TBytesField::GetAsVariant() const { return AsBytes(); }
void TBytesField::SetVarValue(const TVariant& Value) { SetAsBytes(Value.AsBytes()); }

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) {
  SetDataType(ftVarBytes);
}

}  // namespace zplat
