/*
 * Computes MD5 digests of data that arrives in pieces of any size and writes digests as text. A
 * computation calls MD5Start, then MD5Feed as often as needed, then MD5Finish, all on one
 * TMD5Context that serves a single computation at a time. MD5Feed sends full 64-byte blocks to
 * Transform and keeps the remainder in the context. MD5Finish pushes the padding and the length
 * through that same path. DigestOfBuffer and DigestOfText wrap the whole sequence for data already
 * in memory.
 */
#include "engine/storage/crypto/md5.h"

#include <string.h>  // explicit_bzero

#include <cstring>

namespace zeltim {
namespace {

// The four rounds written out step by step, each with its constant, shift and message word
// as RFC 1321 gives them: a loop that picks the function, word and shift per step costs a
// record hash several times as much, and records are hashed on every change.
inline uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Takes the bit of c where b has a 1 and the bit of d where b has a 0, with one operation fewer
// than the usual and/or form.
inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t m, uint32_t k, int s) {
  a = b + Rotl(a + (d ^ (b & (c ^ d))) + m + k, s);
}
// The same selection with d as the selector: b where d has a 1, c where it has a 0.
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t m, uint32_t k, int s) {
  a = b + Rotl(a + (c ^ (d & (b ^ c))) + m + k, s);
}
inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t m, uint32_t k, int s) {
  a = b + Rotl(a + (b ^ c ^ d) + m + k, s);
}
inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t m, uint32_t k, int s) {
  a = b + Rotl(a + (c ^ (b | ~d)) + m + k, s);
}

// Mixes one 64-byte block into the state. The block is only read, so it may lie in the caller's
// data.
void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  // Building the words byte by byte gives little-endian values on any processor and needs no
  // alignment of block.
  for (int i = 0; i < 16; ++i) {
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
           uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // The roles of a, b, c and d shift by one per step, so after four steps each variable has been
  // updated once. This round takes the message words in order.
  StepF(a, b, c, d, m[0], 0xd76aa478, 7);
  StepF(d, a, b, c, m[1], 0xe8c7b756, 12);
  StepF(c, d, a, b, m[2], 0x242070db, 17);
  StepF(b, c, d, a, m[3], 0xc1bdceee, 22);
  StepF(a, b, c, d, m[4], 0xf57c0faf, 7);
  StepF(d, a, b, c, m[5], 0x4787c62a, 12);
  StepF(c, d, a, b, m[6], 0xa8304613, 17);
  StepF(b, c, d, a, m[7], 0xfd469501, 22);
  StepF(a, b, c, d, m[8], 0x698098d8, 7);
  StepF(d, a, b, c, m[9], 0x8b44f7af, 12);
  StepF(c, d, a, b, m[10], 0xffff5bb1, 17);
  StepF(b, c, d, a, m[11], 0x895cd7be, 22);
  StepF(a, b, c, d, m[12], 0x6b901122, 7);
  StepF(d, a, b, c, m[13], 0xfd987193, 12);
  StepF(c, d, a, b, m[14], 0xa679438e, 17);
  StepF(b, c, d, a, m[15], 0x49b40821, 22);

  // The word index now advances by 5 modulo 16: 1, 6, 11, 0 and so on.
  StepG(a, b, c, d, m[1], 0xf61e2562, 5);
  StepG(d, a, b, c, m[6], 0xc040b340, 9);
  StepG(c, d, a, b, m[11], 0x265e5a51, 14);
  StepG(b, c, d, a, m[0], 0xe9b6c7aa, 20);
  StepG(a, b, c, d, m[5], 0xd62f105d, 5);
  StepG(d, a, b, c, m[10], 0x02441453, 9);
  StepG(c, d, a, b, m[15], 0xd8a1e681, 14);
  StepG(b, c, d, a, m[4], 0xe7d3fbc8, 20);
  StepG(a, b, c, d, m[9], 0x21e1cde6, 5);
  StepG(d, a, b, c, m[14], 0xc33707d6, 9);
  StepG(c, d, a, b, m[3], 0xf4d50d87, 14);
  StepG(b, c, d, a, m[8], 0x455a14ed, 20);
  StepG(a, b, c, d, m[13], 0xa9e3e905, 5);
  StepG(d, a, b, c, m[2], 0xfcefa3f8, 9);
  StepG(c, d, a, b, m[7], 0x676f02d9, 14);
  StepG(b, c, d, a, m[12], 0x8d2a4c8a, 20);

  // Here the word index starts at 5 and advances by 3 modulo 16.
  StepH(a, b, c, d, m[5], 0xfffa3942, 4);
  StepH(d, a, b, c, m[8], 0x8771f681, 11);
  StepH(c, d, a, b, m[11], 0x6d9d6122, 16);
  StepH(b, c, d, a, m[14], 0xfde5380c, 23);
  StepH(a, b, c, d, m[1], 0xa4beea44, 4);
  StepH(d, a, b, c, m[4], 0x4bdecfa9, 11);
  StepH(c, d, a, b, m[7], 0xf6bb4b60, 16);
  StepH(b, c, d, a, m[10], 0xbebfbc70, 23);
  StepH(a, b, c, d, m[13], 0x289b7ec6, 4);
  StepH(d, a, b, c, m[0], 0xeaa127fa, 11);
  StepH(c, d, a, b, m[3], 0xd4ef3085, 16);
  StepH(b, c, d, a, m[6], 0x04881d05, 23);
  StepH(a, b, c, d, m[9], 0xd9d4d039, 4);
  StepH(d, a, b, c, m[12], 0xe6db99e5, 11);
  StepH(c, d, a, b, m[15], 0x1fa27cf8, 16);
  StepH(b, c, d, a, m[2], 0xc4ac5665, 23);

  // Here the word index starts at 0 and advances by 7 modulo 16.
  StepI(a, b, c, d, m[0], 0xf4292244, 6);
  StepI(d, a, b, c, m[7], 0x432aff97, 10);
  StepI(c, d, a, b, m[14], 0xab9423a7, 15);
  StepI(b, c, d, a, m[5], 0xfc93a039, 21);
  StepI(a, b, c, d, m[12], 0x655b59c3, 6);
  StepI(d, a, b, c, m[3], 0x8f0ccc92, 10);
  StepI(c, d, a, b, m[10], 0xffeff47d, 15);
  StepI(b, c, d, a, m[1], 0x85845dd1, 21);
  StepI(a, b, c, d, m[8], 0x6fa87e4f, 6);
  StepI(d, a, b, c, m[15], 0xfe2ce6e0, 10);
  StepI(c, d, a, b, m[6], 0xa3014314, 15);
  StepI(b, c, d, a, m[13], 0x4e0811a1, 21);
  StepI(a, b, c, d, m[4], 0xf7537e82, 6);
  StepI(d, a, b, c, m[11], 0xbd3af235, 10);
  StepI(c, d, a, b, m[2], 0x2ad7d2bb, 15);
  StepI(b, c, d, a, m[9], 0xeb86d391, 21);

  // Adding to the old state, instead of replacing it, chains the blocks together and keeps the
  // steps from simply being run backwards.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

// Block stays unset: a BitCount of 0 says that none of its bytes are in use.
void MD5Start(TMD5Context& Context) {
  Context.State[0] = 0x67452301;
  Context.State[1] = 0xefcdab89;
  Context.State[2] = 0x98badcfe;
  Context.State[3] = 0x10325476;
  Context.BitCount = 0;
}

void MD5Feed(TMD5Context& Context, const void* Data, size_t Count) {
  const auto* data = static_cast<const uint8_t*>(Data);
  // The fill level of Block is not stored but derived from BitCount, so it must be read before the
  // count grows.
  size_t held = (Context.BitCount / 8) % 64;
  Context.BitCount += uint64_t(Count) * 8;
  if (held) {
    // With 60 bytes held and 10 arriving, 4 complete the block, which is processed, and the other
    // 6 end up at the start of Block.
    size_t take = Count < 64 - held ? Count : 64 - held;
    std::memcpy(Context.Block + held, data, take);
    data += take;
    Count -= take;
    if (held + take < 64) return;
    Transform(Context.State, Context.Block);
  }
  // Full blocks are processed where they lie, without a copy through Block.
  for (; Count >= 64; data += 64, Count -= 64) Transform(Context.State, data);
  if (Count) std::memcpy(Context.Block, data, Count);
}

void MD5Finish(TMD5Context& Context, TMD5Digest& Digest) {
  // The 0x80 marker, zeros up to 56 bytes of the last block, then the bit length.
  static const uint8_t fill[64] = {0x80};
  uint8_t length[8];
  // The length has to be saved before the padding is fed, because MD5Feed counts the padding too.
  for (int i = 0; i < 8; ++i) length[i] = uint8_t(Context.BitCount >> (8 * i));
  size_t held = (Context.BitCount / 8) % 64;
  // Leaves exactly 8 bytes free for the length. With 3 bytes held, 53 are added to reach 56; with
  // 60 held, the length no longer fits, so 60 more fill this block and 56 bytes of the next. At
  // least the marker byte is added in each case, and never more than the 64 bytes fill has.
  MD5Feed(Context, fill, held < 56 ? 56 - held : 120 - held);
  MD5Feed(Context, length, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) Digest.Bytes[i * 4 + j] = uint8_t(Context.State[i] >> (8 * j));
  }
  // An ordinary memset on a context that is not read again may be optimized away; this call may
  // not. The context needs MD5Start before it is used again.
  explicit_bzero(&Context, sizeof Context);
}

// A Size of 0 reads nothing from Buffer and gives the digest of the empty message.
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
    // The high half of the byte comes first, so 0x3F becomes "3F".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace zeltim
