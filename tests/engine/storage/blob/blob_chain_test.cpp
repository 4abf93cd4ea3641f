// Walking a BLOB value's chain of blocks: sound chains of one and more blocks, a chain
// written again since its record was read, a value set empty, and each kind of damage a
// file can carry in a chain, on a small file of two values.
#include "engine/storage/blob/blob_chain.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_file.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/engine/storage/index/index_test_table.h"
#include "tests/support/fake_file_owner.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;
using TBytes = std::vector<uint8_t>;

// 46 payload bytes a block: the first value takes blocks 1 to 3, the second block 4.
constexpr int32_t BLOCK_SIZE = 64;
constexpr int32_t FIRST_SIGNATURE = 7;
constexpr int32_t SECOND_SIGNATURE = 8;

TBytes ValueOf(size_t Length, uint8_t Seed) {
  TBytes value(Length);
  for (size_t i = 0; i < Length; ++i) value[i] = static_cast<uint8_t>(Seed + i * 7);
  return value;
}

class BlobChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetDataEngine()->Initialize("zeltim.lck");
    MakeFile();
  }

  // The file of the two values, sound.
  void MakeFile() {
    TBlobFile file(&Table, BLOCK_SIZE);
    file.SetFileName(Path());
    file.CreateFile();
    file.InitializeBuffers();
    WriteChain(file, First, FIRST_SIGNATURE);
    WriteChain(file, Second, SECOND_SIGNATURE);
    file.FlushBuffers();
    file.WriteHeader(true);
    file.CloseFile();
  }

  std::string Path() const { return Dir.File("ledger.blb"); }

  TBlock* Get(TBlobFile& File, int32_t Number) {
    TBuffer* buffer = nullptr;
    File.GetBuffer(nullptr, 0, Number, false, READ_AHEAD_NONE, buffer);
    return static_cast<TBlock*>(buffer);
  }

  // Each block taken at the end of the file, linked both ways, the first one carrying the
  // signature and the length: the way the cursor writes a new value.
  void WriteChain(TBlobFile& File, const TBytes& Value, int32_t Signature) {
    TBlock* previous = nullptr;
    size_t written = 0;
    while (written < Value.size()) {
      TBlock* block = Get(File, File.GetNextFreeBlockNumber());
      const auto n =
          static_cast<uint16_t>(std::min<size_t>(File.BufferSize(), Value.size() - written));
      block->PutBlockData(0, n, Value.data() + written);
      if (previous == nullptr) {
        block->SetSignature(Signature);
        block->SetTotalLength(static_cast<int32_t>(Value.size()));
      } else {
        previous->SetNextNumber(block->Number());
        block->SetPrevNumber(previous->Number());
        File.PutBuffer(previous);
      }
      previous = block;
      written += n;
    }
    File.PutBuffer(previous);
  }

  // Changes block Number of the file on disk.
  void Damage(int32_t Number, const std::function<void(TBlock&)>& Change) {
    TBlobFile file(&Table, BLOCK_SIZE);
    file.SetFileName(Path());
    file.OpenFile();
    TBlock* block = Get(file, Number);
    Change(*block);
    block->SetIsDirty(true);
    file.PutBuffer(block);
    file.FlushBuffers();
    file.CloseFile();
  }

  // Walks the chain from FirstBlock; the engine error raised, 0 when none.
  uint16_t Walk(int32_t FirstBlock, int32_t Signature, TBytes& Value, bool& Owned) {
    TBlobFile file(&Table, BLOCK_SIZE);
    file.SetFileName(Path());
    file.OpenFile();
    const uint16_t code =
        ErrorCodeOf([&] { Owned = WalkBlobChain(file, FirstBlock, Signature, Value); });
    EXPECT_TRUE(file.BufferCount() == 0 || file.FirstBuffer()->UseCount() == 0);
    file.CloseFile();
    return code;
  }

  const TBytes First = ValueOf(120, 3);
  const TBytes Second = ValueOf(40, 90);
  test::TTempDir Dir;
  test::TFakeFileOwner Table;
};

TEST_F(BlobChainTest, SoundChainsGiveTheirValues) {
  TBytes value;
  bool owned = false;
  EXPECT_EQ(Walk(1, FIRST_SIGNATURE, value, owned), 0);
  EXPECT_TRUE(owned);
  EXPECT_EQ(value, First);
  EXPECT_EQ(Walk(4, SECOND_SIGNATURE, value, owned), 0);
  EXPECT_EQ(value, Second);
  EXPECT_EQ(Walk(0, 0, value, owned), 0);
  EXPECT_TRUE(owned);
  EXPECT_TRUE(value.empty());
}

TEST_F(BlobChainTest, ChainOfAnotherSignatureIsNotRead) {
  TBytes value = {1, 2};
  bool owned = true;
  EXPECT_EQ(Walk(1, SECOND_SIGNATURE, value, owned), 0);
  EXPECT_FALSE(owned);
  EXPECT_TRUE(value.empty());
}

TEST_F(BlobChainTest, ValueSetEmptyKeepsItsChainUnread) {
  Damage(1, [](TBlock& Block) { Block.SetTotalLength(0); });
  TBytes value;
  bool owned = false;
  EXPECT_EQ(Walk(1, FIRST_SIGNATURE, value, owned), 0);
  EXPECT_TRUE(owned);
  EXPECT_TRUE(value.empty());
}

TEST_F(BlobChainTest, DamagedChainsRaiseTheirErrors) {
  struct TCase {
    const char* Damage;
    int32_t Block;
    std::function<void(TBlock&)> Change;
    int32_t FirstBlock;
    uint16_t Code;
  };
  const TCase cases[] = {
      {"first block beyond the file", 0, nullptr, 5, ZELTIM_MEMOCORRUPT},
      {"first block below 0", 0, nullptr, -1, ZELTIM_MEMOCORRUPT},
      {"next block beyond the file", 2, [](TBlock& B) { B.SetNextNumber(5); }, 1,
       ZELTIM_MEMOCORRUPT},
      {"next block below 0", 1, [](TBlock& B) { B.SetNextNumber(-3); }, 1, ZELTIM_MEMOCORRUPT},
      {"chain back to its first block", 2, [](TBlock& B) { B.SetNextNumber(1); }, 1,
       ZELTIM_MEMOCORRUPT},
      {"block pointing at itself", 1, [](TBlock& B) { B.SetNextNumber(1); }, 1, ZELTIM_MEMOCORRUPT},
      {"chain ends early", 2, [](TBlock& B) { B.SetNextNumber(0); }, 1, ZELTIM_ENDOFBLOB},
      {"block shorter than its part", 2, [](TBlock& B) { B.SetLength(10); }, 1, ZELTIM_ENDOFBLOB},
      {"length beyond the file", 1, [](TBlock& B) { B.SetTotalLength(400); }, 1, ZELTIM_ENDOFBLOB},
      {"length beyond any file", 1, [](TBlock& B) { B.SetTotalLength(INT32_MAX); }, 1,
       ZELTIM_ENDOFBLOB},
      {"length below 0", 1, [](TBlock& B) { B.SetTotalLength(-5); }, 1, ZELTIM_ENDOFBLOB},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Damage);
    MakeFile();
    if (c.Change) Damage(c.Block, c.Change);
    TBytes value;
    bool owned = false;
    EXPECT_EQ(Walk(c.FirstBlock, FIRST_SIGNATURE, value, owned), c.Code);
    EXPECT_TRUE(value.empty());
  }
}

}  // namespace
}  // namespace zeltim
