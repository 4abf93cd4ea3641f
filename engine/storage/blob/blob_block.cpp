/*
 * Converts a cached BLOB block to and from its file image and changes its header and payload. The
 * setters call BeforeChange before they touch a header field and mark the block dirty afterwards,
 * and the payload writers go through SetLength to get the same treatment. SetLength also keeps the
 * buffer's Size equal to the header's Length. Transfers are checked against the payload size of
 * the owning file before any byte moves.
 */
#include "engine/storage/blob/blob_block.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/storage/cache/buffered_file.h"
#include "engine/storage/cache/buffered_file_kind.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {

namespace {

// Byte offsets of the header fields in the image, packed without gaps: the 2-byte Length at 8 puts
// Signature at 10, where a 4-byte field is not aligned. The fields are therefore written one by
// one instead of copying the struct, whose layout may contain padding.
constexpr size_t PREV_NUMBER_AT = 0;
constexpr size_t NEXT_NUMBER_AT = 4;
constexpr size_t LENGTH_AT = 8;
constexpr size_t SIGNATURE_AT = 10;
constexpr size_t TOTAL_LENGTH_AT = 14;

// The last field starts at 14 and takes 4 bytes, which gives the 18 of the image size. Moving or
// resizing a field without adjusting the rest stops the build here.
static_assert(TOTAL_LENGTH_AT + 4 == BLOCK_HEADER_IMAGE_SIZE);
static_assert(BLOCK_HEADER_IMAGE_SIZE == static_cast<size_t>(BLOCK_HEADER_SIZE));

}  // namespace

void EncodeBlockHeader(const TBlockHeader& Header,
                       std::span<uint8_t, BLOCK_HEADER_IMAGE_SIZE> Image) {
  uint8_t* p = Image.data();
  PutNativeValue<int32_t>(p + PREV_NUMBER_AT, Header.PrevNumber);
  PutNativeValue<int32_t>(p + NEXT_NUMBER_AT, Header.NextNumber);
  PutNativeValue<uint16_t>(p + LENGTH_AT, Header.Length);
  PutNativeValue<int32_t>(p + SIGNATURE_AT, Header.Signature);
  PutNativeValue<int32_t>(p + TOTAL_LENGTH_AT, Header.TotalLength);
}

void DecodeBlockHeader(std::span<const uint8_t, BLOCK_HEADER_IMAGE_SIZE> Image,
                       TBlockHeader& Header) {
  const uint8_t* p = Image.data();
  Header.PrevNumber = GetNativeValue<int32_t>(p + PREV_NUMBER_AT);
  Header.NextNumber = GetNativeValue<int32_t>(p + NEXT_NUMBER_AT);
  Header.Length = GetNativeValue<uint16_t>(p + LENGTH_AT);
  Header.Signature = GetNativeValue<int32_t>(p + SIGNATURE_AT);
  Header.TotalLength = GetNativeValue<int32_t>(p + TOTAL_LENGTH_AT);
}

// ---- Header fields ----

void TBlock::SetLength(uint16_t Value) {
  // Unlike the other setters, this one does not return early for an equal value. PutBlockData
  // relies on that: overwriting a payload with one of the same length must still mark the block
  // dirty.
  BeforeChange();
  FHeader.Length = Value;
  SetIsDirty(true);
  SetSize(Value);
}

void TBlock::SetTotalLength(int32_t Value) {
  if (FHeader.TotalLength == Value) return;
  BeforeChange();
  FHeader.TotalLength = Value;
  SetIsDirty(true);
}

void TBlock::SetSignature(int32_t Value) {
  if (FHeader.Signature == Value) return;
  BeforeChange();
  FHeader.Signature = Value;
  SetIsDirty(true);
}

void TBlock::SetPrevNumber(int32_t Value) {
  if (FHeader.PrevNumber == Value) return;
  BeforeChange();
  FHeader.PrevNumber = Value;
  SetIsDirty(true);
}

void TBlock::SetNextNumber(int32_t Value) {
  if (FHeader.NextNumber == Value) return;
  BeforeChange();
  FHeader.NextNumber = Value;
  SetIsDirty(true);
}

// ---- Buffer operations ----

void TBlock::Copy(const TBuffer& ToCopy) {
  // The base copies only as many bytes as the shorter Size counts; a block's Size is its
  // used length, so take the other's first or the payload beyond the shorter length is lost.
  SetSize(ToCopy.Size());
  TBuffer::Copy(ToCopy);
  // A source that is not a TBlock has no header to give, so this block then keeps its own.
  if (const auto* other = dynamic_cast<const TBlock*>(&ToCopy)) FHeader = other->FHeader;
}

void TBlock::Initialize(uint8_t DefinitionPos) {
  TBuffer::Initialize(DefinitionPos);
  FHeader = TBlockHeader{};
  SetSize(0);
}

void TBlock::ReadImage(const uint8_t* Image) {
  DecodeBlockHeader(
      std::span<const uint8_t, BLOCK_HEADER_IMAGE_SIZE>(Image, BLOCK_HEADER_IMAGE_SIZE), FHeader);
  // The whole payload area is copied, whatever Length says. If the area is 1000 bytes and the file
  // gives a Length of 1200, Size becomes 1000 while the header keeps 1200.
  const int32_t payload = PayloadSize();
  if (payload > 0) {
    std::memcpy(Buffer(), Image + BLOCK_HEADER_IMAGE_SIZE, static_cast<size_t>(payload));
  }
  // Length comes from the file: Size never counts bytes beyond the payload area.
  SetSize(std::min<int32_t>(FHeader.Length, std::max(0, payload)));
}

void TBlock::WriteImage(uint8_t* Image) const {
  EncodeBlockHeader(FHeader,
                    std::span<uint8_t, BLOCK_HEADER_IMAGE_SIZE>(Image, BLOCK_HEADER_IMAGE_SIZE));
  const int32_t payload = PayloadSize();
  if (payload > 0) {
    // Writes the full payload area, so bytes beyond Length reach the image as they stand in
    // memory.
    std::memcpy(Image + BLOCK_HEADER_IMAGE_SIZE, Buffer(), static_cast<size_t>(payload));
  }
}

// ---- Payload ----

int32_t TBlock::PayloadSize() const { return BufferedFile()->BufferSize(); }

void TBlock::RaiseInvalidLength() const {
  RaiseEngineError(ZELTIM_INVALIDBLOBLEN,
                   {.DatabaseName = BufferedFile()->ProperDataDirectoryName(),
                    .TableName = BufferedFile()->TableName()});
}

uint16_t TBlock::GetBlockData(uint16_t Offset, uint16_t LengthToGet, void* BlobBuffer) {
  // An offset that would carry the copy past the payload area is refused like a length that
  // does, rather than reading beyond the block.
  if (int32_t{Offset} + LengthToGet > PayloadSize()) RaiseInvalidLength();
  EnsureCapacity();
  // A request for more than the block holds is shortened: asking for 500 bytes at offset 0 with a
  // Length of 120 copies and returns 120.
  const uint16_t count = std::min(LengthToGet, FHeader.Length);
  if (count > 0) std::memcpy(BlobBuffer, std::as_const(*this).Buffer() + Offset, count);
  return count;
}

uint16_t TBlock::PutBlockData(uint16_t Offset, uint16_t LengthToSet, const void* BlobBuffer) {
  // The sum is formed in 32 bits, so 65000 + 1000 is compared as 66000 and does not wrap to 464.
  if (int32_t{Offset} + LengthToSet > PayloadSize()) RaiseInvalidLength();
  EnsureCapacity();
  // Comes before the copy so that BeforeChange runs while the old payload is still intact. The new
  // Length ends at this transfer, even if the block held more before.
  SetLength(static_cast<uint16_t>(Offset + LengthToSet));
  if (LengthToSet > 0) std::memcpy(Buffer() + Offset, BlobBuffer, LengthToSet);
  return LengthToSet;
}

void TBlock::TruncateBlockData(uint16_t Offset) {
  const int32_t payload = PayloadSize();
  // An Offset equal to the payload size is refused too, while 0 empties the block.
  if (Offset >= payload) RaiseInvalidLength();
  EnsureCapacity();
  SetLength(Offset);
  std::fill(Buffer() + Offset, Buffer() + payload, uint8_t{0});
}

}  // namespace zeltim
