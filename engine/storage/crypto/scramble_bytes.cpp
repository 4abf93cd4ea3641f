/*
 * Xors a buffer in place with a byte stream that depends only on the seeds and the position.
 */
#include "engine/storage/crypto/scramble_bytes.h"

namespace zeltim {

void ScrambleBytes(void* Buffer, size_t Length, uint8_t UpSeed, uint8_t DownSeed) {
  auto* bytes = static_cast<uint8_t*>(Buffer);
  for (size_t i = 0; i < Length; ++i) {
    bytes[i] ^= static_cast<uint8_t>(UpSeed ^ DownSeed);
    ++UpSeed;
    --DownSeed;
  }
}

}  // namespace zeltim
