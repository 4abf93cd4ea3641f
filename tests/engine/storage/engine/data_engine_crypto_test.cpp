/*
 * Tests how TDataEngine encrypts and compresses buffers, both with its built-in Blowfish and zlib
 * and with callbacks set in their place. A crypto context comes from CryptoInit, is passed to each
 * Encrypt or Decrypt call and goes back through FreeCryptoContext. The chain is reset after each
 * buffer, even when a callback throws, so buffers do not depend on one another. Compress and
 * Decompress hand out blocks the caller must free, and their failures, including those of
 * callbacks, surface as engine error codes. The last test swaps streams with Python's zlib to show
 * that the format is the standard one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/crypto/blowfish.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;

// A context from CryptoInit keyed by a password's digest, released by the engine.
struct TContext {
  // Held by reference because the destructor needs it, so the engine must be declared before the
  // context and outlive it.
  TDataEngine& Engine;
  void* Data = nullptr;
  int32_t Bytes = 0;
  TContext(TDataEngine& E, const std::string& Password) : Engine(E) {
    // The key is the 16 raw bytes of the password's MD5 digest, so its length does not depend on
    // the password.
    TMD5Digest key = DigestOfText(Password);
    Engine.CryptoInit(key.Bytes.data(), 16, Data, Bytes);
  }
  ~TContext() { Engine.FreeCryptoContext(Data, Bytes); }
};

// Bytes run 11, 48, 85 and so on, modulo 256. As 37 is odd, no value repeats within 256 bytes, so
// blocks in these short buffers differ from each other.
std::vector<uint8_t> Pattern(size_t Size) {
  std::vector<uint8_t> bytes(Size);
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  return bytes;
}

TEST(EngineCrypto, BuiltInContextIsBlowfishCbcWithZeroIV) {
  TDataEngine engine;
  TContext context(engine, "secret");
  EXPECT_EQ(context.Bytes, 4184);

  auto buffer = Pattern(16);
  const auto plain = buffer;
  engine.Encrypt(context.Data, buffer.data(), 16);

  // The same message by hand: C0 = E(P0), C1 = E(P1 xor C0), keyed by the password digest.
  TMD5Digest key = DigestOfText("secret");
  // The reference context has no IV and is used for plain block calls, with the chaining done by
  // hand below. With a zero IV the first xor changes nothing, which is why C0 is simply E(P0).
  TBlowfishContext reference;
  BlowfishSetKey(reference, key.Bytes.data(), 16, nullptr);
  uint8_t c0[8], c1[8], mixed[8];
  BlowfishEncipherBlock(reference, plain.data(), c0);
  XorBlockBytes(plain.data() + 8, c0, mixed, 8);
  BlowfishEncipherBlock(reference, mixed, c1);
  EXPECT_EQ(std::memcmp(buffer.data(), c0, 8), 0);
  EXPECT_EQ(std::memcmp(buffer.data() + 8, c1, 8), 0);
}

TEST(EngineCrypto, EveryBufferIsItsOwnMessageAndTheTailStaysPlain) {
  TDataEngine engine;
  TContext context(engine, "pw");

  auto buffer = Pattern(20);
  const auto plain = buffer;
  // 20 bytes are two whole blocks and a tail of four, which is too short to encrypt.
  engine.Encrypt(context.Data, buffer.data(), 20);
  EXPECT_NE(std::memcmp(buffer.data(), plain.data(), 8), 0);
  EXPECT_NE(std::memcmp(buffer.data() + 8, plain.data() + 8, 8), 0);
  EXPECT_TRUE(std::equal(buffer.begin() + 16, buffer.end(), plain.begin() + 16));
  const auto first = buffer;

  engine.Decrypt(context.Data, buffer.data(), 20);
  EXPECT_EQ(buffer, plain);

  // Short, empty and negative sizes change nothing and still reset the chain, so the same
  // buffer encrypts the same way again afterwards.
  for (int32_t size : {7, 0, -8}) {
    uint8_t scratch[8] = {};
    engine.EncryptBlock(context.Data, scratch);  // moves the chain on
    buffer = plain;
    engine.Encrypt(context.Data, buffer.data(), size);
    EXPECT_EQ(buffer, plain) << size;
    // Matches the first result only if the call before it reset the chain that EncryptBlock had
    // moved on.
    engine.Encrypt(context.Data, buffer.data(), 20);
    EXPECT_EQ(buffer, first) << size;
  }

  // A wrong key does not fail; it only gives other bytes.
  TContext other(engine, "other");
  buffer = first;
  engine.Decrypt(other.Data, buffer.data(), 20);
  EXPECT_NE(buffer, plain);
}

// Passed to the callbacks as their Client pointer, so they can count calls and be told to fail
// without any global state.
struct THookLog {
  int Blocks = 0;
  int Resets = 0;
  bool ThrowOnBlock = false;
};

TEST(EngineCrypto, HooksReplaceTheDefaultsAndTheChainIsResetAfterAFailure) {
  TDataEngine engine;
  THookLog log;
  engine.SetCryptoInitCallback(
      &log, [](void*, const void*, int32_t KeyLen, void*& OutData, int32_t& OutDataBytes) {
        OutData = std::malloc(4);
        OutDataBytes = 4;
        EXPECT_EQ(KeyLen, 3);
      });
  // One callback serves both directions because xor with 0xFF undoes itself.
  auto xorBlock = [](void* Client, void*, void* Block) {
    auto* hookLog = static_cast<THookLog*>(Client);
    // Blocks counts finished blocks, so a value of 1 makes the second block throw, after the first
    // has already been changed.
    if (hookLog->ThrowOnBlock && hookLog->Blocks == 1) throw std::runtime_error("hook");
    ++hookLog->Blocks;
    for (int i = 0; i < 8; ++i) static_cast<uint8_t*>(Block)[i] ^= 0xFF;
  };
  engine.SetEncryptBlockCallback(&log, xorBlock);
  engine.SetDecryptBlockCallback(&log, xorBlock);
  engine.SetCryptoResetCallback(
      &log, [](void* Client, void*) { ++static_cast<THookLog*>(Client)->Resets; });

  void* data = nullptr;
  int32_t bytes = 0;
  engine.CryptoInit("key", 3, data, bytes);
  EXPECT_EQ(bytes, 4);
  std::vector<uint8_t> buffer(24, 0);
  // 24 bytes make three block calls but a single reset, as the reset comes once per buffer.
  engine.Encrypt(data, buffer.data(), 24);
  EXPECT_EQ(buffer, std::vector<uint8_t>(24, 0xFF));
  EXPECT_EQ(log.Blocks, 3);
  EXPECT_EQ(log.Resets, 1);

  // Starts the count again so that the throw falls on the second block of this call. Resets is
  // left alone, so the failed call must bring it from 1 to 2.
  log.Blocks = 0;
  log.ThrowOnBlock = true;
  EXPECT_THROW(engine.Decrypt(data, buffer.data(), 24), std::runtime_error);
  EXPECT_EQ(log.Resets, 2);
  engine.FreeCryptoContext(data, bytes);
  EXPECT_EQ(data, nullptr);
}

// Owns a block from Compress or Decompress.
struct TBlock {
  void* Data = nullptr;
  int32_t Bytes = 0;
  // Blocks from the engine are freed with std::free, so a decompress callback must allocate with
  // malloc. After a failed call Data is still null, which std::free accepts.
  ~TBlock() { std::free(Data); }
  std::string Text() const { return std::string(static_cast<const char*>(Data), Bytes); }
};

// Only 97 different rows repeat through 137,930 bytes, so every level that really compresses can
// easily reach a quarter of the size.
std::string SampleText() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "row " + std::to_string(i % 97) + ";";
  return text;
}

TEST(EngineCompression, RoundTripAtEveryLevel) {
  TDataEngine engine;
  const std::string text = SampleText();
  for (uint8_t level = 0; level <= 9; ++level) {
    TBlock packed, unpacked;
    engine.Compress(text.data(), static_cast<int32_t>(text.size()), level, packed.Data,
                    packed.Bytes);
    ASSERT_GT(packed.Bytes, 0);
    EXPECT_EQ(static_cast<uint8_t>(packed.Text()[0]), 0x78);  // a zlib header, not raw deflate
    // Level 0 stores the data without compressing it, so the stream ends up slightly longer than
    // the text.
    if (level > 0) {
      EXPECT_LT(packed.Bytes, static_cast<int32_t>(text.size()) / 4);
    }
    engine.Decompress(packed.Data, packed.Bytes, unpacked.Data, unpacked.Bytes);
    EXPECT_EQ(unpacked.Text(), text) << int(level);
  }
  TBlock empty, back;
  engine.Compress("", 0, 6, empty.Data, empty.Bytes);
  // A bound of 0 is enough here because the stream unpacks to nothing.
  engine.Decompress(empty.Data, empty.Bytes, back.Data, back.Bytes, 0);
  EXPECT_EQ(back.Bytes, 0);
}

TEST(EngineCompression, OutputNeverGrowsPastTheCallersBound) {
  TDataEngine engine;
  // 3 MB of zeros pack into about 3 KB: a small stream that asks for a lot of memory.
  const std::string zeros(3'000'000, '\0');
  TBlock packed;
  engine.Compress(zeros.data(), static_cast<int32_t>(zeros.size()), 9, packed.Data, packed.Bytes);
  ASSERT_LT(packed.Bytes, 5'000);

  TBlock exact;
  engine.Decompress(packed.Data, packed.Bytes, exact.Data, exact.Bytes,
                    static_cast<int32_t>(zeros.size()));
  EXPECT_EQ(exact.Bytes, static_cast<int32_t>(zeros.size()));

  // A bound of 0 means no output at all, not "no limit", and 2,999,999 is one byte less than the
  // data needs.
  for (int32_t bound : {0, 65536, 2'999'999}) {
    TBlock out;
    EXPECT_EQ(ErrorCodeOf([&] {
                engine.Decompress(packed.Data, packed.Bytes, out.Data, out.Bytes, bound);
              }),
              ZELTIM_UNCOMPRESS)
        << bound;
    EXPECT_EQ(out.Data, nullptr);
  }
}

TEST(EngineCompression, DamagedStreamsAndBadArgumentsRaiseTheEngineErrors) {
  TDataEngine engine;
  const std::string text = SampleText();
  TBlock packed;
  engine.Compress(text.data(), static_cast<int32_t>(text.size()), 6, packed.Data, packed.Bytes);

  std::string corrupt = packed.Text();
  // Xor with a nonzero value is sure to change the byte. zlib notices either while inflating or
  // when the checksum at the end does not match.
  corrupt[corrupt.size() / 2] ^= 0x55;
  const std::string cases[] = {
      corrupt,
      packed.Text().substr(0, packed.Bytes - 5),  // cut short
      "not a zlib stream",
      "",
  };
  for (const auto& stream : cases) {
    TBlock out;
    EXPECT_EQ(ErrorCodeOf([&] {
                engine.Decompress(stream.data(), static_cast<int32_t>(stream.size()), out.Data,
                                  out.Bytes);
              }),
              ZELTIM_UNCOMPRESS)
        << stream.size();
  }
  TBlock out;
  // Level 10 is one past the highest, and the next call passes a negative size.
  EXPECT_EQ(ErrorCodeOf([&] { engine.Compress("abc", 3, 10, out.Data, out.Bytes); }),
            ZELTIM_COMPRESS);
  EXPECT_EQ(ErrorCodeOf([&] { engine.Compress("abc", -1, 6, out.Data, out.Bytes); }),
            ZELTIM_COMPRESS);
  EXPECT_EQ(engine.LastErrorNumber(), ZELTIM_COMPRESS);
}

TEST(EngineCompression, HookFailuresBecomeEngineErrors) {
  TDataEngine engine;
  // Throws an ordinary exception rather than an engine one, to show that the engine turns it into
  // its own error code.
  engine.SetCompressCallback(nullptr, [](void*, const void*, int32_t, uint8_t, void*&, int32_t&) {
    throw std::runtime_error("hook");
  });
  // A hook that claims more bytes than the caller allows has its block freed and rejected.
  engine.SetDecompressCallback(
      nullptr, [](void*, const void*, int32_t, void*& OutBuffer, int32_t& OutBytes) {
        OutBuffer = std::malloc(100);
        OutBytes = 100;
      });
  TBlock out;
  EXPECT_EQ(ErrorCodeOf([&] { engine.Compress("abc", 3, 6, out.Data, out.Bytes); }),
            ZELTIM_COMPRESS);
  // The callback claims 100 bytes, so a bound of 99 is one too few, while the same call with 100
  // below succeeds.
  EXPECT_EQ(ErrorCodeOf([&] { engine.Decompress("abc", 3, out.Data, out.Bytes, 99); }),
            ZELTIM_UNCOMPRESS);
  EXPECT_EQ(out.Data, nullptr);
  engine.Decompress("abc", 3, out.Data, out.Bytes, 100);
  EXPECT_EQ(out.Bytes, 100);

  // Clearing the hook restores zlib.
  engine.SetDecompressCallback(nullptr, nullptr);
  TBlock back;
  // "abc" is not a zlib stream. The callback would have returned 100 bytes for it, so the error
  // proves that zlib is back in use.
  EXPECT_EQ(ErrorCodeOf([&] { engine.Decompress("abc", 3, back.Data, back.Bytes); }),
            ZELTIM_UNCOMPRESS);
}

std::string ReadFile(const std::string& Name) {
  // Binary mode keeps line ends as they are on Windows. A file that cannot be opened reads as an
  // empty string.
  std::ifstream in(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EngineCompression, StreamsAreReadableByAnIndependentZlib) {
  if (test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  test::TTempDir dir;
  TDataEngine engine;
  const std::string text = SampleText();

  // Ours to Python: Python inflates our stream and writes back what it got.
  TBlock packed;
  engine.Compress(text.data(), static_cast<int32_t>(text.size()), 9, packed.Data, packed.Bytes);
  {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(dir.File("ours.z"), std::ios::binary)
        .write(static_cast<char*>(packed.Data), packed.Bytes);
  }
  std::string output;
  ASSERT_TRUE(test::RunPython("import zlib; d = zlib.decompress(open(\"" + dir.File("ours.z") +
                                  "\", \"rb\").read()); open(\"" + dir.File("ours.txt") +
                                  "\", \"wb\").write(d)",
                              output))
      << output;
  EXPECT_EQ(ReadFile(dir.File("ours.txt")), text);

  // Python's to ours.
  { std::ofstream(dir.File("plain.txt"), std::ios::binary) << text; }
  ASSERT_TRUE(test::RunPython("import zlib; open(\"" + dir.File("theirs.z") +
                                  "\", \"wb\").write(zlib.compress(open(\"" +
                                  dir.File("plain.txt") + "\", \"rb\").read(), 7))",
                              output))
      << output;
  const std::string theirs = ReadFile(dir.File("theirs.z"));
  TBlock unpacked;
  // The bound is exactly the length of the text, so one byte too many would raise an error.
  engine.Decompress(theirs.data(), static_cast<int32_t>(theirs.size()), unpacked.Data,
                    unpacked.Bytes, static_cast<int32_t>(text.size()));
  EXPECT_EQ(unpacked.Text(), text);
}

}  // namespace
}  // namespace zeltim
