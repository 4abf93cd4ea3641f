#include "engine/storage/crypto/md5.h"

#include <string.h>  // explicit_bzero

#include <cstring>

namespace zeltim {
namespace {

constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32), as RFC 1321 tabulates it.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t Rotl(uint32_t x, uint32_t c) { return (x << c) | (x >> (32 - c)); }

void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
           uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t next = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void MD5Start(TMD5Context& Context) {
  Context.State[0] = 0x67452301;
  Context.State[1] = 0xefcdab89;
  Context.State[2] = 0x98badcfe;
  Context.State[3] = 0x10325476;
  Context.BitCount = 0;
}

void MD5Feed(TMD5Context& Context, const void* Data, size_t Count) {
  const auto* data = static_cast<const uint8_t*>(Data);
  size_t held = (Context.BitCount / 8) % 64;
  Context.BitCount += uint64_t(Count) * 8;
  if (held) {
    size_t take = Count < 64 - held ? Count : 64 - held;
    std::memcpy(Context.Block + held, data, take);
    data += take;
    Count -= take;
    if (held + take < 64) return;
    Transform(Context.State, Context.Block);
  }
  for (; Count >= 64; data += 64, Count -= 64) Transform(Context.State, data);
  if (Count) std::memcpy(Context.Block, data, Count);
}

void MD5Finish(TMD5Context& Context, TMD5Digest& Digest) {
  // The 0x80 marker, zeros up to 56 bytes of the last block, then the bit length.
  static const uint8_t fill[64] = {0x80};
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = uint8_t(Context.BitCount >> (8 * i));
  size_t held = (Context.BitCount / 8) % 64;
  MD5Feed(Context, fill, held < 56 ? 56 - held : 120 - held);
  MD5Feed(Context, length, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) Digest.Bytes[i * 4 + j] = uint8_t(Context.State[i] >> (8 * j));
  }
  explicit_bzero(&Context, sizeof Context);
}

TMD5Digest DigestOfBuffer(const void* Buffer, size_t Size) {
  TMD5Context context;
  MD5Start(context);
  MD5Feed(context, Buffer, Size);
  TMD5Digest digest;
  MD5Finish(context, digest);
  return digest;
}

TMD5Digest DigestOfText(std::string_view Text) { return DigestOfBuffer(Text.data(), Text.size()); }

bool SameDigest(const TMD5Digest& A, const TMD5Digest& B) { return A.Bytes == B.Bytes; }

std::string DigestToHexText(const TMD5Digest& Digest) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(32);
  for (uint8_t b : Digest.Bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace zeltim
