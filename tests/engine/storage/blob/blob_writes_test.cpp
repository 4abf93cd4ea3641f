// Writing changed values back into their chains: a failed write puts back every block, the
// free list and the values as they were; stored block numbers are checked before a write
// follows them; and a record's write takes only the values open on that record, and none
// while another record's changed value is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/engine/storage/blob/blob_test_table.h"

namespace zeltim::test {
namespace {

// Installs a compress hook that always fails, for the life of the guard.
class TFailingCompression {
 public:
  TFailingCompression() {
    GetDataEngine()->SetCompressCallback(
        nullptr, [](void*, const void*, int32_t, uint8_t, void*&, int32_t&) {
          throw std::runtime_error("no room");
        });
  }
  ~TFailingCompression() { GetDataEngine()->SetCompressCallback(nullptr, nullptr); }
};

class BlobWritesTest : public BlobTableTest {
 protected:
  // The header and used payload of every block of the file, as the cache holds them.
  static std::vector<TBytes> BlockImages(TDataTable& Table, int32_t Count) {
    std::vector<TBytes> images;
    for (int32_t number = 1; number <= Count; ++number) {
      TBlock* block = nullptr;
      EXPECT_TRUE(Table.GetBlock(nullptr, number, false, READ_AHEAD_NONE, block));
      TBytes image(BLOCK_HEADER_IMAGE_SIZE);
      EncodeBlockHeader(block->Header(),
                        std::span<uint8_t, BLOCK_HEADER_IMAGE_SIZE>(image.data(), image.size()));
      image.insert(image.end(), block->Buffer(), block->Buffer() + block->Length());
      Table.PutBlock(block);
      images.push_back(image);
    }
    return images;
  }
};

TEST_F(BlobWritesTest, AFailedWriteLeavesTheOldValuesAndTheFileAsTheyWere) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  TBytes caller = NewRecordBuffer(table, 1);
  WriteValue(cursor, caller, NOTE_FIELD, TextOf(40, 1));
  WriteValue(cursor, caller, PACKED_FIELD, TextOf(300, 2));
  const int32_t number = AppendRecord(cursor, table, caller);
  values.FreeAllBlobs(true);
  const int32_t used = table.PhysicalBlocksUsed();
  const std::vector<TBytes> images = BlockImages(table, used);
  const TBytes stored = ReadRecord(table, number);

  // The raw value is written first (grown, into five new blocks), then compressing the second
  // one fails.
  TBytes edited = ReadRecord(table, number);
  WriteValue(cursor, edited, NOTE_FIELD, NoiseOf(200, 3));
  WriteValue(cursor, edited, PACKED_FIELD, NoiseOf(100, 4));
  TBlobBuffer& note = *values.FindBlobBuffer(-ReferenceIn(cursor, edited, NOTE_FIELD));
  const int32_t noteBlock = note.BlockNumber();
  {
    TFailingCompression failing;
    EXPECT_EQ(ErrorCodeOf([&] { ModifyRecord(cursor, table, edited); }), ZELTIM_COMPRESS);
  }
  EXPECT_EQ(BlockImages(table, used), images);
  EXPECT_EQ(ReadRecord(table, number), stored);
  EXPECT_EQ(StoredValue(cursor, table, number, NOTE_FIELD), TextOf(40, 1));
  EXPECT_EQ(StoredValue(cursor, table, number, PACKED_FIELD), TextOf(300, 2));
  // The blocks appended for the failed write hold nothing: they are free.
  const int32_t appended = table.PhysicalBlocksUsed() - used;
  EXPECT_GT(appended, 0);
  EXPECT_EQ(FreeBlocks(table).size(), static_cast<size_t>(appended));
  EXPECT_TRUE(note.IsDirty());
  EXPECT_EQ(note.BlockNumber(), noteBlock);

  // Tried again, the write takes the freed blocks, frees the chains the grown values leave,
  // and the values still open are the ones the user wrote, not their stored forms.
  ModifyRecord(cursor, table, edited);
  const TBytes rewritten = ReadRecord(table, number);
  const std::vector<int32_t> newNote = ChainOf(table, ReferenceIn(cursor, rewritten, NOTE_FIELD));
  std::vector<int32_t> sortedNote = newNote;
  std::sort(sortedNote.begin(), sortedNote.end());
  std::vector<int32_t> appendedBlocks(static_cast<size_t>(appended));
  std::iota(appendedBlocks.begin(), appendedBlocks.end(), used + 1);
  EXPECT_EQ(sortedNote, appendedBlocks);
  // Every block is in one chain or on the free list, once.
  std::vector<int32_t> all = newNote;
  for (const std::vector<int32_t>& more :
       {ChainOf(table, ReferenceIn(cursor, rewritten, PACKED_FIELD)), FreeBlocks(table)}) {
    all.insert(all.end(), more.begin(), more.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int32_t> every(static_cast<size_t>(table.PhysicalBlocksUsed()));
  std::iota(every.begin(), every.end(), 1);
  EXPECT_EQ(all, every);
  EXPECT_EQ(StoredValue(cursor, table, number, NOTE_FIELD), NoiseOf(200, 3));
  EXPECT_EQ(StoredValue(cursor, table, number, PACKED_FIELD), NoiseOf(100, 4));
  EXPECT_EQ(ReadValue(cursor, edited, PACKED_FIELD, BLOB_OPEN_READ), NoiseOf(100, 4));
  // Written once more from the same record buffer, whose signature bytes date from before
  // the first write, the record takes the chains' current signatures from the open values.
  ModifyRecord(cursor, table, edited);
  EXPECT_EQ(StoredValue(cursor, table, number, PACKED_FIELD), NoiseOf(100, 4));
}

TEST_F(BlobWritesTest, StoredBlockNumbersAreCheckedBeforeAWriteFollowsThem) {
  struct TCase {
    const char* Damage;
    // Damages the table whose record 1 holds a three-block note; answers the record buffer
    // whose write must fail.
    std::function<TBytes(TFakeBlobCursor&, TDataTable&)> Prepare;
  };
  const TCase cases[] = {
      {"a deleted record's first block beyond the file",
       [](TFakeBlobCursor& Cursor, TDataTable& Table) {
         DeleteRecord(Cursor, Table, 1);
         TBytes freed = ReadRecord(Table, 1);
         PutBlobReference(freed.data(), FieldOf(Cursor, NOTE_FIELD), 99);
         StoreRecord(Table, 1, freed);
         TBytes caller = NewRecordBuffer(Table, 2);
         WriteValue(Cursor, caller, NOTE_FIELD, TextOf(20, 4));
         return caller;
       }},
      {"an old chain coming back to a block already written",
       [](TFakeBlobCursor&, TDataTable& Table) {
         TBlock* block = nullptr;
         EXPECT_TRUE(Table.GetBlock(nullptr, 3, false, READ_AHEAD_NONE, block));
         block->SetNextNumber(1);
         Table.PutBlock(block);
         return TBytes();
       }},
      {"two values of a deleted record sharing one chain",
       [](TFakeBlobCursor& Cursor, TDataTable& Table) {
         DeleteRecord(Cursor, Table, 1);
         TBytes freed = ReadRecord(Table, 1);
         PutBlobReference(freed.data(), FieldOf(Cursor, NOTE_FIELD), 1);
         PutBlobReference(freed.data(), FieldOf(Cursor, PACKED_FIELD), 1);
         StoreRecord(Table, 1, freed);
         TBytes caller = NewRecordBuffer(Table, 2);
         WriteValue(Cursor, caller, NOTE_FIELD, TextOf(20, 4));
         WriteValue(Cursor, caller, PACKED_FIELD, TextOf(20, 5));
         return caller;
       }},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Damage);
    TDataTable& table = CreateBlobTable(false, "damaged" + std::to_string(++n));
    TFakeBlobCursor& cursor = CursorOn(table);
    TBlobValues values(cursor);
    TBytes first = NewRecordBuffer(table, 1);
    WriteValue(cursor, first, NOTE_FIELD, TextOf(120, 1));
    ASSERT_EQ(AppendRecord(cursor, table, first), 1);
    values.FreeAllBlobs(true);

    TBytes caller = c.Prepare(cursor, table);
    const bool append = !caller.empty();
    if (!append) {
      caller = ReadRecord(table, 1);
      WriteValue(cursor, caller, NOTE_FIELD, TextOf(200, 2));
    }
    const int32_t used = table.PhysicalBlocksUsed();
    const size_t free = FreeBlocks(table).size();
    const std::vector<TBytes> images = BlockImages(table, used);
    const TBytes stored = ReadRecord(table, 1);
    EXPECT_EQ(ErrorCodeOf([&] {
                if (append) {
                  AppendRecord(cursor, table, caller);
                } else {
                  ModifyRecord(cursor, table, caller);
                }
              }),
              ZELTIM_MEMOCORRUPT);
    EXPECT_EQ(BlockImages(table, used), images);
    EXPECT_EQ(ReadRecord(table, 1), stored);
    EXPECT_EQ(FreeBlocks(table).size(),
              free + static_cast<size_t>(table.PhysicalBlocksUsed() - used));
  }
}

TEST_F(BlobWritesTest, ARecordsWriteWaitsForAnotherRecordsChangedValue) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  for (int32_t id : {1, 2}) {
    TBytes caller = NewRecordBuffer(table, id);
    WriteValue(cursor, caller, NOTE_FIELD, TextOf(50, static_cast<uint8_t>(id)));
    AppendRecord(cursor, table, caller);
  }
  values.FreeAllBlobs(true);
  const int32_t used = table.PhysicalBlocksUsed();

  // A user's changed value of record 1 is open while record 2 is written: the write is
  // refused before it changes anything, and the value stays as the user left it. A value
  // open on record 2 as it was before its change (as a trigger holds it) is no obstacle.
  TBytes edited1 = ReadRecord(table, 1);
  WriteValue(cursor, edited1, NOTE_FIELD, TextOf(70, 7));
  TBlobBuffer& open1 = *values.FindBlobBuffer(-ReferenceIn(cursor, edited1, NOTE_FIELD));
  TBytes before2 = ReadRecord(table, 2);
  int32_t size = 0;
  values.OpenBlob(NOTE_FIELD, before2.data(), BLOB_OPEN_READ, true, false, size);
  TBytes edited2 = ReadRecord(table, 2);
  WriteValue(cursor, edited2, NOTE_FIELD, TextOf(150, 8));
  // Nor is a changed value of an append not posted yet, which belongs to no record.
  TBytes unposted = NewRecordBuffer(table, 3);
  WriteValue(cursor, unposted, NOTE_FIELD, TextOf(30, 9));
  const std::vector<TBytes> images = BlockImages(table, used);

  EXPECT_EQ(ErrorCodeOf([&] { ModifyRecord(cursor, table, edited2); }), ZELTIM_MEMOCORRUPT);
  EXPECT_EQ(BlockImages(table, used), images);
  EXPECT_EQ(table.PhysicalBlocksUsed(), used);
  EXPECT_TRUE(open1.IsDirty());
  EXPECT_EQ(StoredValue(cursor, table, 1, NOTE_FIELD), TextOf(50, 1));
  EXPECT_EQ(StoredValue(cursor, table, 2, NOTE_FIELD), TextOf(50, 2));

  // Record 1 posted first (record 2's edit given up meanwhile), record 2 goes through after.
  values.FreeBlob(NOTE_FIELD, edited2.data(), true, false);
  ModifyRecord(cursor, table, edited1);
  EXPECT_EQ(StoredValue(cursor, table, 1, NOTE_FIELD), TextOf(70, 7));
  EXPECT_EQ(ReadValue(cursor, unposted, NOTE_FIELD, BLOB_OPEN_READ), TextOf(30, 9));
  const TBytes stored1 = ReadRecord(table, 1);
  edited2 = ReadRecord(table, 2);
  const int32_t chain2 = ReferenceIn(cursor, edited2, NOTE_FIELD);
  const std::vector<int32_t> oldChain2 = ChainOf(table, chain2);
  WriteValue(cursor, edited2, NOTE_FIELD, TextOf(150, 8));
  ModifyRecord(cursor, table, edited2);
  EXPECT_EQ(StoredValue(cursor, table, 2, NOTE_FIELD), TextOf(150, 8));
  // Grown, the value went to a new chain, and the old one joined the head of the free list.
  EXPECT_NE(ReferenceIn(cursor, ReadRecord(table, 2), NOTE_FIELD), chain2);
  const std::vector<int32_t> free = FreeBlocks(table);
  ASSERT_GE(free.size(), oldChain2.size());
  EXPECT_TRUE(std::equal(oldChain2.begin(), oldChain2.end(), free.begin()));
  EXPECT_EQ(ReadRecord(table, 1), stored1);
  EXPECT_EQ(ReadValue(cursor, before2, NOTE_FIELD, BLOB_OPEN_READ), TextOf(50, 2));
}

TEST_F(BlobWritesTest, ADeleteFreesItsChainsAndAnAppendIntoItsPlaceTakesNewBlocks) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  TBytes caller = NewRecordBuffer(table, 1);
  WriteValue(cursor, caller, NOTE_FIELD, TextOf(120, 1));
  WriteValue(cursor, caller, PACKED_FIELD, NoiseOf(90, 1));
  AppendRecord(cursor, table, caller);
  values.FreeAllBlobs(true);
  const int32_t used = table.PhysicalBlocksUsed();
  const TBytes stored = ReadRecord(table, 1);
  std::vector<int32_t> chains = ChainOf(table, ReferenceIn(cursor, stored, NOTE_FIELD));
  for (int32_t block : ChainOf(table, ReferenceIn(cursor, stored, PACKED_FIELD))) {
    chains.push_back(block);
  }

  // The free record names no chain; its chains are on the free list, whole.
  DeleteRecord(cursor, table, 1);
  const TBytes freed = ReadRecord(table, 1);
  EXPECT_EQ(ReferenceIn(cursor, freed, NOTE_FIELD), 0);
  EXPECT_EQ(ReferenceIn(cursor, freed, PACKED_FIELD), 0);
  std::vector<int32_t> free = FreeBlocks(table);
  std::sort(free.begin(), free.end());
  std::sort(chains.begin(), chains.end());
  EXPECT_EQ(free, chains);

  TBytes next = NewRecordBuffer(table, 2);
  WriteValue(cursor, next, NOTE_FIELD, TextOf(100, 2));
  WriteValue(cursor, next, PACKED_FIELD, NoiseOf(80, 2));
  EXPECT_EQ(AppendRecord(cursor, table, next), 1);
  EXPECT_EQ(table.PhysicalBlocksUsed(), used);
  EXPECT_EQ(StoredValue(cursor, table, 1, NOTE_FIELD), TextOf(100, 2));
  EXPECT_EQ(StoredValue(cursor, table, 1, PACKED_FIELD), NoiseOf(80, 2));
}

// Inside a transaction nothing is written before the commit: the chains its changes replace
// are still the stored records' and no later change of the transaction may take them.
TEST_F(BlobWritesTest, ATransactionsReplacedChainsStayTakenUntilItCommits) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  TBytes caller = NewRecordBuffer(table, 1);
  WriteValue(cursor, caller, NOTE_FIELD, TextOf(120, 1));  // blocks 1 to 3
  AppendRecord(cursor, table, caller);
  values.FreeAllBlobs(true);
  const auto rewrite = [&](size_t Length, uint8_t Seed) {
    TBytes buffer = ReadRecord(table, 1);
    WriteValue(cursor, buffer, NOTE_FIELD, TextOf(Length, Seed));
    ModifyRecord(cursor, table, buffer);
    values.FreeAllBlobs(true);
  };

  table.StartTransaction();
  rewrite(30, 2);
  rewrite(60, 3);
  EXPECT_EQ(ChainOf(table, ReferenceIn(cursor, ReadRecord(table, 1), NOTE_FIELD)),
            (std::vector<int32_t>{5, 6}));
  EXPECT_TRUE(FreeBlocks(table).empty());
  table.CommitTransaction(false, true);
  std::vector<int32_t> free = FreeBlocks(table);
  std::sort(free.begin(), free.end());
  EXPECT_EQ(free, (std::vector<int32_t>{1, 2, 3, 4}));

  // A rollback forgets the chains its changes retired with the changes.
  table.StartTransaction();
  rewrite(200, 4);
  table.RollbackTransaction();
  EXPECT_FALSE(table.BlobFile().HasRetiredChains());
  EXPECT_EQ(FreeBlocks(table).size(), 4U);
  EXPECT_EQ(StoredValue(cursor, table, 1, NOTE_FIELD), TextOf(60, 3));
}

}  // namespace
}  // namespace zeltim::test
