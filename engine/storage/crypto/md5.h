// MD5 digests (RFC 1321): the 16-byte TMD5Digest that marks the engine's files, streams and
// backups, identifies table passwords and hashes records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeltim {

// The digest in the standard byte order; as words, A holds bytes 0 to 3 (little-endian).
struct TMD5Digest {
  std::array<uint8_t, 16> Bytes{};

  int32_t Word(int Index) const {
    const uint8_t* p = Bytes.data() + Index * 4;
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
  }
  bool operator==(const TMD5Digest&) const = default;
};
static_assert(sizeof(TMD5Digest) == 16);

// The working state of one digest computation, fed piece by piece. MD5Finish wipes it,
// since it may hold the bytes of a password.
struct TMD5Context {
  uint32_t State[4];
  uint64_t BitCount;
  uint8_t Block[64];  // the bytes not yet processed: BitCount / 8 mod 64 of them
};

void MD5Start(TMD5Context& Context);
void MD5Feed(TMD5Context& Context, const void* Data, size_t Count);
void MD5Finish(TMD5Context& Context, TMD5Digest& Digest);

TMD5Digest DigestOfBuffer(const void* Buffer, size_t Size);
TMD5Digest DigestOfText(std::string_view Text);
bool SameDigest(const TMD5Digest& A, const TMD5Digest& B);
// 32 upper-case hexadecimal digits, byte 0 first.
std::string DigestToHexText(const TMD5Digest& Digest);

}  // namespace zeltim
