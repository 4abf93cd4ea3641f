/*
 * Expands a key into Blowfish subkeys and S-boxes and uses them to encrypt or decrypt 8-byte
 * blocks, alone or chained. BlowfishSetKey has to fill a context before any other call uses it.
 * The plain block functions only read the context, while the CBC functions also advance its Chain,
 * so the blocks of a message must be passed in order. BlowfishResetChain goes between two messages
 * under the same key.
 */
#include "engine/storage/crypto/blowfish.h"

#include <cstring>

#include "engine/storage/crypto/blowfish_tables.h"

namespace zeltim {
namespace {

uint32_t ReadBigEndian(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void WriteBigEndian(uint32_t v, uint8_t* p) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Each byte of x, highest first, picks an entry from its own S-box. The additions wrap at 32 bits,
// and add, xor, add must stay in this order because the two operations do not mix freely.
uint32_t Round(const TBlowfishContext& c, uint32_t x) {
  return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 0xFF]) ^ c.S[2][(x >> 8) & 0xFF]) +
         c.S[3][x & 0xFF];
}

// Each pass does two rounds with the halves in alternating roles, which saves the swap after every
// round.
void Encipher(const TBlowfishContext& c, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 0; i < 16; i += 2) {
    l ^= c.P[i];
    r ^= Round(c, l);
    r ^= c.P[i + 1];
    l ^= Round(c, r);
  }
  // The halves cross over here, as the cipher's output order requires; Decipher relies on it to
  // run the same steps backwards.
  left = r ^ c.P[17];
  right = l ^ c.P[16];
}

// Round needs no inverse: xor-ing the same value again removes it, so taking the subkeys from 17
// down to 0 undoes Encipher.
void Decipher(const TBlowfishContext& c, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= c.P[i];
    r ^= Round(c, l);
    r ^= c.P[i - 1];
    l ^= Round(c, r);
  }
  left = r ^ c.P[0];
  right = l ^ c.P[1];
}

}  // namespace

void BlowfishSetKey(TBlowfishContext& Context, const void* Key, int32_t KeyLen, const void* IV) {
  // The schedule overwrites both tables, so every key has to start from fresh copies.
  std::memcpy(Context.S, BLOWFISH_INITIAL_S, sizeof Context.S);
  std::memcpy(Context.P, BLOWFISH_INITIAL_P, sizeof Context.P);
  if (IV) {
    std::memcpy(Context.IV, IV, BLOWFISH_BLOCK_SIZE);
  } else {
    std::memset(Context.IV, 0, BLOWFISH_BLOCK_SIZE);
  }
  std::memcpy(Context.Chain, Context.IV, BLOWFISH_BLOCK_SIZE);

  if (Key && KeyLen > 0) {
    const auto* key = static_cast<const uint8_t*>(Key);
    int32_t position = 0;
    for (uint32_t& p : Context.P) {
      uint32_t word = 0;
      // The key bytes repeat without a break between words: a 3-byte key k0 k1 k2 gives k0 k1 k2
      // k0, then k1 k2 k0 k1.
      for (int i = 0; i < 4; ++i) {
        word = word << 8 | key[position];
        position = (position + 1) % KeyLen;
      }
      p ^= word;
    }
  }

  // Each result is the input of the next encryption, which already uses the entries replaced so
  // far. P takes 9 encryptions and the S-boxes 512, so changing a key costs far more than
  // encrypting a block.
  uint32_t left = 0, right = 0;
  for (int i = 0; i < 18; i += 2) {
    Encipher(Context, left, right);
    Context.P[i] = left;
    Context.P[i + 1] = right;
  }
  for (auto& box : Context.S) {
    for (int i = 0; i < 256; i += 2) {
      Encipher(Context, left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

void BlowfishEncipherBlock(const TBlowfishContext& Context, const void* Source, void* Target) {
  const auto* in = static_cast<const uint8_t*>(Source);
  uint32_t left = ReadBigEndian(in), right = ReadBigEndian(in + 4);
  Encipher(Context, left, right);
  auto* out = static_cast<uint8_t*>(Target);
  WriteBigEndian(left, out);
  WriteBigEndian(right, out + 4);
}

void BlowfishDecipherBlock(const TBlowfishContext& Context, const void* Source, void* Target) {
  const auto* in = static_cast<const uint8_t*>(Source);
  uint32_t left = ReadBigEndian(in), right = ReadBigEndian(in + 4);
  Decipher(Context, left, right);
  auto* out = static_cast<uint8_t*>(Target);
  WriteBigEndian(left, out);
  WriteBigEndian(right, out + 4);
}

void BlowfishEncryptCBC(TBlowfishContext& Context, const void* Source, void* Target) {
  uint8_t block[BLOWFISH_BLOCK_SIZE];
  XorBlockBytes(Source, Context.Chain, block, BLOWFISH_BLOCK_SIZE);
  BlowfishEncipherBlock(Context, block, Target);
  std::memcpy(Context.Chain, Target, BLOWFISH_BLOCK_SIZE);
}

void BlowfishDecryptCBC(TBlowfishContext& Context, const void* Source, void* Target) {
  uint8_t cipher[BLOWFISH_BLOCK_SIZE];  // Source may be Target: keep it for the chain
  std::memcpy(cipher, Source, BLOWFISH_BLOCK_SIZE);
  BlowfishDecipherBlock(Context, cipher, Target);
  // Chain must still hold the previous cipher block here; it moves on only after this xor.
  XorBlockBytes(Target, Context.Chain, Target, BLOWFISH_BLOCK_SIZE);
  std::memcpy(Context.Chain, cipher, BLOWFISH_BLOCK_SIZE);
}

void BlowfishResetChain(TBlowfishContext& Context) {
  std::memcpy(Context.Chain, Context.IV, BLOWFISH_BLOCK_SIZE);
}

void XorBlockBytes(const void* Source, const void* Mask, void* Target, size_t Count) {
  const auto* source = static_cast<const uint8_t*>(Source);
  const auto* mask = static_cast<const uint8_t*>(Mask);
  auto* target = static_cast<uint8_t*>(Target);
  for (size_t i = 0; i < Count; ++i) target[i] = source[i] ^ mask[i];
}

}  // namespace zeltim
