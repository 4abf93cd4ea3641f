// The block cache on a file of small numbered blocks (block n filled with the byte n), with a
// fake owning table and cursor, counting every read and write that reaches the file.
#include "engine/storage/cache/buffered_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/cache/buffered_file_owner.h"
#include "engine/storage/cache/cached_blocks.h"
#include "engine/storage/cache/read_ahead_window.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/file_contents.h"
#include "tests/support/stand_in_file_owner.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

using test::ErrorCodeOf;

constexpr int64_t kHeaderSize = 16;
// Not a multiple of 8, so an enciphered block keeps a plain 4-byte tail.
constexpr int32_t kBlockSize = 12;

using TFakeTable = test::TStandInFileOwner<>;

// A file of plain TBuffer blocks whose header is kept in memory. Every Read and Write that
// reaches the engine file is recorded with its position and size.
class TCountingFile : public TBufferedFile {
 public:
  struct TTransfer {
    int64_t Position;
    int32_t Bytes;
  };

  TCountingFile(TFakeTable* Table, TBufferedFileKind Kind) : TBufferedFile(Table, Kind) {}

  int32_t IOBlockSize() override { return BlockSize; }
  int32_t BufferSize() override { return BlockSize; }
  int64_t HeaderSize() override { return kHeaderSize; }
  int32_t IOBlocksUsed() override { return BlocksUsed; }
  int32_t LastUpdateStamp() override { return 0; }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void UpdateHeaderStamp() override {}
  void CheckHeader() override {}
  bool RepairHeader(TBufferCursor*, bool) override { return true; }
  bool CheckForChanges() override { return false; }

  int32_t Read(void* Buffer, int32_t NumBytes, bool IgnoreLessBytes) override {
    SystemReads.push_back({GetPos(), NumBytes});
    return TBufferedFile::Read(Buffer, NumBytes, IgnoreLessBytes);
  }
  void Write(const void* Buffer, int32_t NumBytes) override {
    SystemWrites.push_back({GetPos(), NumBytes});
    if (FailWrites) RaiseEngineError(ZELTIM_WRITEERR, {.TableName = "Ledger"});
    TBufferedFile::Write(Buffer, NumBytes);
  }

  int32_t BlockSize = kBlockSize;
  int32_t BlocksUsed = 0;
  int32_t Capacity = 0;  // 0: the engine settings decide
  bool FailWrites = false;
  std::vector<TTransfer> SystemReads;
  std::vector<TTransfer> SystemWrites;

 protected:
  std::unique_ptr<TBuffer> CreateBuffer() override { return std::make_unique<TBuffer>(this); }
  void IncNextEndingNumber() override { ++BlocksUsed; }
  int32_t GetMaxBufferCount() override {
    return Capacity > 0 ? Capacity : TBufferedFile::GetMaxBufferCount();
  }
};

class TFakeCursor : public TBufferCursor {
 public:
  explicit TFakeCursor(TBufferedFile* File) : FFile(File) {}
  // Finding a change, the table drops the buffers of its files.
  bool TakeReadLock() override {
    ++ReadLocks;
    if (!ChangeFound) return false;
    FFile->FreeBuffers();
    return true;
  }
  void ReadUnlockTable() override { ++ReadUnlocks; }
  bool OperationHoldsReadLock() const override { return false; }
  int32_t CountReadAheadRecords(int32_t Count, uint8_t) override {
    AskedFor = Count;
    Asked.push_back(Count);
    return ReadAhead > 0 ? ReadAhead : Count;
  }
  TReadAheadWindow* RecordReadAheadWindow() override { return Window; }
  int32_t ClampReadAheadBlocks(int32_t Count) override {
    AskedFor = Count;
    return std::min(Count, ReadAhead);
  }

  bool ChangeFound = false;
  int32_t ReadAhead = 1;  // 0: as many as asked
  TReadAheadWindow* Window = nullptr;
  std::vector<int32_t> Asked;
  int32_t ReadLocks = 0;
  int32_t ReadUnlocks = 0;
  int32_t AskedFor = 0;

 private:
  TBufferedFile* FFile;
};

class BufferedFileTest : public ::testing::Test {
 protected:
  void SetUp() override { GetDataEngine()->Initialize("zeltim.lck"); }

  std::string Path() const { return Dir.File("ledger.dat"); }

  // A header of 'H' bytes and Count blocks, block n holding the byte n throughout.
  void MakeFile(int32_t Count) {
    std::string content(kHeaderSize, 'H');
    for (int32_t n = 1; n <= Count; ++n) content += std::string(kBlockSize, char(n));
    test::WriteFileContents(Path(), content);
    File.BlocksUsed = Count;
  }

  void Open(bool Exclusive, int32_t Capacity = 0) {
    Table.IsExclusive = Exclusive;
    File.SetFileName(Path());
    File.SetExclusive(Exclusive);
    File.OpenFile();
    File.Capacity = Capacity;
    File.InitializeBuffers();
  }

  TBuffer* Get(int32_t Number, bool ReadAhead = false, uint8_t Direction = READ_AHEAD_NONE) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(File.GetBuffer(&Cursor, 0, Number, ReadAhead, Direction, buffer));
    return buffer;
  }

  // Gets a block, fills it with Fill, marks it dirty and releases it.
  void Change(int32_t Number, char Fill) {
    TBuffer* buffer = Get(Number);
    std::memset(buffer->Buffer(), Fill, kBlockSize);
    buffer->SetIsDirty(true);
    File.PutBuffer(buffer);
  }

  static bool Holds(const TBuffer* Buffer, char Fill) {
    return std::string(reinterpret_cast<const char*>(Buffer->Buffer()), kBlockSize) ==
           std::string(kBlockSize, Fill);
  }

  // The cached blocks in number order.
  std::vector<int32_t> Cached() {
    std::vector<int32_t> numbers;
    for (TBuffer* b = File.FirstBuffer(); b != nullptr; b = b->NextBuffer()) {
      numbers.push_back(b->Number());
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

  // The cached blocks in the order of their last use, the most recent first.
  std::vector<int32_t> Chain() {
    std::vector<int32_t> numbers;
    for (TBuffer* b = File.FirstBuffer(); b != nullptr; b = b->NextBuffer()) {
      numbers.push_back(b->Number());
    }
    return numbers;
  }

  std::string BlockOnDisk(int32_t Number) {
    return test::ReadFileContents(Path()).substr(kHeaderSize + (Number - 1) * kBlockSize,
                                                 kBlockSize);
  }

  // Opens WideFile on a file of Count blocks of BlockSize bytes after the header, block n
  // holding Fill(n) throughout, with room for 16 buffers.
  template <typename TFill>
  void OpenWide(TCountingFile& WideFile, int32_t BlockSize, int32_t Count, TFill Fill) {
    const std::string path = Dir.File("wide" + std::to_string(BlockSize) + ".dat");
    std::string content(kHeaderSize, 'H');
    for (int32_t n = 1; n <= Count; ++n) content += std::string(BlockSize, Fill(n));
    test::WriteFileContents(path, content);
    WideFile.BlockSize = BlockSize;
    WideFile.BlocksUsed = Count;
    WideFile.Capacity = 16;
    WideFile.SetFileName(path);
    WideFile.OpenFile();
    WideFile.InitializeBuffers();
  }

  // Transfers that went, from block 1 on, in pieces of the given numbers of blocks.
  static void ExpectPieces(const std::vector<TCountingFile::TTransfer>& Transfers,
                           int32_t BlockSize, const std::vector<int32_t>& Pieces) {
    ASSERT_EQ(Transfers.size(), Pieces.size()) << BlockSize;
    int32_t first = 1;
    for (size_t k = 0; k < Pieces.size(); ++k) {
      EXPECT_EQ(Transfers[k].Position, kHeaderSize + int64_t{first - 1} * BlockSize);
      EXPECT_EQ(Transfers[k].Bytes, Pieces[k] * BlockSize);
      first += Pieces[k];
    }
  }

  test::TTempDir Dir;
  TFakeTable Table;
  TCountingFile File{&Table, TBufferedFileKind::Data};
  TFakeCursor Cursor{&File};
};

TEST_F(BufferedFileTest, BufferSizeBoundsCopiesAndComparisons) {
  // Its contents in its own allocation until they outgrow it.
  std::unique_ptr<TBuffer> made = MakeBufferWithBytes<TBuffer>(&File, kBlockSize);
  TBuffer& wide = *made;
  EXPECT_EQ(wide.Size(), kBlockSize);
  wide.SetSize(20);
  EXPECT_EQ(wide.BufferSize(), 20);
  EXPECT_EQ(wide.Buffer()[19], 0);
  const uint8_t bytes[] = "abcdefghijklmnopqrst";
  wide.CopyBuffer(bytes);  // all 20
  EXPECT_TRUE(wide.IsDirty());
  wide.SetSize(4);
  EXPECT_EQ(wide.BufferSize(), 20);
  wide.SetNumber(9);

  TBuffer narrow(&File);
  narrow.Copy(wide);  // four bytes count
  EXPECT_EQ(narrow.Number(), 9);
  EXPECT_TRUE(narrow.IsDirty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(narrow.Buffer()), 6),
            std::string("abcd\0\0", 6));
  EXPECT_TRUE(wide.IsEqualTo(narrow));
  EXPECT_FALSE(narrow.IsEqualTo(wide));
  wide.SetSize(20);  // more than the other buffer holds
  EXPECT_FALSE(wide.IsEqualTo(narrow));

  wide.SetSize(3 * kBlockSize);
  EXPECT_EQ(wide.BufferSize(), 3 * kBlockSize);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wide.Buffer()), 20),
            std::string(reinterpret_cast<const char*>(bytes), 20));
  EXPECT_EQ(wide.Buffer()[3 * kBlockSize - 1], 0);
}

TEST_F(BufferedFileTest, BufferReadLeavesHeldDirtyOrGuardedContentsAlone) {
  uint8_t image[kBlockSize];
  std::memset(image, 'i', sizeof image);
  TBuffer buffer(&File);
  buffer.SetReadFlag(true);
  buffer.Read(image);
  EXPECT_TRUE(Holds(&buffer, 0));
  EXPECT_FALSE(buffer.ReadFlag());  // one shot
  buffer.IncUseCount();
  buffer.Read(image);
  EXPECT_TRUE(Holds(&buffer, 0));
  buffer.DecUseCount();
  buffer.DecUseCount();  // never below 0
  EXPECT_EQ(buffer.UseCount(), 0);
  buffer.SetIsDirty(true);
  buffer.Read(image);
  EXPECT_TRUE(Holds(&buffer, 0));
  buffer.SetIsDirty(false);
  buffer.Read(image);
  EXPECT_TRUE(Holds(&buffer, 'i'));
}

TEST_F(BufferedFileTest, BlockNumbersOutsideTheFileRaiseTheKindsCorruptionError) {
  MakeFile(3);
  Open(false);
  TBuffer* buffer = nullptr;
  EXPECT_EQ(ErrorCodeOf([&] { File.GetBuffer(&Cursor, 0, 0, false, 0, buffer); }),
            ZELTIM_FILECORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { File.GetBuffer(&Cursor, 0, 5, false, 0, buffer); }),
            ZELTIM_FILECORRUPT);
  EXPECT_EQ(ErrorCodeOf([&] { File.GetBuffer(&Cursor, 0, -1, false, 0, buffer); }),
            ZELTIM_FILECORRUPT);
  EXPECT_EQ(GetDataEngine()->LastErrorTableName(), "Ledger");
  EXPECT_EQ(GetDataEngine()->LastErrorDatabaseName(), "/data");
  EXPECT_TRUE(File.SystemReads.empty());
}

TEST_F(BufferedFileTest, KindsDifferInLookupDepthGrowthAndCorruptionError) {
  struct TCase {
    TBufferedFileKind Kind;
    uint8_t MRUBuffers;
    uint8_t BufferExpand;
    uint16_t ErrorCode;
  };
  for (const TCase& c : {TCase{TBufferedFileKind::Data, 4, 64, ZELTIM_FILECORRUPT},
                         TCase{TBufferedFileKind::Index, 2, 4, ZELTIM_INDEXCORRUPT},
                         TCase{TBufferedFileKind::Blob, 4, 32, ZELTIM_MEMOCORRUPT}}) {
    TCountingFile file(&Table, c.Kind);
    EXPECT_EQ(file.MRUBuffers(), c.MRUBuffers);
    EXPECT_EQ(file.BufferExpand(), c.BufferExpand);
    TBuffer* buffer = nullptr;
    EXPECT_EQ(ErrorCodeOf([&] { file.GetBuffer(nullptr, 0, 0, false, 0, buffer); }), c.ErrorCode);
  }
}

TEST_F(BufferedFileTest, BufferLimitFollowsTheEngineSettings) {
  EXPECT_EQ(BufferCountLimit(32768, 8192, 100), 32768 / (100 + BUFFER_OBJECT_SIZE));
  EXPECT_EQ(BufferCountLimit(1 << 30, 50, 100), 50);
  EXPECT_EQ(BufferCountLimit(32768, 70, 0), 70);
  EXPECT_EQ(BufferCountLimit(10, 70, 100), 1);
  TDataEngine* engine = GetDataEngine();
  EXPECT_EQ(MaxBufferCountOf(TBufferedFileKind::Index, 4083),
            BufferCountLimit(engine->MaxIndexBufferSize(), engine->MaxIndexBufferCount(), 4083));

  // The data file reads ahead at most a quarter of its cache; the others one block.
  MakeFile(0);
  Open(false, 40);
  EXPECT_EQ(File.BufferCapacity(), 40);
  EXPECT_EQ(File.ReadAheadBuffers(), 10);
  TCountingFile index(&Table, TBufferedFileKind::Index);
  index.Capacity = 40;
  index.InitializeBuffers();
  EXPECT_EQ(index.ReadAheadBuffers(), 1);
}

TEST_F(BufferedFileTest, BlockAfterTheLastIsAppendedZeroFilledWithoutReading) {
  MakeFile(3);
  Open(false);
  TBuffer* buffer = Get(4);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->Number(), 4);
  EXPECT_TRUE(Holds(buffer, 0));
  EXPECT_EQ(buffer->UseCount(), 1);
  EXPECT_EQ(File.IOBlocksUsed(), 4);
  EXPECT_EQ(File.CacheHits(), 1);
  EXPECT_EQ(File.CacheMisses(), 0);
  EXPECT_TRUE(File.SystemReads.empty());
  EXPECT_EQ(Cursor.ReadLocks, 0);
  File.PutBuffer(buffer);
}

TEST_F(BufferedFileTest, TableFullWhenTheFileCannotTakeAnotherBlock) {
  TDataEngine* engine = GetDataEngine();
  struct TCase {
    TBufferedFileKind Kind;
    int32_t BlockSize;
    int32_t BlocksUsed;
    bool Full;
  };
  const int32_t records = engine->MaximumNumRecords();
  const int32_t wide = 1000;
  const int32_t fitting = static_cast<int32_t>((engine->MaximumFileSize() - kHeaderSize) / wide);
  for (const TCase& c : {TCase{TBufferedFileKind::Data, 1, records - 1, false},
                         TCase{TBufferedFileKind::Data, 1, records, true},
                         TCase{TBufferedFileKind::Index, 1, records, false},
                         TCase{TBufferedFileKind::Blob, wide, fitting, false},
                         TCase{TBufferedFileKind::Blob, wide, fitting + 1, true}}) {
    TCountingFile file(&Table, c.Kind);
    file.BlockSize = c.BlockSize;
    file.BlocksUsed = c.BlocksUsed;
    file.Capacity = 4;
    file.InitializeBuffers();
    TBuffer* buffer = nullptr;
    uint16_t code = ErrorCodeOf([&] {
      file.GetBuffer(nullptr, 0, c.BlocksUsed + 1, false, 0, buffer);
      file.PutBuffer(buffer);
    });
    EXPECT_EQ(code, c.Full ? ZELTIM_TABLEFULL : 0) << c.BlocksUsed;
  }
}

TEST_F(BufferedFileTest, ReadAheadRunsStayInsideTheFileAndBeforeTheNextCachedBlock) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> CachedBefore;
    int32_t Number;
    bool ReadAhead;
    uint8_t Direction;
    int32_t Asked;
    int32_t FirstRead;  // first block of the one read
    int32_t BlocksRead;
  };
  const std::vector<TCase> cases = {
      {"forward to the end", {}, 8, true, READ_AHEAD_FORWARD, 6, 8, 3},
      {"backward to block 1", {}, 3, true, READ_AHEAD_BACKWARD, 6, 1, 3},
      {"backward inside", {}, 7, true, READ_AHEAD_BACKWARD, 4, 4, 4},
      {"no read-ahead", {}, 5, false, READ_AHEAD_FORWARD, 6, 5, 1},
      {"no direction", {}, 5, true, READ_AHEAD_NONE, 6, 5, 1},
      {"before a cached block", {2, 6}, 3, true, READ_AHEAD_FORWARD, 6, 3, 3},
      // With no cached block below, only the end of the file bounds the run.
      {"first in the list", {6}, 3, true, READ_AHEAD_FORWARD, 6, 3, 6},
  };
  MakeFile(10);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(false, 64);
    for (int32_t n : c.CachedBefore) File.PutBuffer(Get(n));
    File.SystemReads.clear();
    Cursor.ReadAhead = c.Asked;
    TBuffer* buffer = Get(c.Number, c.ReadAhead, c.Direction);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(Holds(buffer, char(c.Number)));
    EXPECT_EQ(File.FirstBuffer(), buffer);
    ASSERT_EQ(File.SystemReads.size(), 1u);
    EXPECT_EQ(File.SystemReads[0].Position, kHeaderSize + (c.FirstRead - 1) * kBlockSize);
    EXPECT_EQ(File.SystemReads[0].Bytes, c.BlocksRead * kBlockSize);
    File.PutBuffer(buffer);
    File.CloseFile();
  }
}

TEST_F(BufferedFileTest, RunReadInOneReadFillsEveryBlockOfIt) {
  MakeFile(10);
  Open(false, 64);
  Cursor.ReadAhead = 4;
  TBuffer* buffer = Get(2, true, READ_AHEAD_FORWARD);
  EXPECT_EQ(Cursor.AskedFor, File.ReadAheadBuffers());
  EXPECT_EQ(Cached(), (std::vector<int32_t>{2, 3, 4, 5}));
  File.PutBuffer(buffer);
  for (int32_t n = 2; n <= 5; ++n) {
    TBuffer* b = Get(n);
    EXPECT_TRUE(Holds(b, char(n)));
    File.PutBuffer(b);
  }
  EXPECT_EQ(File.SystemReads.size(), 1u);
  EXPECT_EQ(File.Reads(), 1);
  EXPECT_EQ(File.CacheMisses(), 1);
  EXPECT_EQ(File.CacheHits(), 4);
  EXPECT_EQ(File.TotalReads(), 4 * kBlockSize);
  EXPECT_EQ(Cursor.ReadLocks, 1);
}

// A cursor with a window is asked for runs that grow while its walk reads on, up to the
// file's limit; a read elsewhere starts again from one block.
TEST_F(BufferedFileTest, DataFileAsksACursorsWindowForRunsThatFitItsWalk) {
  TCountingFile file(&Table, TBufferedFileKind::Data);
  OpenWide(file, kBlockSize, 40, [](int32_t N) { return char(N); });
  ASSERT_EQ(file.ReadAheadBuffers(), 4);
  TFakeCursor cursor(&file);
  TReadAheadWindow window;
  cursor.Window = &window;
  cursor.ReadAhead = 0;
  const auto get = [&](int32_t Number) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file.GetBuffer(&cursor, 0, Number, true, READ_AHEAD_FORWARD, buffer));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(buffer->Buffer()), kBlockSize) ==
                std::string(kBlockSize, char(Number)));
    file.PutBuffer(buffer);
  };
  for (int32_t n = 1; n <= 12; ++n) get(n);
  EXPECT_EQ(cursor.Asked, (std::vector<int32_t>{1, 2, 4, 4, 4}));
  ExpectPieces(file.SystemReads, kBlockSize, {1, 2, 4, 4, 4});
  cursor.Asked.clear();
  file.SystemReads.clear();
  get(30);
  get(31);
  EXPECT_EQ(cursor.Asked, (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(file.SystemReads.size(), 2u);
  EXPECT_EQ(file.SystemReads[1].Bytes, 2 * kBlockSize);
  file.CloseFile();
}

TEST_F(BufferedFileTest, LongRunsAreReadInPiecesOfTheKeptStagingArea) {
  // Blocks of a third of the area a miss keeps: a scan asking for seven blocks at each miss
  // reads three, three and one; a block larger than the area is read alone.
  struct TCase {
    int32_t BlockSize;
    std::vector<int32_t> ReadBlocks;
  };
  const int32_t third = static_cast<int32_t>(TBufferedFile::MAX_KEPT_RUN_BYTES / 3);
  const int32_t wide = static_cast<int32_t>(TBufferedFile::MAX_KEPT_RUN_BYTES) + 8;
  for (const TCase& c : {TCase{third, {3, 3, 1}}, TCase{wide, {1, 1, 1, 1, 1, 1, 1}}}) {
    constexpr int32_t count = 7;
    TCountingFile file(&Table, TBufferedFileKind::Data);
    OpenWide(file, c.BlockSize, count, [](int32_t N) { return char('a' + N); });
    TFakeCursor cursor(&file);
    cursor.ReadAhead = count;
    for (int32_t n = 1; n <= count; ++n) {
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(file.GetBuffer(&cursor, 0, n, true, READ_AHEAD_FORWARD, buffer));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->Buffer()), c.BlockSize),
                std::string(c.BlockSize, char('a' + n)))
          << c.BlockSize << " block " << n;
      file.PutBuffer(buffer);
    }
    ExpectPieces(file.SystemReads, c.BlockSize, c.ReadBlocks);
    file.CloseFile();
  }
}

TEST_F(BufferedFileTest, ShortBackwardReadKeepsEachBlocksOwnBytes) {
  // The header claims 7 blocks, but blocks 6 and 7 were appended and never written: a short
  // read is accepted for an exclusive file written to since it was opened.
  MakeFile(5);
  Open(true, 64);
  File.BlocksUsed = 7;
  Table.IsWrittenTo = true;
  Cursor.ReadAhead = 4;
  TBuffer* buffer = nullptr;
  EXPECT_EQ(ErrorCodeOf([&] { File.GetBuffer(&Cursor, 0, 7, true, READ_AHEAD_BACKWARD, buffer); }),
            ZELTIM_FILECORRUPT);
  EXPECT_EQ(Cached(), (std::vector<int32_t>{4, 5}));
  TBuffer* four = Get(4);
  TBuffer* five = Get(5);
  EXPECT_TRUE(Holds(four, 4));
  EXPECT_TRUE(Holds(five, 5));
  File.PutBuffer(four);
  File.PutBuffer(five);
}

TEST_F(BufferedFileTest, ShortReadOfASharedFileIsAReadError) {
  MakeFile(5);
  Open(false, 64);
  File.BlocksUsed = 7;
  Table.IsWrittenTo = true;
  TBuffer* buffer = nullptr;
  EXPECT_EQ(ErrorCodeOf([&] { File.GetBuffer(&Cursor, 0, 6, false, 0, buffer); }), ZELTIM_READERR);
  EXPECT_EQ(File.ReadBufferSize(), 0);
}

TEST_F(BufferedFileTest, RefreshByAReadAheadKeepsDirtyAndHeldBuffers) {
  MakeFile(6);
  Open(false, 64);
  TBuffer* held = Get(3);
  Change(4, 'd');
  File.PutBuffer(Get(5));
  // Another process rewrites blocks 3 to 5.
  std::string content = test::ReadFileContents(Path());
  content.replace(kHeaderSize + 2 * kBlockSize, 3 * kBlockSize, 3 * kBlockSize, 'x');
  test::WriteFileContents(Path(), content);

  Cursor.ReadAhead = 6;
  File.PutBuffer(Get(1, true, READ_AHEAD_FORWARD));  // blocks 1 to 6 in one read
  EXPECT_TRUE(Holds(held, 3));
  TBuffer* dirty = Get(4);
  EXPECT_TRUE(Holds(dirty, 'd'));
  EXPECT_TRUE(dirty->IsDirty());
  File.PutBuffer(dirty);
  TBuffer* clean = Get(5);
  EXPECT_TRUE(Holds(clean, 'x'));
  File.PutBuffer(clean);
  File.PutBuffer(held);
}

TEST_F(BufferedFileTest, BlockFlushedDuringAReadAheadIsNotOverwrittenByThatRead) {
  // A full exclusive cache of four: blocks 10 and 9 (least recent) and 2 changed, 3 held. The
  // backward run 1..4 finds no free buffer for block 1, so it writes 10, 9 and 2 and reuses 10
  // and 9; block 2, written after the run's bytes were read, must keep its new contents.
  MakeFile(10);
  Open(true, 4);
  Change(10, 'a');
  Change(9, 'b');
  Change(2, 'c');
  TBuffer* held = Get(3);
  Cursor.ReadAhead = 4;
  File.SystemWrites.clear();
  TBuffer* four = Get(4, true, READ_AHEAD_BACKWARD);
  EXPECT_EQ(File.SystemWrites.size(), 2u);  // the runs 2 and 9..10
  EXPECT_EQ(File.BufferCapacity(), 4);
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 2, 3, 4}));
  TBuffer* two = Get(2);
  EXPECT_TRUE(Holds(two, 'c'));
  EXPECT_FALSE(two->IsDirty());
  EXPECT_EQ(BlockOnDisk(2), std::string(kBlockSize, 'c'));
  File.PutBuffer(two);
  File.PutBuffer(four);
  File.PutBuffer(held);
}

TEST_F(BufferedFileTest, RunLongerThanTheBuffersItMayTakeEndsAsIfEachBlockHadBeenPlaced) {
  // A full cache clogged by changed blocks reuses its few clean buffers for a run's blocks and,
  // once those are gone, the buffers of the run's own first blocks: only the blocks placed last
  // stay. The chain by use (most recent first) after the run and after one more miss, which
  // shows the order of the clean buffers, is what placing every block one by one gives.
  struct TCase {
    const char* Name;
    bool Exclusive;
    bool BufferAll;
    int32_t Capacity;
    std::vector<int32_t> Changed;  // changed and released first, oldest first
    std::vector<int32_t> Clean;    // read and released next, oldest first
    int32_t Number;
    uint8_t Direction;
    int32_t Asked;
    int32_t FirstRead;
    int32_t BlocksRead;
    std::vector<int32_t> Chain;       // after the run
    std::vector<int32_t> ChainAfter;  // after block 15 is read alone
  };
  // One case a line: name, exclusive, buffer all, capacity, changed, clean, block, direction,
  // read-ahead asked, first block read, blocks read, chain after the run, chain after block 15.
  // clang-format off
  const std::vector<TCase> cases = {
      {"two clean buffers for six blocks", true, false, 6, {30, 31, 32, 33}, {20, 21}, 1, READ_AHEAD_FORWARD, 6, 1, 6, {1, 2, 33, 32, 31, 30}, {15, 1, 33, 32, 31, 30}},
      {"room for four and one clean buffer", false, false, 8, {30, 31, 32}, {20}, 1, READ_AHEAD_FORWARD, 8, 1, 8, {1, 2, 3, 4, 5, 32, 31, 30}, {15, 1, 2, 3, 4, 32, 31, 30}},
      {"backward", true, false, 5, {30, 31, 32}, {20}, 10, READ_AHEAD_BACKWARD, 5, 6, 5, {10, 9, 32, 31, 30}, {15, 10, 32, 31, 30}},
      {"a clean block inside the run", true, false, 5, {30, 31, 32}, {20, 3}, 1, READ_AHEAD_FORWARD, 6, 1, 6, {1, 2, 32, 31, 30}, {15, 1, 32, 31, 30}},
      {"a changed block inside the run", true, false, 5, {30, 31, 3}, {20, 21}, 1, READ_AHEAD_FORWARD, 6, 1, 6, {1, 2, 3, 31, 30}, {15, 1, 3, 31, 30}},
      // No clean buffer: the exclusive cache writes its changed blocks and reuses them.
      {"nothing clean", true, false, 4, {30, 31, 32, 33}, {}, 1, READ_AHEAD_FORWARD, 4, 1, 4, {1, 2, 3, 4}, {15, 1, 2, 3}},
      // Caches that grow keep every block of the run.
      {"buffer all", true, true, 2, {}, {20}, 1, READ_AHEAD_FORWARD, 4, 1, 4, {1, 2, 3, 4, 20}, {15, 1, 2, 3, 4, 20}},
      {"shared, mostly queued", false, false, 4, {30, 31, 32}, {20}, 1, READ_AHEAD_FORWARD, 4, 1, 4, {1, 2, 3, 4, 20, 32, 31, 30}, {15, 1, 2, 3, 4, 20, 32, 31, 30}},
  };
  // clang-format on
  MakeFile(40);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(c.Exclusive, c.Capacity);
    File.SetBufferAll(c.BufferAll);
    for (int32_t n : c.Changed) Change(n, 'c');
    for (int32_t n : c.Clean) File.PutBuffer(Get(n));
    File.SystemReads.clear();
    const int64_t totalBefore = File.TotalReads();
    Cursor.ReadAhead = c.Asked;
    TBuffer* buffer = Get(c.Number, true, c.Direction);
    ASSERT_NE(buffer, nullptr);
    // The whole run is read, whatever the cache keeps of it.
    ASSERT_EQ(File.SystemReads.size(), 1u);
    EXPECT_EQ(File.SystemReads[0].Position, kHeaderSize + (c.FirstRead - 1) * kBlockSize);
    EXPECT_EQ(File.SystemReads[0].Bytes, c.BlocksRead * kBlockSize);
    EXPECT_EQ(File.TotalReads() - totalBefore, int64_t{c.BlocksRead} * kBlockSize);
    File.PutBuffer(buffer);
    EXPECT_EQ(Chain(), c.Chain);
    File.PutBuffer(Get(15));
    EXPECT_EQ(Chain(), c.ChainAfter);
    for (int32_t n : c.ChainAfter) {
      TBuffer* cached = Get(n);
      const bool changed = std::find(c.Changed.begin(), c.Changed.end(), n) != c.Changed.end();
      EXPECT_TRUE(Holds(cached, changed ? 'c' : char(n))) << n;
      File.PutBuffer(cached);
    }
    File.CloseFile();
    File.SetBufferAll(false);
  }
}

TEST_F(BufferedFileTest, FlushWritesRunsOfConsecutiveBlocksInQueueOrder) {
  MakeFile(8);
  Open(false, 64);
  EXPECT_FALSE(File.FlushBuffers());
  for (int32_t n : {5, 6, 7, 2, 3}) Change(n, char('A' + n));
  EXPECT_EQ(File.WriteBufferCount(), 5);
  EXPECT_TRUE(File.FlushBuffers());
  ASSERT_EQ(File.SystemWrites.size(), 2u);
  EXPECT_EQ(File.SystemWrites[0].Position, kHeaderSize + 4 * kBlockSize);
  EXPECT_EQ(File.SystemWrites[0].Bytes, 3 * kBlockSize);
  EXPECT_EQ(File.SystemWrites[1].Position, kHeaderSize + 1 * kBlockSize);
  EXPECT_EQ(File.SystemWrites[1].Bytes, 2 * kBlockSize);
  EXPECT_EQ(File.Writes(), 2);
  EXPECT_TRUE(Table.IsWrittenTo);
  EXPECT_EQ(File.WriteBufferCount(), 0);
  EXPECT_EQ(File.WriteBufferSize(), 0);
  for (int32_t n : {2, 3, 5, 6, 7})
    EXPECT_EQ(BlockOnDisk(n), std::string(kBlockSize, char('A' + n)));
  EXPECT_EQ(BlockOnDisk(4), std::string(kBlockSize, char(4)));
}

TEST_F(BufferedFileTest, LongRunsAreWrittenInPiecesOfTheFlushLimit) {
  // Blocks of a third of the limit: a run of seven goes as three, three and one; a block
  // larger than the limit goes alone.
  struct TCase {
    int32_t BlockSize;
    std::vector<int32_t> WriteBlocks;
  };
  const int32_t third = static_cast<int32_t>(TBufferedFile::MAX_FLUSH_WRITE_BYTES / 3);
  const int32_t wide = static_cast<int32_t>(TBufferedFile::MAX_FLUSH_WRITE_BYTES) + 8;
  for (const TCase& c : {TCase{third, {3, 3, 1}}, TCase{wide, {1, 1, 1, 1, 1, 1, 1}}}) {
    constexpr int32_t count = 7;
    TCountingFile file(&Table, TBufferedFileKind::Data);
    OpenWide(file, c.BlockSize, count, [](int32_t) { return 'o'; });
    for (int32_t n = 1; n <= count; ++n) {
      TBuffer* buffer = nullptr;
      ASSERT_TRUE(file.GetBuffer(nullptr, 0, n, false, READ_AHEAD_NONE, buffer));
      std::memset(buffer->Buffer(), 'a' + n, static_cast<size_t>(c.BlockSize));
      buffer->SetIsDirty(true);
      file.PutBuffer(buffer);
    }
    EXPECT_TRUE(file.FlushBuffers());
    ExpectPieces(file.SystemWrites, c.BlockSize, c.WriteBlocks);
    file.CloseFile();
    const std::string disk = test::ReadFileContents(file.FileName());
    for (int32_t n = 1; n <= count; ++n) {
      EXPECT_EQ(disk.substr(kHeaderSize + int64_t{n - 1} * c.BlockSize, c.BlockSize),
                std::string(c.BlockSize, char('a' + n)))
          << c.BlockSize << " block " << n;
    }
  }
}

TEST_F(BufferedFileTest, QueuedBufferHeldAgainAtFlushIsACorruptCache) {
  MakeFile(4);
  Open(false, 64);
  Change(2, 'q');
  TBuffer* again = Get(2);
  EXPECT_EQ(ErrorCodeOf([&] { File.FlushBuffers(); }), ZELTIM_FILECORRUPT);
  EXPECT_TRUE(File.SystemWrites.empty());
  // It stays queued and dirty, so the next flush after its release writes it.
  EXPECT_TRUE(again->IsDirty());
  EXPECT_TRUE(again->WriteFlag());
  File.PutBuffer(again);
  EXPECT_TRUE(File.FlushBuffers());
  EXPECT_EQ(BlockOnDisk(2), std::string(kBlockSize, 'q'));
}

TEST_F(BufferedFileTest, FailedWriteLeavesItsRunAndTheRestQueued) {
  MakeFile(8);
  Open(false, 64);
  Change(2, 'f');
  Change(3, 'f');
  Change(7, 'f');
  File.FailWrites = true;
  EXPECT_EQ(ErrorCodeOf([&] { File.FlushBuffers(); }), ZELTIM_WRITEERR);
  EXPECT_EQ(File.WriteBufferCount(), 3);
  EXPECT_EQ(File.WriteBufferSize(), 0);
  TBuffer* two = Get(2);
  EXPECT_TRUE(two->IsDirty());
  EXPECT_TRUE(two->WriteFlag());
  File.PutBuffer(two);

  File.FailWrites = false;
  File.SystemWrites.clear();
  EXPECT_TRUE(File.FlushBuffers());
  EXPECT_EQ(File.SystemWrites.size(), 2u);
  for (int32_t n : {2, 3, 7}) EXPECT_EQ(BlockOnDisk(n), std::string(kBlockSize, 'f'));
}

// A change's journal puts back the blocks the change wrote and leaves those it only read,
// each with the dirty mark it had: changed before the change (1, 4) or clean (2, 3).
TEST_F(BufferedFileTest, JournalPutsBackWrittenBlocksAndEveryDirtyMark) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    MakeFile(4);
    Open(true);
    Change(1, 'a');
    Change(4, 'a');
    File.OpenJournal();
    std::vector<TBuffer*> held;
    for (int32_t number = 1; number <= 4; ++number) held.push_back(Get(number));
    for (TBuffer* written : {held[1], held[3]}) {
      std::memset(written->Buffer(), 'z', kBlockSize);
      written->SetIsDirty(true);
    }
    for (TBuffer* buffer : held) File.PutBuffer(buffer);
    if (commit) {
      File.CommitJournal();
    } else {
      File.RollbackJournal();
    }
    const std::vector<char> fills = {'a', commit ? 'z' : char(2), char(3), commit ? 'z' : 'a'};
    for (int32_t number = 1; number <= 4; ++number) {
      TBuffer* buffer = Get(number);
      EXPECT_TRUE(Holds(buffer, fills[number - 1])) << number;
      EXPECT_EQ(buffer->IsDirty(), number == 1 || number == 4 || (commit && number == 2)) << number;
      File.PutBuffer(buffer);
    }
    File.FlushBuffers();
    for (int32_t number = 1; number <= 4; ++number) {
      EXPECT_EQ(BlockOnDisk(number), std::string(kBlockSize, fills[number - 1])) << number;
    }
    File.CloseFile();
  }
}

TEST_F(BufferedFileTest, ExclusiveFlushSkipsHeldBuffers) {
  MakeFile(4);
  Open(true, 64);
  Change(2, 'h');
  TBuffer* held = Get(2);
  EXPECT_FALSE(File.FlushBuffers());
  EXPECT_TRUE(File.SystemWrites.empty());
  File.PutBuffer(held);
  EXPECT_TRUE(File.FlushBuffers());
  EXPECT_EQ(File.SystemWrites.size(), 1u);
}

TEST_F(BufferedFileTest, FullCacheReusesOrGrows) {
  struct TCase {
    const char* Name;
    bool Exclusive;
    bool BufferAll;
    int32_t Queued;  // of the two cached blocks, how many are changed and released
    bool Grows;
  };
  // Shared: reuse only while the cache holds more than its queued buffers plus one read-ahead
  // run (ReadAheadBuffers is 1 for a capacity of 2).
  const std::vector<TCase> cases = {
      {"shared, nothing queued", false, false, 0, false},
      {"shared, one queued", false, false, 1, true},
      {"exclusive", true, false, 1, false},
      {"exclusive, buffer all", true, true, 0, true},
  };
  MakeFile(6);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(c.Exclusive, 2);
    File.SetBufferAll(c.BufferAll);
    for (int32_t n = 1; n <= 2; ++n) {
      if (n <= c.Queued) {
        Change(n, 'q');
      } else {
        File.PutBuffer(Get(n));
      }
    }
    File.PutBuffer(Get(5));
    EXPECT_EQ(File.BufferCapacity(), c.Grows ? 2 + 64 : 2);
    EXPECT_EQ(File.BufferCount(), c.Grows ? 3 : 2);
    File.CloseFile();
  }
}

TEST_F(BufferedFileTest, FullCacheReusesTheLeastRecentlyUsedCleanBufferPastChangedAndHeldOnes) {
  MakeFile(8);
  Open(true, 4);
  Table.IsInTransaction = true;
  Change(1, 'a');
  Change(2, 'b');
  File.PutBuffer(Get(3));
  File.PutBuffer(Get(4));
  TBuffer* held = Get(3);
  // 4 is the one buffer that is clean and not held.
  File.PutBuffer(Get(5));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_EQ(File.BufferCapacity(), 4);
  // 3 was used before 5.
  File.PutBuffer(held);
  File.PutBuffer(Get(6));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{1, 2, 5, 6}));
  // Written, 1 and 2 are clean; 1 was used before every other block.
  Table.IsInTransaction = false;
  EXPECT_TRUE(File.FlushBuffers());
  File.PutBuffer(Get(7));
  EXPECT_EQ(Cached(), (std::vector<int32_t>{2, 5, 6, 7}));
  EXPECT_EQ(File.BufferCapacity(), 4);
  EXPECT_EQ(BlockOnDisk(1), std::string(kBlockSize, 'a'));
}

TEST_F(BufferedFileTest, ExclusiveFileInATransactionGrowsInsteadOfWriting) {
  MakeFile(6);
  Open(true, 2);
  Table.IsInTransaction = true;
  Change(1, 't');
  Change(2, 't');
  TBuffer* held = Get(5);
  EXPECT_TRUE(File.SystemWrites.empty());
  EXPECT_EQ(File.BufferCount(), 3);
  File.AdjustBuffers();  // nothing can go without writing
  EXPECT_EQ(File.BufferCount(), 3);
  EXPECT_TRUE(File.SystemWrites.empty());

  // After commit the cache may write to make room again.
  Table.IsInTransaction = false;
  File.AdjustBuffers();
  EXPECT_EQ(File.BufferCount(), 2);
  EXPECT_EQ(File.SystemWrites.size(), 1u);
  File.PutBuffer(held);
}

TEST_F(BufferedFileTest, HitsMissesAndTheChainOrder) {
  MakeFile(6);
  Open(false, 64);
  for (int32_t n : {1, 2, 3, 1}) File.PutBuffer(Get(n));
  EXPECT_EQ(File.CacheMisses(), 3);
  EXPECT_EQ(File.CacheHits(), 1);
  EXPECT_EQ(File.Reads(), 3);
  EXPECT_EQ(File.TotalReads(), 3 * kBlockSize);
  ASSERT_NE(File.FirstBuffer(), nullptr);
  EXPECT_EQ(File.FirstBuffer()->Number(), 1);
  EXPECT_EQ(File.FirstBuffer()->NextBuffer()->Number(), 3);
  EXPECT_EQ(File.LastBuffer()->Number(), 2);

  Change(2, 'w');
  File.FlushBuffers();
  File.InitializeBuffers();
  EXPECT_EQ(File.CacheHits(), 0);
  EXPECT_EQ(File.CacheMisses(), 0);
  EXPECT_EQ(File.Reads(), 0);
  EXPECT_EQ(File.Writes(), 0);
  EXPECT_EQ(File.TotalReads(), 3 * kBlockSize);
}

TEST_F(BufferedFileTest, ChangeFoundOnAMissGivesNoBuffer) {
  MakeFile(4);
  Open(false, 64);
  File.PutBuffer(Get(1));
  Cursor.ChangeFound = true;
  TBuffer* buffer = nullptr;
  EXPECT_FALSE(File.GetBuffer(&Cursor, 0, 2, false, 0, buffer));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(File.BufferCount(), 0);
  EXPECT_EQ(File.SystemReads.size(), 1u);

  // With strict change detection the caller's operation holds the read lock already.
  Table.IsStrict = true;
  Table.IsReadLocked = true;
  const int32_t locks = Cursor.ReadLocks;
  EXPECT_TRUE(File.GetBuffer(&Cursor, 0, 2, false, 0, buffer));
  EXPECT_EQ(Cursor.ReadLocks, locks);
  EXPECT_EQ(Cursor.ReadUnlocks, 0);
  File.PutBuffer(buffer);

  // A strict read outside any operation's lock takes the lock for that read alone, and gives
  // it back whether it found a change or read the block.
  Table.IsReadLocked = false;
  EXPECT_FALSE(File.GetBuffer(&Cursor, 0, 3, false, 0, buffer));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(Cursor.ReadLocks, locks + 1);
  EXPECT_EQ(Cursor.ReadUnlocks, 1);
  Cursor.ChangeFound = false;
  EXPECT_TRUE(File.GetBuffer(&Cursor, 0, 3, false, 0, buffer));
  EXPECT_EQ(Cursor.ReadLocks, locks + 2);
  EXPECT_EQ(Cursor.ReadUnlocks, 2);
  File.PutBuffer(buffer);
}

TEST_F(BufferedFileTest, BufferDroppedWhileHeldIsNeverWrittenOrHandedOutAgain) {
  MakeFile(4);
  Open(false, 64);
  TBuffer* stale = Get(2);
  std::memset(stale->Buffer(), 's', kBlockSize);
  stale->SetIsDirty(true);
  File.FreeBuffers();
  EXPECT_TRUE(stale->Dropped());
  EXPECT_EQ(File.BufferCount(), 0);

  TBuffer* fresh = Get(2);
  EXPECT_NE(fresh, stale);
  EXPECT_TRUE(Holds(fresh, 2));
  File.PutBuffer(fresh);
  File.PutBuffer(stale);  // only freed
  EXPECT_EQ(File.WriteBufferCount(), 0);
  EXPECT_FALSE(File.FlushBuffers());
  EXPECT_EQ(BlockOnDisk(2), std::string(kBlockSize, char(2)));
}

TEST_F(BufferedFileTest, CloseDiscardsChangedBuffersUnwritten) {
  MakeFile(3);
  Open(false, 64);
  Change(1, 'z');
  Change(3, 'z');
  File.CloseFile();
  EXPECT_FALSE(File.IsOpen());
  EXPECT_EQ(File.BufferCount(), 0);
  EXPECT_TRUE(File.SystemWrites.empty());
  EXPECT_EQ(BlockOnDisk(1), std::string(kBlockSize, char(1)));
}

TEST_F(BufferedFileTest, EncipheredBlocksRoundTripWithAPlainTail) {
  MakeFile(3);
  Table.UseCipher("secret");
  Open(false, 64);
  Change(2, 'p');
  File.FlushBuffers();
  std::string onDisk = BlockOnDisk(2);
  EXPECT_NE(onDisk.substr(0, 8), std::string(8, 'p'));
  EXPECT_EQ(onDisk.substr(8), std::string(kBlockSize - 8, 'p'));
  // Deciphering the read and enciphering the write each cover exactly one block image.
  EXPECT_EQ(Table.CipheredSizes, std::vector<int32_t>(2, kBlockSize));

  File.CloseFile();
  Open(false, 64);
  TBuffer* buffer = Get(2);
  EXPECT_TRUE(Holds(buffer, 'p'));
  File.PutBuffer(buffer);
}

TEST_F(BufferedFileTest, ClearHeaderCutsTheFileBackToItsHeader) {
  MakeFile(3);
  Open(true, 64);
  File.ClearHeader();
  EXPECT_EQ(test::ReadFileContents(Path()), std::string(kHeaderSize, 'H'));
  EXPECT_TRUE(Table.IsWrittenTo);
}

// The cached buffers by number against a plain ordered map under a long random mix of
// additions, renumberings and removals: lookups, the questions of block order and refusals must
// agree throughout, whatever runs the removals leave in the table's probe chains.
TEST_F(BufferedFileTest, CachedBlocksAgreeWithAnOrderedMap) {
  TCachedBlocks blocks;
  std::map<int32_t, TBuffer*> model;
  std::mt19937 random(11);
  auto pick = [&] { return int32_t(random() % 3000) + 1; };
  auto held = [&]() -> TBuffer* {
    if (model.empty()) return nullptr;
    auto it = model.lower_bound(pick());
    return it == model.end() ? model.begin()->second : it->second;
  };
  for (int step = 0; step < 40000; ++step) {
    const int32_t number = pick();
    switch (random() % 4) {
      case 0:
      case 1: {
        auto buffer = std::make_unique<TBuffer>(&File);
        buffer->SetNumber(number);
        TBuffer* raw = buffer.get();
        const bool added = blocks.Add(std::move(buffer));
        ASSERT_EQ(added, model.count(number) == 0);
        if (added) model[number] = raw;
        break;
      }
      case 2:
        if (TBuffer* buffer = held()) {
          const int32_t old = buffer->Number();
          const bool moved = blocks.Renumber(buffer, number);
          ASSERT_EQ(moved, model.count(number) == 0);
          if (moved) {
            model.erase(old);
            model[number] = buffer;
            ASSERT_EQ(buffer->Number(), number);
          }
        }
        break;
      case 3:
        if (TBuffer* buffer = held()) {
          const int32_t old = buffer->Number();
          ASSERT_EQ(blocks.Remove(buffer).get(), buffer);
          model.erase(old);
        }
        break;
    }
    ASSERT_EQ(blocks.Find(number), model.count(number) ? model[number] : nullptr);
    ASSERT_EQ(blocks.Size(), model.size());
    // The questions of order a read-ahead asks.
    const auto above = model.upper_bound(number);
    const int32_t limit = int32_t(random() % 200) + 1;
    ASSERT_EQ(blocks.NextAbove(number, limit),
              above != model.end() && above->first < number + limit ? above->first : 0);
    ASSERT_EQ(blocks.AnyBelow(number), !model.empty() && model.begin()->first < number);
    ASSERT_EQ(blocks.Highest(), model.empty() ? 0 : model.rbegin()->first);
  }
  for (int32_t number = 0; number <= 3001; ++number) {
    ASSERT_EQ(blocks.Find(number), model.count(number) ? model[number] : nullptr);
  }
  std::vector<int32_t> order, expected;
  for (const TBuffer* buffer : blocks.InOrder()) order.push_back(buffer->Number());
  for (const auto& [number, buffer] : model) expected.push_back(number);
  EXPECT_EQ(order, expected);
  // A buffer held under another number, and a number of 0, are refused.
  auto stranger = std::make_unique<TBuffer>(&File);
  stranger->SetNumber(model.begin()->first);
  EXPECT_EQ(blocks.Remove(stranger.get()), nullptr);
  EXPECT_FALSE(blocks.Renumber(stranger.get(), 5000));
  stranger->SetNumber(0);
  EXPECT_FALSE(blocks.Add(std::move(stranger)));
  EXPECT_EQ(blocks.TakeAll().size(), model.size());
  EXPECT_TRUE(blocks.Empty());
  EXPECT_EQ(blocks.Find(model.begin()->first), nullptr);
}

}  // namespace
}  // namespace zeltim
