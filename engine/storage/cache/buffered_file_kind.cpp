// The per-kind figures of the block caches.
#include "engine/storage/cache/buffered_file_kind.h"

#include <algorithm>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {

// Answers per-kind questions from fixed figures, except for the cache limit: there
// MaxBufferCountOf picks the kind's pair of engine settings and BufferCountLimit does the
// arithmetic. No state is kept between calls.
uint8_t MRUBuffersOf(TBufferedFileKind Kind) { return Kind == TBufferedFileKind::Index ? 2 : 4; }

uint8_t BufferExpandOf(TBufferedFileKind Kind) {
  switch (Kind) {
    case TBufferedFileKind::Data:
      return 64;
    case TBufferedFileKind::Index:
      return 4;
    case TBufferedFileKind::Blob:
      return 32;
  }
  // Reached only by a value outside the three enumerators, since each case returns.
  return 4;
}

uint16_t BufferErrorCodeOf(TBufferedFileKind Kind) {
  switch (Kind) {
    case TBufferedFileKind::Data:
      return ZELTIM_FILECORRUPT;
    case TBufferedFileKind::Index:
      return ZELTIM_INDEXCORRUPT;
    case TBufferedFileKind::Blob:
      return ZELTIM_MEMOCORRUPT;
  }
  return ZELTIM_FILECORRUPT;
}

// With MaxSize 65536 and BufferSize 4096, a buffer costs 4160 bytes, so 15 fit; a MaxCount of 8
// lowers that to 8.
int32_t BufferCountLimit(int32_t MaxSize, int32_t MaxCount, int32_t BufferSize) {
  int64_t count = MaxCount;
  if (BufferSize > 0) {
    // The sum is 64-bit because a BufferSize near the int32_t maximum would overflow once
    // BUFFER_OBJECT_SIZE is added.
    count = std::min<int64_t>(
        static_cast<int64_t>(MaxSize) / (int64_t{BufferSize} + BUFFER_OBJECT_SIZE), MaxCount);
  }
  // Zero or negative settings also end at 1, and count never exceeds MaxCount, so the narrowing
  // loses nothing.
  return static_cast<int32_t>(std::max<int64_t>(1, count));
}

int32_t MaxBufferCountOf(TBufferedFileKind Kind, int32_t BufferSize) {
  const TDataEngine* engine = GetDataEngine();
  switch (Kind) {
    case TBufferedFileKind::Data:
      return BufferCountLimit(engine->MaxDataBufferSize(), engine->MaxDataBufferCount(),
                              BufferSize);
    case TBufferedFileKind::Index:
      return BufferCountLimit(engine->MaxIndexBufferSize(), engine->MaxIndexBufferCount(),
                              BufferSize);
    case TBufferedFileKind::Blob:
      return BufferCountLimit(engine->MaxBlobBufferSize(), engine->MaxBlobBufferCount(),
                              BufferSize);
  }
  return 1;
}

}  // namespace zeltim
