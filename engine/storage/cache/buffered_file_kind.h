// The three kinds of buffered table file (data, index, BLOB) and what their block caches
// differ in: how many recent buffers a lookup tries first, how far a full cache grows, the
// engine settings that bound it, and the error a corrupt cache raises.
#pragma once

#include <cstdint>

namespace zeltim {

enum class TBufferedFileKind : uint8_t { Data, Index, Blob };

// Layout figures of the kinds' files.
constexpr int64_t DATA_HEADER_SIZE = 512;
constexpr int64_t FIELD_DEFINITION_SIZE = 768;
constexpr int64_t INDEX_FILE_HEADER_SIZE = 0x6200;  // header and the 32 index definitions
constexpr int64_t BLOB_HEADER_SIZE = 512;
constexpr int32_t PAGE_HEADER_SIZE = 13;
constexpr int32_t BLOCK_HEADER_SIZE = 18;

// What one cached buffer costs besides its contents, for the buffer-count limit.
constexpr int32_t BUFFER_OBJECT_SIZE = 64;

// Buffers at the front of the most-recently-used chain that a lookup compares first.
uint8_t MRUBuffersOf(TBufferedFileKind Kind);
// Buffers a full cache grows by when it may not reuse one.
uint8_t BufferExpandOf(TBufferedFileKind Kind);
// The corrupt-buffers error of the kind: 8962, 8965 or 8963.
uint16_t BufferErrorCodeOf(TBufferedFileKind Kind);
// The cache limit in buffers from the kind's engine settings: MaxSize divided by what one
// buffer of BufferSize bytes costs, at most MaxCount, at least 1; MaxCount for BufferSize 0.
int32_t MaxBufferCountOf(TBufferedFileKind Kind, int32_t BufferSize);
// The same from explicit settings.
int32_t BufferCountLimit(int32_t MaxSize, int32_t MaxCount, int32_t BufferSize);

}  // namespace zeltim
