// TBlock, one cached block of a BLOB file: the 18-byte TBlockHeader that links the block into
// its value's chain (and carries the value's length and signature in a chain's first block),
// and the payload bytes of the value that the block holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/storage/cache/buffer.h"

namespace zeltim {

constexpr size_t BLOCK_HEADER_IMAGE_SIZE = 18;

struct TBlockHeader {
  int32_t PrevNumber = 0;   // previous block of the chain, 0 in its first block
  int32_t NextNumber = 0;   // next block of the chain, or of the free list; 0 at the end
  uint16_t Length = 0;      // payload bytes in use
  int32_t Signature = 0;    // first block: the value's BLOB signature; else 0
  int32_t TotalLength = 0;  // first block: stored length of the whole value; else 0
};

void EncodeBlockHeader(const TBlockHeader& Header,
                       std::span<uint8_t, BLOCK_HEADER_IMAGE_SIZE> Image);
void DecodeBlockHeader(std::span<const uint8_t, BLOCK_HEADER_IMAGE_SIZE> Image,
                       TBlockHeader& Header);

// The block image is the header followed by the file's BufferSize payload bytes; the
// buffer's memory holds the payload and Size follows Length. The base class enciphers and
// deciphers the whole image.
class TBlock : public TBuffer {
 public:
  explicit TBlock(TBufferedFile* Owner) : TBuffer(Owner) {}

  const TBlockHeader& Header() const { return FHeader; }
  uint16_t Length() const { return FHeader.Length; }
  // Marks the block dirty and makes Size the new length.
  void SetLength(uint16_t Value);
  int32_t TotalLength() const { return FHeader.TotalLength; }
  int32_t Signature() const { return FHeader.Signature; }
  int32_t PrevNumber() const { return FHeader.PrevNumber; }
  int32_t NextNumber() const { return FHeader.NextNumber; }
  // Each marks the block dirty only when the value changes.
  void SetTotalLength(int32_t Value);
  void SetSignature(int32_t Value);
  void SetPrevNumber(int32_t Value);
  void SetNextNumber(int32_t Value);

  // Copies the other block's header and whole payload.
  void Copy(const TBuffer& ToCopy) override;
  // Zero payload and header.
  void Initialize(uint8_t DefinitionPos) override;

  // The payload transfers raise 10029 for a transfer that does not fit the payload area.
  // Copies min(LengthToGet, Length) bytes from the payload at Offset; returns the count.
  uint16_t GetBlockData(uint16_t Offset, uint16_t LengthToGet, void* BlobBuffer);
  // Copies LengthToSet bytes into the payload at Offset; Length becomes Offset + LengthToSet.
  uint16_t PutBlockData(uint16_t Offset, uint16_t LengthToSet, const void* BlobBuffer);
  // Length becomes Offset and the payload from Offset on is zeroed; Offset must lie inside
  // the payload area.
  void TruncateBlockData(uint16_t Offset);

 protected:
  void ReadImage(const uint8_t* Image) override;
  void WriteImage(uint8_t* Image) const override;

 private:
  // The file's payload bytes per block.
  int32_t PayloadSize() const;
  [[noreturn]] void RaiseInvalidLength() const;

  TBlockHeader FHeader;
};

}  // namespace zeltim
