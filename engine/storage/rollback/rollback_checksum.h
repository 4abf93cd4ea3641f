// The rollback file's checksum: CRC-32C (Castagnoli), on the processor's own instruction where
// it has one. Every byte a flush keeps goes through it, so its speed is the flush's.
#pragma once

#include <cstdint>
#include <span>

namespace zeltim {

// Crc continued over Bytes; start from 0. Chained calls give the checksum of the bytes joined.
uint32_t RollbackChecksum(uint32_t Crc, std::span<const uint8_t> Bytes);
// The same by tables alone, whatever the processor.
uint32_t RollbackChecksumPortable(uint32_t Crc, std::span<const uint8_t> Bytes);

}  // namespace zeltim
