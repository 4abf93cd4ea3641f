// The engine's own byte scrambler, which hides parts of the file headers of older table
// versions. Scrambling twice with the same seeds restores the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeltim {

// Each byte in turn is xor-ed with two running values: one starts at UpSeed and rises by one
// per byte, the other starts at DownSeed and falls by one per byte (both wrap at 8 bits).
void ScrambleBytes(void* Buffer, size_t Length, uint8_t UpSeed, uint8_t DownSeed);

}  // namespace zeltim
