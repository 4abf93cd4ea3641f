// The BLOB file: its header and block images, new and reopened files, payload transfers,
// chains of blocks, encryption, the header check and the repair of damaged headers, each
// repair from a small damaged file.
#include "engine/storage/blob/blob_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/fake_file_owner.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;

// The image as a string, so that it can be joined to block bytes and compared with file contents.
std::string HeaderImage(const TBlobHeader& Header) {
  std::array<uint8_t, BLOB_HEADER_IMAGE_SIZE> image{};
  EncodeBlobHeader(Header, image);
  return std::string(image.begin(), image.end());
}

// A header that opens without error once the engine is initialized. NextEndingBlock is the number
// one past the last block, so a file of three blocks takes 4 and an empty one 1.
TBlobHeader SoundHeader(int32_t NextEndingBlock) {
  TBlobHeader header;
  header.VersionNum = 6;
  header.FileSignature = GetDataEngine()->SignatureDigest();
  header.NextEndingBlock = NextEndingBlock;
  return header;
}

class BlobFileTest : public ::testing::Test {
 protected:
  // Must run before SoundHeader, which takes the signature digest from the engine.
  void SetUp() override { GetDataEngine()->Initialize("zeltim.lck"); }

  std::string Path() const { return Dir.File("ledger.blb"); }

  // A file of the header and Blocks blocks of BlockSize bytes, each filled with its number,
  // plus Extra stray bytes.
  void MakeFile(const TBlobHeader& Header, int32_t BlockSize, int32_t Blocks, int32_t Extra = 0) {
    // MakeFile(header, 64, 3, 10) gives 512 + 192 + 10 = 714 bytes. The fill covers the 18 header
    // bytes of a block too, so these blocks hold no usable links or lengths and suit only tests
    // that never follow a chain.
    std::string content = HeaderImage(Header);
    for (int32_t n = 1; n <= Blocks; ++n) content += std::string(BlockSize, char(n));
    content += std::string(Extra, 'x');
    test::WriteFileContents(Path(), content);
  }

  void Create(TBlobFile& File) {
    File.SetFileName(Path());
    File.CreateFile();
    File.InitializeBuffers();
  }

  void Open(TBlobFile& File) {
    File.SetFileName(Path());
    File.OpenFile();
  }

  // The block stays in use until the caller hands it back with PutBuffer.
  TBlock* Get(TBlobFile& File, int32_t Number) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(File.GetBuffer(nullptr, 0, Number, false, READ_AHEAD_NONE, buffer));
    return static_cast<TBlock*>(buffer);
  }

  // Writes Value as a new chain, the way the cursor does: each block taken at the end of the
  // file, linked both ways, the first one carrying the signature and the total length.
  int32_t WriteChain(TBlobFile& File, const std::string& Value, int32_t Signature) {
    // The block size less the 18-byte block header: 494 for blocks of 512, 46 for blocks of 64.
    const int32_t payload = File.BufferSize();
    int32_t first = 0;
    TBlock* previous = nullptr;
    size_t written = 0;
    // The test comes last so that an empty value still gets one block, which carries its signature
    // and a length of 0.
    do {
      // Fetching the number just past the end adds that block and moves the end on, so the next
      // pass gets the next number. This holds only while the free list is empty: nothing here
      // moves the list's head on.
      TBlock* block = Get(File, File.GetNextFreeBlockNumber());
      const auto n = static_cast<uint16_t>(std::min<size_t>(payload, Value.size() - written));
      EXPECT_EQ(block->PutBlockData(0, n, Value.data() + written), n);
      if (previous == nullptr) {
        first = block->Number();
        block->SetSignature(Signature);
        block->SetTotalLength(static_cast<int32_t>(Value.size()));
      } else {
        // The forward link can be set only once the next block has its number, so the previous
        // block is held until then and two blocks are in use at a time.
        previous->SetNextNumber(block->Number());
        block->SetPrevNumber(previous->Number());
        File.PutBuffer(previous);
      }
      previous = block;
      written += n;
    } while (written < Value.size());
    File.PutBuffer(previous);
    return first;
  }

  // The value of the chain that starts at First, checking its links on the way.
  std::string ReadChain(TBlobFile& File, int32_t First, int32_t Signature) {
    std::string value;
    int32_t previous = 0;
    int32_t number = First;
    // Stays -1 if First is 0, so a missing chain fails the length check at the end instead of
    // passing as an empty value.
    int32_t total = -1;
    while (number != 0) {
      TBlock* block = Get(File, number);
      EXPECT_EQ(block->PrevNumber(), previous);
      // Block numbers start at 1, so a previous number of 0 marks the first block. Later blocks
      // must leave signature and total length at 0.
      if (previous == 0) {
        EXPECT_EQ(block->Signature(), Signature);
        total = block->TotalLength();
      } else {
        EXPECT_EQ(block->Signature(), 0);
        EXPECT_EQ(block->TotalLength(), 0);
      }
      std::string part(block->Length(), '\0');
      block->GetBlockData(0, block->Length(), part.data());
      value += part;
      previous = number;
      number = block->NextNumber();
      File.PutBuffer(block);
    }
    EXPECT_EQ(static_cast<int32_t>(value.size()), total);
    return value;
  }

  // Sound tells whether the header was right when the repair began: it is false also when the
  // repair has mended what it found.
  std::vector<std::string> RepairLines(TBlobFile& File, bool VerifyOnly, bool& Sound) {
    std::vector<std::string> lines;
    Sound = File.RepairHeaderWithLog([&](const std::string& Line) { lines.push_back(Line); },
                                     VerifyOnly);
    return lines;
  }

  test::TTempDir Dir;
  test::TFakeFileOwner Table;
};

TEST(BlobImageTest, HeaderFieldsSitAtTheirOffsetsLittleEndian) {
  TBlobHeader header;
  header.UpdateStamp = 0x01020304;
  header.VersionNum = 6;
  header.FileSignature = DigestOfText("abc");
  header.NextFreeBlock = 0x0A0B0C0D;
  header.NextEndingBlock = -2;
  header.IsDirty = true;
  std::array<uint8_t, BLOB_HEADER_IMAGE_SIZE> image;
  // The non-zero fill proves that encoding itself clears the reserved bytes and the tail, and
  // doesn't rely on a zeroed buffer.
  image.fill(0xEE);
  EncodeBlobHeader(header, image);

  EXPECT_EQ(image[0], 0x04);
  EXPECT_EQ(image[3], 0x01);
  EXPECT_EQ(image[4], 0);  // reserved
  EXPECT_EQ(image[8], 6);
  EXPECT_EQ(image[9], header.FileSignature.Bytes[0]);
  EXPECT_EQ(image[24], header.FileSignature.Bytes[15]);
  EXPECT_EQ(image[25], 0x0D);
  EXPECT_EQ(image[28], 0x0A);
  // -2 is 0xFFFFFFFE, so its low byte FE comes first and FF last.
  EXPECT_EQ(image[29], 0xFE);
  EXPECT_EQ(image[32], 0xFF);
  EXPECT_EQ(image[33], 1);
  EXPECT_TRUE(std::all_of(image.begin() + 34, image.end(), [](uint8_t B) { return B == 0; }));

  TBlobHeader decoded;
  DecodeBlobHeader(image, decoded);
  EXPECT_EQ(decoded.UpdateStamp, header.UpdateStamp);
  EXPECT_EQ(decoded.VersionNum, 6);
  EXPECT_EQ(decoded.FileSignature, header.FileSignature);
  EXPECT_EQ(decoded.NextFreeBlock, header.NextFreeBlock);
  EXPECT_EQ(decoded.NextEndingBlock, -2);
  EXPECT_TRUE(decoded.IsDirty);
}

TEST(BlobImageTest, BlockHeaderIsEighteenLittleEndianBytes) {
  // The length 0xABCD is above 0x7FFF, so it survives only as an unsigned 16-bit number, and -1
  // shows that the signature keeps its sign.
  TBlockHeader header{.PrevNumber = 0x11223344,
                      .NextNumber = 7,
                      .Length = 0xABCD,
                      .Signature = -1,
                      .TotalLength = 0x00010203};
  std::array<uint8_t, BLOCK_HEADER_IMAGE_SIZE> image{};
  EncodeBlockHeader(header, image);
  // The previous number takes bytes 0 to 3, the next number 4 to 7, the length 8 and 9, the
  // signature 10 to 13 and the total length 14 to 17, with no padding between them.
  const std::array<uint8_t, 18> expected = {0x44, 0x33, 0x22, 0x11, 7,    0,    0,    0,    0xCD,
                                            0xAB, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x02, 0x01, 0x00};
  EXPECT_EQ(image, expected);
  TBlockHeader decoded;
  DecodeBlockHeader(image, decoded);
  EXPECT_EQ(decoded.PrevNumber, header.PrevNumber);
  EXPECT_EQ(decoded.NextNumber, 7);
  EXPECT_EQ(decoded.Length, 0xABCD);
  EXPECT_EQ(decoded.Signature, -1);
  EXPECT_EQ(decoded.TotalLength, header.TotalLength);
}

TEST_F(BlobFileTest, NewFileHasOnlyItsHeaderAndNoBlocks) {
  {
    TBlobFile file(&Table, 512);
    Create(file);
    EXPECT_TRUE(file.Header().IsDirty);
    EXPECT_TRUE(file.WriteHeader(false));
    // The first write cleared the dirty mark, so this call has nothing to write and answers false.
    EXPECT_FALSE(file.WriteHeader(false));
  }
  EXPECT_EQ(test::ReadFileContents(Path()).size(), 512u);

  TBlobFile file(&Table, 512);
  Open(file);
  EXPECT_EQ(file.Header().VersionNum, 6);
  EXPECT_EQ(file.Header().NextEndingBlock, 1);
  EXPECT_EQ(file.Header().NextFreeBlock, 0);
  // The single header write raised the stamp from 0 to 1.
  EXPECT_EQ(file.Header().UpdateStamp, 1);
  EXPECT_FALSE(file.Header().IsDirty);
  EXPECT_EQ(file.IOBlocksUsed(), 0);
  EXPECT_EQ(file.GetNextFreeBlockNumber(), 1);
  // 0 stands for an empty free list and is valid in any file; 1 is not, as the file has no block
  // yet.
  EXPECT_TRUE(file.ValidFreeBlock(0));
  EXPECT_FALSE(file.ValidFreeBlock(1));
  EXPECT_NO_THROW(file.CheckHeader());
}

TEST_F(BlobFileTest, PayloadTransfersMustFitThePayloadArea) {
  TBlobFile file(&Table, 512);
  Create(file);
  ASSERT_EQ(file.BufferSize(), 494);
  TBlock* block = Get(file, 1);
  // One byte more than the 494 the payload area holds.
  const std::string bytes(495, 'v');

  EXPECT_EQ(block->PutBlockData(0, 494, bytes.data()), 494);
  EXPECT_EQ(block->Length(), 494);
  EXPECT_EQ(block->Size(), 494);
  EXPECT_EQ(ErrorCodeOf([&] { block->PutBlockData(0, 495, bytes.data()); }), ZELTIM_INVALIDBLOBLEN);
  // An offset that carries the bytes past the block is refused as well.
  EXPECT_EQ(ErrorCodeOf([&] { block->PutBlockData(10, 485, bytes.data()); }),
            ZELTIM_INVALIDBLOBLEN);
  std::string out(495, '\0');
  EXPECT_EQ(ErrorCodeOf([&] { block->GetBlockData(0, 495, out.data()); }), ZELTIM_INVALIDBLOBLEN);
  EXPECT_EQ(ErrorCodeOf([&] { block->GetBlockData(1, 494, out.data()); }), ZELTIM_INVALIDBLOBLEN);
  // The new length must be below the full payload: 494 is refused here although a transfer of 494
  // bytes is accepted.
  EXPECT_EQ(ErrorCodeOf([&] { block->TruncateBlockData(494); }), ZELTIM_INVALIDBLOBLEN);

  block->TruncateBlockData(100);
  EXPECT_EQ(block->Length(), 100);
  // A read that fits the payload area but asks for more than the block holds is cut to its length:
  // 494 asked, 100 given.
  EXPECT_EQ(block->GetBlockData(0, 494, out.data()), 100);
  EXPECT_EQ(block->Buffer()[99], 'v');
  // Truncation also zeroes the bytes it cuts off, up to the end of the payload.
  EXPECT_EQ(block->Buffer()[100], 0);
  EXPECT_EQ(block->Buffer()[493], 0);
  file.PutBuffer(block);
}

TEST_F(BlobFileTest, ValuesTakeWholeBlocksOfPayloadLinkedBothWays) {
  struct TCase {
    size_t Length;
    int32_t Blocks;
  };
  // The lengths sit on both sides of a block's edge: 494 fills one block, 988 = 2 * 494 fills two,
  // and one byte more takes another block.
  for (const TCase& c : {TCase{494, 1}, TCase{495, 2}, TCase{988, 2}, TCase{989, 3}}) {
    SCOPED_TRACE(c.Length);
    std::string value(c.Length, '\0');
    // 494 is no multiple of 23, so the second block starts at 'l' (494 % 23 = 11) and not at 'a';
    // blocks read in the wrong order would show.
    for (size_t i = 0; i < value.size(); ++i) value[i] = char('a' + i % 23);
    int32_t first = 0;
    {
      TBlobFile file(&Table, 512);
      Create(file);
      first = WriteChain(file, value, 77);
      EXPECT_EQ(file.IOBlocksUsed(), c.Blocks);
      // Blocks and header are written separately: the header carries the new block count, without
      // which the reopened file would not count the blocks.
      file.FlushBuffers();
      file.WriteHeader(false);
    }
    EXPECT_EQ(test::ReadFileContents(Path()).size(), 512u + 512u * c.Blocks);
    TBlobFile file(&Table, 512);
    Open(file);
    EXPECT_EQ(file.IOBlocksUsed(), c.Blocks);
    EXPECT_EQ(ReadChain(file, first, 77), value);
    file.CloseFile();
  }
}

TEST_F(BlobFileTest, EncryptedFileHoldsNoPlainTextOfHeaderOrValues) {
  // Set before the file is created, so that header and blocks are both written through the cipher.
  // Both file objects below share this owner.
  Table.UseCipher("ledger secret");
  const std::string secret = "Payroll of the eastern depot, third quarter. ";
  std::string value;
  while (value.size() < 300) value += secret;
  int32_t first = 0;
  {
    TBlobFile file(&Table, 64);
    Create(file);
    first = WriteChain(file, value, 5);
    file.FlushBuffers();
    file.WriteHeader(false);
  }
  const std::string stored = test::ReadFileContents(Path());
  // Seven copies of the 45-character text make 315 bytes; at 46 a block that is six full blocks
  // and one of 39 bytes.
  ASSERT_EQ(stored.size(), 512u + 64u * 7);
  // Looks for pieces of 8 characters, 4 apart, so a readable run of 11 characters within one copy
  // of the text would contain at least one of them.
  for (size_t at = 0; at + 8 <= secret.size(); at += 4) {
    EXPECT_EQ(stored.find(secret.substr(at, 8)), std::string::npos) << at;
  }
  // The header as it would stand unencrypted: seven blocks, so the end is 8, and one write, so the
  // stamp is 1.
  TBlobHeader plain = SoundHeader(8);
  plain.UpdateStamp = 1;
  EXPECT_NE(stored.substr(0, 512), HeaderImage(plain));

  TBlobFile file(&Table, 64);
  Open(file);
  EXPECT_EQ(file.Header().NextEndingBlock, 8);
  EXPECT_EQ(ReadChain(file, first, 5), value);
}

TEST_F(BlobFileTest, OpenRefusesForeignVersionsSignaturesAndBlockSizes) {
  struct TCase {
    uint8_t Version;
    bool ForeignSignature;
    int32_t BlockSize;
    uint16_t Expected;
  };
  // An older version has its own error, while a newer one counts as a bad signature. Of the block
  // sizes, 56 and 65544 are multiples of 8 just outside the accepted 64 to 65536, and 100 is
  // inside that range but no multiple of 8. Expected 0 means that no error is raised.
  for (const TCase& c :
       {TCase{5, false, 512, ZELTIM_OLDVERSION}, TCase{7, false, 512, ZELTIM_BADSIGNATURE},
        TCase{6, true, 512, ZELTIM_BADSIGNATURE}, TCase{6, false, 100, ZELTIM_HEADERCORRUPT},
        TCase{6, false, 56, ZELTIM_HEADERCORRUPT}, TCase{6, false, 0, ZELTIM_HEADERCORRUPT},
        TCase{6, false, 65544, ZELTIM_HEADERCORRUPT}, TCase{6, false, 65536, 0},
        TCase{6, false, 64, 0}}) {
    SCOPED_TRACE(::testing::Message() << int(c.Version) << " " << c.BlockSize);
    TBlobHeader header = SoundHeader(1);
    header.VersionNum = c.Version;
    if (c.ForeignSignature) header.FileSignature = DigestOfText("someone else");
    MakeFile(header, 512, 0);
    TBlobFile file(&Table, c.BlockSize);
    EXPECT_EQ(ErrorCodeOf([&] { Open(file); }), c.Expected);
    // A refused open must not leave the file open.
    EXPECT_EQ(file.IsOpen(), c.Expected == 0);
  }
}

TEST_F(BlobFileTest, BuiltInSignatureOpensUnderAnotherConfiguredSignature) {
  TBlobHeader header = SoundHeader(1);
  header.FileSignature = DigestOfText(DEFAULT_ENGINE_SIGNATURE);
  MakeFile(header, 512, 0);
  GetDataEngine()->SetSignature("'Elsewhere'");
  TBlobFile file(&Table, 512);
  // The code is kept and checked only after the signature is put back, since other tests reach the
  // same engine through GetDataEngine().
  const uint16_t code = ErrorCodeOf([&] { Open(file); });
  GetDataEngine()->SetSignature(DEFAULT_ENGINE_SIGNATURE);
  EXPECT_EQ(code, 0);
}

TEST_F(BlobFileTest, CreationRefusesABlockSizeATableMayNotHave) {
  TBlobFile file(&Table, 500);
  // The same kind of bad size that opening reports as ZELTIM_HEADERCORRUPT is reported as
  // ZELTIM_BLOBLIMIT on creation.
  EXPECT_EQ(ErrorCodeOf([&] { Create(file); }), ZELTIM_BLOBLIMIT);
}

TEST_F(BlobFileTest, CheckHeaderRefusesAFreeListHeadOutsideTheFile) {
  // With three blocks the end is 4, so 3 is the last valid head and 4 already lies past the file.
  // Opening accepts all three heads; only CheckHeader looks at them.
  for (int32_t head : {-1, 3, 4}) {
    TBlobHeader header = SoundHeader(4);
    header.NextFreeBlock = head;
    MakeFile(header, 64, 3);
    TBlobFile file(&Table, 64);
    Open(file);
    EXPECT_EQ(ErrorCodeOf([&] { file.CheckHeader(); }), head == 3 ? 0 : ZELTIM_HEADERCORRUPT)
        << head;
  }
}

// A count below 1 is never written; the fuzzer's file held the lowest 32-bit number, whose
// block count once overflowed.
TEST_F(BlobFileTest, BlockCountBelowOneMeansNoBlocks) {
  for (int32_t nextEnding : {0, -7, INT32_MIN}) {
    SCOPED_TRACE(nextEnding);
    MakeFile(SoundHeader(nextEnding), 64, 2);
    TBlobFile file(&Table, 64);
    Open(file);
    EXPECT_EQ(file.IOBlocksUsed(), 0);
    EXPECT_EQ(ErrorCodeOf([&] { file.CheckHeader(); }), 0);
    EXPECT_FALSE(file.ValidFreeBlock(1));
    bool sound = true;
    // The repair counts from the file's size: 128 bytes after the header are two blocks of 64.
    EXPECT_EQ(RepairLines(file, false, sound),
              std::vector<std::string>{"Physical BLOB block count not correct, error fixed"});
    EXPECT_EQ(file.IOBlocksUsed(), 2);
    file.CloseFile();
  }
}

TEST_F(BlobFileTest, ABlockAppendedToAFileCountingBelowOneIsCounted) {
  for (int32_t nextEnding : {0, -7, INT32_MIN}) {
    SCOPED_TRACE(nextEnding);
    MakeFile(SoundHeader(nextEnding), 64, 0);
    TBlobFile file(&Table, 64);
    Open(file);
    TBuffer* block = nullptr;
    // Block 1 lies past the end, so fetching it appends it. The count must start from 0 and not
    // from the negative number, which gives an end of 2.
    ASSERT_TRUE(file.GetBuffer(nullptr, 0, 1, false, READ_AHEAD_NONE, block));
    file.PutBuffer(block);
    EXPECT_EQ(file.IOBlocksUsed(), 1);
    EXPECT_EQ(file.Header().NextEndingBlock, 2);
    file.CloseFile();
  }
}

TEST_F(BlobFileTest, FreeListHeadComesBeforeTheEndOfTheFile) {
  MakeFile(SoundHeader(4), 64, 3);
  TBlobFile file(&Table, 64);
  Open(file);
  EXPECT_EQ(file.GetNextFreeBlockNumber(), 4);
  // The head is already 0, and setting the same value doesn't mark the header dirty.
  file.SetNextFreeBlockNumber(0);
  EXPECT_FALSE(file.Header().IsDirty);
  file.SetNextFreeBlockNumber(2);
  EXPECT_TRUE(file.Header().IsDirty);
  EXPECT_EQ(file.GetNextFreeBlockNumber(), 2);
}

TEST_F(BlobFileTest, RepairCutsAPartialBlockThenCountsAndClearsABadFreeHead) {
  // In the order the repair reports them. The file has 202 bytes after its header, three blocks
  // and 10 stray bytes, while the header claims eight blocks (end 9) and a free head of 5, past
  // the real last block 3.
  const std::vector<std::string> findings = {
      "BLOB blocks not aligned on even block size boundaries",
      "Physical BLOB block count not correct", "Invalid free BLOB block pointer in header"};
  TBlobHeader damaged = SoundHeader(9);
  damaged.NextFreeBlock = 5;
  damaged.VersionNum = 6;
  MakeFile(damaged, 64, 3, 10);
  const std::string before = test::ReadFileContents(Path());

  TBlobFile file(&Table, 64);
  Open(file);
  bool sound = true;
  EXPECT_EQ(RepairLines(file, true, sound), findings);
  EXPECT_FALSE(sound);
  // Verifying changes neither the file nor the header in memory.
  EXPECT_EQ(test::ReadFileContents(Path()), before);
  EXPECT_EQ(file.Header().NextEndingBlock, 9);
  EXPECT_EQ(file.Header().NextFreeBlock, 5);
  EXPECT_FALSE(file.Header().IsDirty);

  std::vector<std::string> fixed;
  for (const std::string& line : findings) fixed.push_back(line + ", error fixed");
  EXPECT_EQ(RepairLines(file, false, sound), fixed);
  EXPECT_FALSE(sound);
  // Only the stray bytes are gone: the file keeps its first 704 bytes, the damaged header among
  // them. The mended header is in memory, marked dirty, and reaches the file only through
  // WriteHeader.
  EXPECT_EQ(test::ReadFileContents(Path()), before.substr(0, 512 + 3 * 64));
  EXPECT_EQ(file.Header().NextEndingBlock, 4);
  EXPECT_EQ(file.Header().NextFreeBlock, 0);
  EXPECT_TRUE(file.Header().IsDirty);
  EXPECT_NO_THROW(file.CheckHeader());

  file.WriteHeader(false);
  file.CloseFile();
  TBlobFile again(&Table, 64);
  Open(again);
  EXPECT_TRUE(RepairLines(again, false, sound).empty());
  EXPECT_TRUE(sound);
}

TEST_F(BlobFileTest, RepairFindsEachProblemOnItsOwn) {
  struct TCase {
    int32_t NextEndingBlock;
    int32_t NextFreeBlock;
    int32_t Extra;
    std::string Line;
  };
  // Each case spoils one thing in a file of three blocks: 63 stray bytes, one short of a fourth
  // block; an end of 3 where 4 is right; a free head of 4, which is the end itself.
  for (const TCase& c : {TCase{4, 0, 63, "BLOB blocks not aligned on even block size boundaries"},
                         TCase{3, 0, 0, "Physical BLOB block count not correct"},
                         TCase{4, 4, 0, "Invalid free BLOB block pointer in header"}}) {
    SCOPED_TRACE(c.Line);
    TBlobHeader header = SoundHeader(c.NextEndingBlock);
    header.NextFreeBlock = c.NextFreeBlock;
    MakeFile(header, 64, 3, c.Extra);
    TBlobFile file(&Table, 64);
    Open(file);
    bool sound = true;
    EXPECT_EQ(RepairLines(file, true, sound), std::vector<std::string>{c.Line});
    EXPECT_FALSE(sound);
    EXPECT_EQ(RepairLines(file, false, sound), std::vector<std::string>{c.Line + ", error fixed"});
    // Finds nothing although the header was not written in between, as the repair judges the
    // header in memory.
    EXPECT_TRUE(RepairLines(file, false, sound).empty());
    EXPECT_TRUE(sound);
  }
}

TEST_F(BlobFileTest, RepairWithoutACursorMendsSilently) {
  TBlobHeader header = SoundHeader(2);
  header.VersionNum = 6;
  MakeFile(header, 64, 3);
  TBlobFile file(&Table, 64);
  Open(file);
  // False because the header claimed one block where the file has three, even though this call
  // also mends the count.
  EXPECT_FALSE(file.RepairHeader(nullptr, false));
  EXPECT_EQ(file.Header().NextEndingBlock, 4);
  EXPECT_TRUE(file.RepairHeader(nullptr, true));
}

TEST_F(BlobFileTest, ClearHeaderEmptiesTheFile) {
  MakeFile(SoundHeader(4), 64, 3);
  TBlobFile file(&Table, 64);
  Open(file);
  // Gives the header a free head, so that clearing it can be seen.
  file.SetNextFreeBlockNumber(2);
  file.ClearHeader();
  EXPECT_EQ(file.GetSize(), 512);
  EXPECT_EQ(file.Header().NextEndingBlock, 1);
  EXPECT_EQ(file.Header().NextFreeBlock, 0);
  EXPECT_EQ(file.Header().UpdateStamp, 0);
  EXPECT_TRUE(file.Header().IsDirty);
}

TEST_F(BlobFileTest, AnotherWritersHeaderShowsAsAChange) {
  MakeFile(SoundHeader(1), 64, 0);
  TBlobFile reader(&Table, 64);
  TBlobFile writer(&Table, 64);
  Open(reader);
  Open(writer);
  EXPECT_FALSE(reader.CheckForChanges());
  writer.SetNextFreeBlockNumber(0);
  // The head was already 0, so the header is not dirty; true makes the call write it anyway, which
  // raises the stamp that the reader compares.
  EXPECT_TRUE(writer.WriteHeader(true));
  EXPECT_TRUE(reader.CheckForChanges());
  EXPECT_EQ(reader.LastUpdateStamp(), 1);
  // The check before took over the new stamp, so one write is reported as a change only once.
  EXPECT_FALSE(reader.CheckForChanges());
}

TEST_F(BlobFileTest, BlockCopyTakesTheWholePayloadAndHeader) {
  TBlobFile file(&Table, 64);
  Create(file);
  TBlock* source = Get(file, 1);
  TBlock* target = Get(file, 2);
  const std::string bytes(46, 'q');
  source->PutBlockData(0, 46, bytes.data());
  // Block 9 doesn't exist; the link is only copied here, never followed.
  source->SetNextNumber(9);
  source->SetTotalLength(46);
  // A shorter value of its own, so that the copy has to replace the length as well as the bytes.
  target->PutBlockData(0, 3, "abc");
  target->Copy(*source);
  EXPECT_EQ(target->Length(), 46);
  EXPECT_EQ(target->NextNumber(), 9);
  EXPECT_EQ(target->TotalLength(), 46);
  EXPECT_EQ(target->Buffer()[45], 'q');
  file.PutBuffer(source);
  file.PutBuffer(target);
}

}  // namespace
}  // namespace zeltim
