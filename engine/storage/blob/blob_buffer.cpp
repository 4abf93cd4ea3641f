/*
 * Resizes an open BLOB value and converts it between its plain form and the compressed form of its
 * field. Blocks returned by the engine are copied into vectors and freed here. Reading replaces
 * the value in place, while writing leaves it untouched.
 */
#include "engine/storage/blob/blob_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/field_definition.h"

namespace zeltim {

namespace {

struct TFreeBlock {
  void operator()(void* Block) const { std::free(Block); }
};

// A block handed out by the engine's Compress or Decompress, copied into Value.
void TakeBlock(void* Block, int32_t Bytes, std::vector<uint8_t>& Value) {
  // Takes ownership first, so the block is freed even if the copy below throws.
  std::unique_ptr<void, TFreeBlock> owned(Block);
  const auto* bytes = static_cast<const uint8_t*>(Block);
  Value.assign(bytes, bytes + std::max(Bytes, 0));
}

}  // namespace

void TBlobBuffer::SetSize(int32_t Value) {
  const auto size = static_cast<size_t>(std::max(Value, 0));
  if (size == FBuffer.size()) return;
  FIsDirty = true;
  FBuffer.resize(size);
}

bool TBlobBuffer::Compressed() const {
  return FFieldDefinition != nullptr && FFieldDefinition->Compression > 0 && !FBuffer.empty();
}

// The span points into FBuffer or into the caller's Compressed, so it is valid only while that
// vector stays unchanged.
std::span<const uint8_t> TBlobBuffer::CompressBuffer(std::vector<uint8_t>& Compressed) const {
  if (!this->Compressed()) return FBuffer;
  if (Size() > MAX_DECOMPRESSED_BYTES) GetDataEngine()->RaiseError(ZELTIM_COMPRESS);
  void* out = nullptr;
  int32_t outBytes = 0;
  GetDataEngine()->Compress(FBuffer.data(), Size(), FFieldDefinition->Compression, out, outBytes);
  TakeBlock(out, outBytes, Compressed);
  return Compressed;
}

void TBlobBuffer::UncompressBuffer() {
  if (!Compressed()) return;
  void* out = nullptr;
  int32_t outBytes = 0;
  GetDataEngine()->Decompress(FBuffer.data(), Size(), out, outBytes, MAX_DECOMPRESSED_BYTES);
  std::vector<uint8_t> value;
  TakeBlock(out, outBytes, value);
  // Swaps the vectors directly because SetSize would mark the value dirty.
  FBuffer.swap(value);
}

}  // namespace zeltim
