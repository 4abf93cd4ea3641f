// The Blowfish block cipher (64-bit blocks, 16 rounds) with the CBC chaining that encrypts
// the blocks of encrypted tables. A block's bytes 0 to 3 are its left half and 4 to 7 its
// right half, each most significant byte first, so published test vectors hold byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeltim {

constexpr int BLOWFISH_BLOCK_SIZE = 8;

// The key schedule and the CBC state of one key. It lives only in memory.
struct TBlowfishContext {
  uint8_t IV[BLOWFISH_BLOCK_SIZE];     // the chain value every message starts from
  uint8_t Chain[BLOWFISH_BLOCK_SIZE];  // the last cipher block of the current message
  uint32_t S[4][256];
  uint32_t P[18];
};
static_assert(sizeof(TBlowfishContext) == 4184);

// Runs the key schedule over KeyLen bytes of Key (used cyclically); IV gives 8 bytes of
// initial chain value, nullptr an all-zero one. A KeyLen of 0 or less keys with no bytes.
void BlowfishSetKey(TBlowfishContext& Context, const void* Key, int32_t KeyLen, const void* IV);

// One block without chaining; Source and Target may be the same.
void BlowfishEncipherBlock(const TBlowfishContext& Context, const void* Source, void* Target);
void BlowfishDecipherBlock(const TBlowfishContext& Context, const void* Source, void* Target);

// One block of a CBC message; Source and Target may be the same.
void BlowfishEncryptCBC(TBlowfishContext& Context, const void* Source, void* Target);
void BlowfishDecryptCBC(TBlowfishContext& Context, const void* Source, void* Target);
// Starts the next message from the IV.
void BlowfishResetChain(TBlowfishContext& Context);

// Target[i] = Source[i] xor Mask[i] for Count bytes.
void XorBlockBytes(const void* Source, const void* Mask, void* Target, size_t Count);

}  // namespace zeltim
