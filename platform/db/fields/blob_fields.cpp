/*
 * Reads and writes BLOB values through streams that the dataset creates on request; the field
 * itself stores no data. Text, variant and stream access mostly pass through AsBytes and
 * SetAsBytes. Memo fields add a conversion between the code page and UTF-8 on top.
 */
#include "platform/db/fields/blob_fields.h"

#include "platform/db/components/database_error.h"
#include "platform/rtl/stream.h"
#include "platform/win/code_page.h"

namespace zplat {
namespace {

// A field without a dataset raises an error here, before the pointer is used. The cast lets const
// readers share this path.
std::unique_ptr<TStream> OpenStream(const TBlobField& Field, TBlobStreamMode Mode) {
  if (!Field.DataSet()) DatabaseErrorFmt("Field '%s' has no dataset", {Field.DisplayName()});
  return Field.DataSet()->CreateBlobStream(const_cast<TBlobField*>(&Field), Mode);
}

}  // namespace

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }

int64_t TBlobField::BlobSize() const { return OpenStream(*this, TBlobStreamMode::bmRead)->Size(); }

// Once modified, the record's own reference no longer tells whether there is a value, so the size
// of the stream decides.
bool TBlobField::IsNull() const { return FModified ? BlobSize() == 0 : TField::IsNull(); }

TBytes TBlobField::AsBytes() const {
  auto stream = OpenStream(*this, TBlobStreamMode::bmRead);
  TBytes bytes(static_cast<size_t>(stream->Size()));
  stream->SetPosition(0);
  // Cuts the result to the bytes really read, should the stream deliver fewer than its size.
  bytes.resize(size_t(stream->Read(bytes.data(), int64_t(bytes.size()))));
  return bytes;
}

void TBlobField::SetAsBytes(const TBytes& Value) {
  auto stream = OpenStream(*this, TBlobStreamMode::bmWrite);
  stream->WriteBuffer(Value.data(), int64_t(Value.size()));
}

std::string TBlobField::AsString() const {
  TBytes bytes = AsBytes();
  return std::string(bytes.begin(), bytes.end());
}

void TBlobField::SetAsString(const std::string& Value) {
  SetAsBytes(TBytes(Value.begin(), Value.end()));
}

// The writing stream is opened and released at once with nothing written.
void TBlobField::Clear() { OpenStream(*this, TBlobStreamMode::bmWrite); }

void TBlobField::LoadFromStream(TStream& Stream) {
  auto stream = OpenStream(*this, TBlobStreamMode::bmWrite);
  stream->CopyFrom(Stream, 0);
}

void TBlobField::SaveToStream(TStream& Stream) const {
  TBytes bytes = AsBytes();
  Stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

TVariant TBlobField::GetAsVariant() const { return AsBytes(); }
void TBlobField::SetVarValue(const TVariant& Value) { SetAsBytes(Value.AsBytes()); }

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }

// The qualified call fetches the raw code-page text; an unqualified one would call this method
// again without end. AsBytes still returns unconverted bytes.
std::string TMemoField::AsString() const { return AnsiToUtf8(TBlobField::AsString()); }
void TMemoField::SetAsString(const std::string& Value) {
  TBlobField::SetAsString(Utf8ToAnsi(Value));
}

// Overridden so that variants carry the converted text, not the byte array of the base class.
TVariant TMemoField::GetAsVariant() const { return AsString(); }
void TMemoField::SetVarValue(const TVariant& Value) { SetAsString(Value.AsString()); }

TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

}  // namespace zplat
