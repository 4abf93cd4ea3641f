// CRC-32C by slicing eight bytes at a time through tables, or by the SSE4.2 instruction on
// processors that have it; both give the same values.
#include "engine/storage/rollback/rollback_checksum.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace zeltim {

namespace {

constexpr uint32_t POLYNOMIAL = 0x82F63B78u;  // reflected

using TTables = std::array<std::array<uint32_t, 256>, 8>;

// tables[0][n] is the CRC step for the single byte n, and tables[k][n] the same for n followed by
// k zero bytes.
constexpr TTables MakeTables() {
  TTables tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t crc = n;
    // For n = 128, seven shifts bring the bit down to 1 and the eighth yields POLYNOMIAL itself.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) != 0 ? POLYNOMIAL : 0u);
    tables[0][n] = crc;
  }
  // A second loop, because each step looks up tables[0] at an arbitrary index and needs it
  // complete.
  for (uint32_t n = 0; n < 256; ++n) {
    for (size_t k = 1; k < 8; ++k) {
      tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFFu];
    }
  }
  return tables;
}

constexpr TTables TABLES = MakeTables();

// Works on the raw register; the inversion before and after belongs to the callers.
uint32_t SoftwareCrc(uint32_t Crc, const uint8_t* Bytes, size_t Size) {
  for (; Size >= 8; Bytes += 8, Size -= 8) {
    uint32_t low = 0;
    uint32_t high = 0;
    std::memcpy(&low, Bytes, 4);
    std::memcpy(&high, Bytes + 4, 4);
    // Little-endian words, as the instruction reads them.
    if constexpr (std::endian::native == std::endian::big) {
      low = __builtin_bswap32(low);
      high = __builtin_bswap32(high);
    }
    // The running CRC affects only the first four bytes. The first byte has seven after it and so
    // uses TABLES[7], the last uses TABLES[0].
    low ^= Crc;
    Crc = TABLES[7][low & 0xFFu] ^ TABLES[6][(low >> 8) & 0xFFu] ^
          TABLES[5][(low >> 16) & 0xFFu] ^ TABLES[4][low >> 24] ^ TABLES[3][high & 0xFFu] ^
          TABLES[2][(high >> 8) & 0xFFu] ^ TABLES[1][(high >> 16) & 0xFFu] ^ TABLES[0][high >> 24];
  }
  for (; Size > 0; ++Bytes, --Size) Crc = (Crc >> 8) ^ TABLES[0][(Crc ^ *Bytes) & 0xFFu];
  return Crc;
}

#if defined(__x86_64__)
// The target attribute allows the instruction in this function alone, so it may run only after
// HasInstruction returned true.
__attribute__((target("sse4.2"))) uint32_t HardwareCrc(uint32_t Crc, const uint8_t* Bytes,
                                                        size_t Size) {
  uint64_t crc = Crc;
  for (; Size >= 8; Bytes += 8, Size -= 8) {
    uint64_t word = 0;
    std::memcpy(&word, Bytes, 8);
    crc = _mm_crc32_u64(crc, word);
  }
  // The instruction leaves the upper 32 bits zero, so nothing is lost.
  auto crc32 = static_cast<uint32_t>(crc);
  for (; Size > 0; ++Bytes, --Size) crc32 = _mm_crc32_u8(crc32, *Bytes);
  return crc32;
}

bool HasInstruction() {
  // Evaluated once, on the first call; __builtin_cpu_init has to come before the query.
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("sse4.2"));
  return has;
}
#endif

}  // namespace

uint32_t RollbackChecksum(uint32_t Crc, std::span<const uint8_t> Bytes) {
#if defined(__x86_64__)
  // Inverting on entry undoes the inversion of the previous result, which lets calls be chained; a
  // start of 0 becomes all ones.
  if (HasInstruction()) return ~HardwareCrc(~Crc, Bytes.data(), Bytes.size());
#endif
  return RollbackChecksumPortable(Crc, Bytes);
}

uint32_t RollbackChecksumPortable(uint32_t Crc, std::span<const uint8_t> Bytes) {
  return ~SoftwareCrc(~Crc, Bytes.data(), Bytes.size());
}

}  // namespace zeltim
