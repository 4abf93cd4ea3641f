// The engine's crypto and compression hooks with their built-in defaults: Blowfish in CBC
// mode with a zero IV, and zlib streams (RFC 1950).
#include <string.h>  // explicit_bzero
#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/storage/crypto/blowfish.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {
namespace {

// Each operation calls the host's hook when one is set and otherwise falls back to the Blowfish or
// zlib code here. A cipher context comes from CryptoInit, carries the CBC chain through the block
// calls and ends in FreeCryptoContext. Encrypt and Decrypt walk a buffer in place, block by block,
// and then reset the chain, so buffers do not depend on each other. Compressed and decompressed
// data leaves as a malloc block that the caller must free, and a failure leaves as an engine error
// with the outputs cleared.
struct TFreeBlock {
  void operator()(void* Block) const { std::free(Block); }
};
using TMallocBlock = std::unique_ptr<uint8_t, TFreeBlock>;

// The defaults report failure by throwing; the engine methods turn any exception into the
// engine's compression errors.
[[noreturn]] void Fail(const char* What) { throw std::runtime_error(What); }

// When realloc fails the old block stays valid and Block still owns it, so the throw leaks
// nothing. Size must not be 0, since realloc may then return null.
void Resize(TMallocBlock& Block, size_t Size) {
  void* grown = std::realloc(Block.get(), Size);
  if (!grown) throw std::bad_alloc();
  (void)Block.release();
  // The old pointer had to be released first: realloc has already disposed of it, and reset would
  // free it a second time.
  Block.reset(static_cast<uint8_t*>(grown));
}

// Data must hold a TBlowfishContext. A host that installs its own CryptoInit with a different
// context therefore has to install the block and reset hooks too.
TBlowfishContext& BlowfishOf(void* Data) { return *static_cast<TBlowfishContext*>(Data); }

// Runs deflate with Z_FINISH until the stream ends, enlarging the block by 256 bytes whenever the
// output room runs out.
void DefaultCompress(const void* InBuffer, int32_t InBytes, uint8_t Level, void*& OutBuffer,
                     int32_t& OutBytes) {
  if (InBytes < 0 || Level > 9) Fail("bad compression arguments");
  constexpr int64_t step = 256;
  int64_t capacity = InBytes + InBytes / 10 + 12;
  // Rounds up to a multiple of 256: 1000 input bytes give 1000 + 100 + 12 = 1112, which becomes
  // 1280.
  capacity = (capacity + step - 1) / step * step;
  TMallocBlock out(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity))));
  if (!out) throw std::bad_alloc();

  z_stream stream{};
  if (deflateInit(&stream, Level) != Z_OK) Fail("deflateInit");
  // Frees zlib's internal state on every way out, the throwing ones included. It is declared after
  // deflateInit has succeeded, so there is a state to end.
  struct TEnd {
    z_stream* Stream;
    ~TEnd() { deflateEnd(Stream); }
  } end{&stream};
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(InBuffer));
  stream.avail_in = static_cast<uInt>(InBytes);
  while (true) {
    // Worked out anew on each pass because Resize may have moved the block.
    stream.next_out = out.get() + stream.total_out;
    stream.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(stream.total_out));
    int result = deflate(&stream, Z_FINISH);
    if (result == Z_STREAM_END) break;
    // Z_BUF_ERROR only says that no progress was possible with the room given, so it leads to a
    // larger block and not to a failure.
    if (result != Z_OK && result != Z_BUF_ERROR) Fail("deflate");
    capacity += step;
    // OutBytes is a signed 32-bit count and could not express a larger size.
    if (capacity > INT32_MAX) Fail("compressed data too large");
    Resize(out, static_cast<size_t>(capacity));
  }
  Resize(out, stream.total_out);  // never 0: a zlib stream has a header and a checksum
  OutBytes = static_cast<int32_t>(stream.total_out);
  OutBuffer = out.release();
}

// MaxOutBytes bounds the memory as well as the result. With 100000 the block starts at 65536
// bytes, grows to 100000 rather than 131072, and after that only the end of the stream is
// accepted.
void DefaultDecompress(const void* InBuffer, int32_t InBytes, void*& OutBuffer, int32_t& OutBytes,
                       int32_t MaxOutBytes) {
  if (InBytes < 0 || MaxOutBytes < 0) Fail("bad decompression arguments");
  constexpr int64_t step = 65536;
  int64_t capacity = MaxOutBytes < step ? MaxOutBytes : step;
  // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
  // requested.
  TMallocBlock out(static_cast<uint8_t*>(std::malloc(capacity > 0 ? capacity : 1)));
  if (!out) throw std::bad_alloc();

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) Fail("inflateInit");
  struct TEnd {
    z_stream* Stream;
    ~TEnd() { inflateEnd(Stream); }
  } end{&stream};
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(InBuffer));
  stream.avail_in = static_cast<uInt>(InBytes);
  while (true) {
    if (static_cast<int64_t>(stream.total_out) == capacity) {
      if (capacity >= MaxOutBytes) {
        // The output is as large as allowed: the stream may still end here, but it must
        // not produce one byte more.
        uint8_t probe;
        stream.next_out = &probe;
        stream.avail_out = 1;
        int result = inflate(&stream, Z_NO_FLUSH);
        // An untouched probe means that inflate only had the end of the stream left to read, such
        // as its checksum.
        if (result == Z_STREAM_END && stream.avail_out == 1) break;
        Fail("decompressed data beyond the expected size");
      }
      capacity = capacity + step < MaxOutBytes ? capacity + step : MaxOutBytes;
      Resize(out, static_cast<size_t>(capacity));
    }
    stream.next_out = out.get() + stream.total_out;
    stream.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(stream.total_out));
    int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) Fail("inflate");
    // Room left but no input left: the stream is cut short.
    if (stream.avail_out > 0 && stream.avail_in == 0) Fail("truncated stream");
  }
  // An empty result skips the resize to 0 but still hands over a block, which the caller must
  // free.
  if (stream.total_out > 0) Resize(out, stream.total_out);
  OutBytes = static_cast<int32_t>(stream.total_out);
  OutBuffer = out.release();
}

// A hook's answer must describe a block it really handed out.
bool ValidResult(void* OutBuffer, int32_t OutBytes) {
  return OutBytes >= 0 && (OutBytes == 0 || OutBuffer != nullptr);
}

// A hook that returned has handed its block over, so a rejected one is freed here. A hook
// that throws keeps its block: it may have freed it already.
[[noreturn]] void RejectHookResult(void*& OutBuffer, int32_t& OutBytes) {
  // The engine methods null OutBuffer before calling the hook, so a pointer the hook never set is
  // harmless to free.
  std::free(OutBuffer);
  OutBuffer = nullptr;
  OutBytes = 0;
  Fail("hook result out of bounds");
}

}  // namespace

// A hook must supply a malloc block and its true size, because FreeCryptoContext wipes that many
// bytes and then calls std::free.
void TDataEngine::CryptoInit(const void* Key, int32_t KeyLen, void*& OutData,
                             int32_t& OutDataBytes) {
  if (FCryptoInit) {
    FCryptoInit.Callback(FCryptoInit.ClientData, Key, KeyLen, OutData, OutDataBytes);
    return;
  }
  void* context = std::calloc(1, sizeof(TBlowfishContext));
  if (!context) throw std::bad_alloc();
  BlowfishSetKey(BlowfishOf(context), Key, KeyLen, nullptr);
  OutData = context;
  OutDataBytes = sizeof(TBlowfishContext);
}

// Data is nulled afterwards, so a second call with the same variable does nothing.
void TDataEngine::FreeCryptoContext(void*& Data, int32_t DataBytes) {
  if (!Data) return;
  // The context holds the key schedule of a password.
  if (DataBytes > 0) explicit_bzero(Data, static_cast<size_t>(DataBytes));
  std::free(Data);
  Data = nullptr;
}

// Works in place and moves the chain in the context forward, so blocks must be passed in buffer
// order and one context can serve only one buffer at a time.
void TDataEngine::EncryptBlock(void* Data, void* BlockBuffer) {
  if (FEncryptBlock) {
    FEncryptBlock.Callback(FEncryptBlock.ClientData, Data, BlockBuffer);
  } else {
    BlowfishEncryptCBC(BlowfishOf(Data), BlockBuffer, BlockBuffer);
  }
}

void TDataEngine::DecryptBlock(void* Data, void* BlockBuffer) {
  if (FDecryptBlock) {
    FDecryptBlock.Callback(FDecryptBlock.ClientData, Data, BlockBuffer);
  } else {
    BlowfishDecryptCBC(BlowfishOf(Data), BlockBuffer, BlockBuffer);
  }
}

void TDataEngine::CryptoReset(void* Data) {
  if (FCryptoReset) {
    FCryptoReset.Callback(FCryptoReset.ClientData, Data);
  } else {
    BlowfishResetChain(BlowfishOf(Data));
  }
}

// Only whole blocks are encrypted; a remainder shorter than a block stays as it was.
void TDataEngine::Encrypt(void* Data, void* Buffer, int32_t BufferSize) {
  auto* bytes = static_cast<uint8_t*>(Buffer);
  try {
    for (int32_t i = 0; i < BufferSize / BLOWFISH_BLOCK_SIZE; ++i) {
      EncryptBlock(Data, bytes + i * BLOWFISH_BLOCK_SIZE);
    }
  } catch (...) {
    // Without this reset a failure halfway would leave the chain advanced, and the next buffer
    // would start from the wrong state.
    CryptoReset(Data);
    throw;
  }
  CryptoReset(Data);
}

// Mirrors Encrypt: same block order, same untouched remainder, and a chain reset on both ways out.
void TDataEngine::Decrypt(void* Data, void* Buffer, int32_t BufferSize) {
  auto* bytes = static_cast<uint8_t*>(Buffer);
  try {
    for (int32_t i = 0; i < BufferSize / BLOWFISH_BLOCK_SIZE; ++i) {
      DecryptBlock(Data, bytes + i * BLOWFISH_BLOCK_SIZE);
    }
  } catch (...) {
    CryptoReset(Data);
    throw;
  }
  CryptoReset(Data);
}

void TDataEngine::Compress(const void* InBuffer, int32_t InBytes, uint8_t Level, void*& OutBuffer,
                           int32_t& OutBytes) {
  OutBuffer = nullptr;
  OutBytes = 0;
  try {
    if (FCompress) {
      FCompress.Callback(FCompress.ClientData, InBuffer, InBytes, Level, OutBuffer, OutBytes);
      if (!ValidResult(OutBuffer, OutBytes)) RejectHookResult(OutBuffer, OutBytes);
    } else {
      DefaultCompress(InBuffer, InBytes, Level, OutBuffer, OutBytes);
    }
  } catch (...) {
    OutBuffer = nullptr;
    OutBytes = 0;
    // Thrown from inside the handler, so the caller sees this code whatever the cause was, even a
    // lack of memory.
    RaiseError(ZELTIM_COMPRESS);
  }
}

void TDataEngine::Decompress(const void* InBuffer, int32_t InBytes, void*& OutBuffer,
                             int32_t& OutBytes, int32_t MaxOutBytes) {
  OutBuffer = nullptr;
  OutBytes = 0;
  try {
    if (FDecompress) {
      FDecompress.Callback(FDecompress.ClientData, InBuffer, InBytes, OutBuffer, OutBytes);
      // The hook is not told the limit, so its result is measured against MaxOutBytes only after
      // it returns.
      if (!ValidResult(OutBuffer, OutBytes) || OutBytes > MaxOutBytes) {
        RejectHookResult(OutBuffer, OutBytes);
      }
    } else {
      DefaultDecompress(InBuffer, InBytes, OutBuffer, OutBytes, MaxOutBytes);
    }
  } catch (...) {
    OutBuffer = nullptr;
    OutBytes = 0;
    RaiseError(ZELTIM_UNCOMPRESS);
  }
}

}  // namespace zeltim
