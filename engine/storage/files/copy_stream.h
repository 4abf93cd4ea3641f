// The layout of the engine's copy stream, in which whole files are copied, compressed or
// raw, into other files and into backups. Compressed: the marker, one level byte, then one
// chunk per 65,536 input bytes (a 32-bit little-endian length and the compressed bytes).
// Raw (level 0): the file's bytes as they are.
#pragma once

#include <cstdint>

#include "engine/storage/crypto/md5.h"

namespace zeltim {

// Input bytes per chunk; every chunk but the last holds exactly this many.
constexpr int32_t COPY_CHUNK_SIZE = 65536;
// The largest compressed chunk a reader accepts.
constexpr int32_t COPY_READ_BUFFER_SIZE = 131072;
// Marker and level byte in front of the first chunk of a compressed stream.
constexpr int32_t COPY_STREAM_HEADER_SIZE = 17;

// The MD5 digest of "ZELTIM_COMP".
const TMD5Digest& CopyStreamMarker();

}  // namespace zeltim
