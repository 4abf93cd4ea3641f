// Shared set-up of the BLOB value tests: a table of 64-byte BLOB blocks (46 payload bytes)
// with an Integer "Id", a raw memo "Note" and a compressed BLOB "Packed"; a stand-in for the
// cursor that gives the BLOB values what they use of it, over a real open table; and the
// cursor's record writes (append, modify, delete) in the order they call the BLOB values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/blob/blob_block.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_cursor.h"
#include "engine/storage/blob/blob_file.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/handle_objects.h"
#include "tests/engine/storage/tables/table_test_fixture.h"
#include "tests/support/engine_error_code.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {

inline constexpr int32_t BLOB_TEST_BLOCK_SIZE = 64;
inline constexpr int32_t BLOB_TEST_PAYLOAD = BLOB_TEST_BLOCK_SIZE - 18;
inline constexpr uint16_t NOTE_FIELD = 2;
inline constexpr uint16_t PACKED_FIELD = 3;

using TBytes = std::vector<uint8_t>;

// Bytes that compress well (runs of letters) or hardly at all (Noise).
inline TBytes TextOf(size_t Length, uint8_t Seed) {
  TBytes value(Length);
  for (size_t i = 0; i < Length; ++i) value[i] = static_cast<uint8_t>('a' + (Seed + i / 7) % 26);
  return value;
}

inline TBytes NoiseOf(size_t Length, uint32_t Seed) {
  TBytes value(Length);
  for (size_t i = 0; i < Length; ++i) {
    Seed = Seed * 1103515245u + 12345u;
    value[i] = static_cast<uint8_t>(Seed >> 16);
  }
  return value;
}

// What the BLOB values use of a cursor, over an open table: every field visible, no computed
// ones; change detection through the table's read lock, as a cursor with strict change
// detection does it.
class TFakeBlobCursor : public TBlobCursor {
 public:
  explicit TFakeBlobCursor(TDataTable& Table) : FTable(Table) {}

  std::string ProperTableName() const override { return FTable.ProperTableName(); }
  std::string ProperDataDirectoryName() const override { return FTable.ProperDataDirectoryName(); }
  uint16_t FieldCount() const override { return FTable.FieldCount(); }
  uint16_t PhysicalFieldCount() override { return FTable.FieldCount(); }
  TFieldDefinition* GetFieldDefinition(uint16_t FieldNum) override {
    return GetPhysicalFieldDefinition(FieldNum);
  }
  TFieldDefinition* GetPhysicalFieldDefinition(uint16_t FieldNum) override {
    if (FieldNum < 1 || FieldNum > FTable.FieldCount()) return nullptr;
    return FTable.GetFieldDefinitionByNumber(FieldNum);
  }
  bool IsTextIndexField(uint16_t FieldNum) override { return TextFields.contains(FieldNum); }
  void CheckForTableChanges() override {
    ++TableChecks;
    FTable.ReadLockTable();
  }
  void ReadUnlockTable() override {
    ++ReadUnlocks;
    FTable.ReadUnlockTable();
  }
  bool TakeReadLock() override { return FTable.ReadLockTable(); }
  bool OperationHoldsReadLock() const override { return false; }
  int32_t CountReadAheadRecords(int32_t Count, uint8_t) override { return Count; }
  int32_t ClampReadAheadBlocks(int32_t Count) override { return Count; }
  bool FetchRecordBuffer(int32_t RecordNum, bool ReadAhead, uint8_t Direction, bool,
                         TRecord*& Record) override {
    return FTable.GetRecord(this, RecordNum, ReadAhead, Direction, Record);
  }
  void ReleaseRecordBuffer(TRecord* Record) override { FTable.PutRecord(Record); }
  TBlobFile& BlobFile() override { return FTable.BlobFile(); }
  int32_t NextBlobSignature() override { return FTable.GetNextBlobSignature(); }
  THandleObjects& BlobBuffers() override { return FBlobBuffers; }

  std::set<uint16_t> TextFields;
  int32_t TableChecks = 0;
  int32_t ReadUnlocks = 0;

 private:
  TDataTable& FTable;
  THandleObjects FBlobBuffers{MAX_BLOB_BUFFERS, false};
};

class BlobTableTest : public TableTest {
 protected:
  static std::vector<TFieldDefinition> BlobFields() {
    std::vector<TFieldDefinition> fields = {SampleField("Id", dtInteger),
                                            SampleField("Note", dtBlob, stMemo),
                                            SampleField("Packed", dtBlob)};
    fields[2].Compression = 6;
    return LaidOut(std::move(fields));
  }

  // Creates the table (exclusive, open with one use) and a cursor on it.
  TDataTable& CreateBlobTable(bool Encrypted = false, const std::string& Name = SAMPLE_TABLE) {
    TDataTable& table = NewTable(OpenDirectory(NewSession()), Name);
    table.SetExclusive(true);
    TIndexDefinitionSlots indexes{};
    table.CreateTable(0, 1, 0, Encrypted, Encrypted ? "secret" : "", "Blobs", 1024,
                      BLOB_TEST_BLOCK_SIZE, -1, BlobFields(), 0, indexes, false, false);
    return table;
  }

  TFakeBlobCursor& CursorOn(TDataTable& Table) {
    FCursors.push_back(std::make_unique<TFakeBlobCursor>(Table));
    return *FCursors.back();
  }

  void TearDown() override {
    FCursors.clear();
    TableTest::TearDown();
  }

  // A copy of stored record Number, as a cursor reads it into a record buffer.
  static TBytes ReadRecord(TDataTable& Table, int32_t Number) {
    TRecord* record = nullptr;
    EXPECT_TRUE(Table.GetRecord(nullptr, Number, false, READ_AHEAD_NONE, record));
    TBytes buffer(record->Buffer(), record->Buffer() + Table.RecordSize());
    Table.PutRecord(record);
    return buffer;
  }

  static void StoreRecord(TDataTable& Table, int32_t Number, const TBytes& Buffer) {
    TRecord* record = nullptr;
    EXPECT_TRUE(Table.GetRecord(nullptr, Number, false, READ_AHEAD_NONE, record));
    std::memcpy(record->Buffer(), Buffer.data(), Buffer.size());
    record->SetIsDirty(true);
    Table.PutRecord(record);
  }

  // A record buffer for a new record: Id set, BLOB fields blank.
  static TBytes NewRecordBuffer(TDataTable& Table, int32_t Id) {
    TBytes buffer(Table.RecordSize(), 0);
    buffer[ID_OFFSET] = 1;
    PutInt32(buffer.data() + ID_OFFSET + 1, Id);
    return buffer;
  }

  // The cursor's append: the slot is the head of the free-record list or the next record at
  // the end; a reused slot's chains are taken over by the new values that have none.
  // Answers the record's number.
  static int32_t AppendRecord(TFakeBlobCursor& Cursor, TDataTable& Table, const TBytes& Caller) {
    TBlobValues values(Cursor);
    const int32_t slot = Table.GetNextFreeRecordNumber();
    const bool reused = slot <= Table.PhysicalRecordsUsed();
    TBytes stored = reused ? ReadRecord(Table, slot) : TBytes(Table.RecordSize(), 0);
    TBytes written = Caller;
    SetRecordStatus(written.data(), RECORD_IN_USE);
    SetOriginalNumber(written.data(), slot);
    SetRecordID(written.data(), Table.GetNextRecordID());
    values.KeepStoredChains(stored.data(), written.data());
    values.UpdateBlobSignatures(written.data(), true);
    values.WriteDirtyBlobs(written.data(), true);
    values.UpdateBlobBlocks(written.data(), false, true);
    if (reused) Table.SetNextFreeRecordNumber(GetNextFreeNumber(stored.data()));
    StoreRecord(Table, slot, written);
    Table.IncRecordCount();
    Written(Table);
    values.FreeAllBlobs(false);
    return slot;
  }

  // The cursor's modify of the record Caller was read from.
  static void ModifyRecord(TFakeBlobCursor& Cursor, TDataTable& Table, const TBytes& Caller) {
    TBlobValues values(Cursor);
    TBytes written = Caller;
    values.KeepStoredChains(ReadRecord(Table, GetOriginalNumber(written.data())).data(),
                            written.data());
    values.UpdateBlobSignatures(written.data(), true);
    values.WriteDirtyBlobs(written.data(), true);
    values.UpdateBlobBlocks(written.data(), false, true);
    StoreRecord(Table, GetOriginalNumber(written.data()), written);
    Written(Table);
    values.FreeAllBlobs(false);
  }

  // The cursor's delete: the stored record's values emptied (the free record names no chain),
  // then the record freed.
  static void DeleteRecord(TFakeBlobCursor& Cursor, TDataTable& Table, int32_t Number) {
    TBlobValues values(Cursor);
    TBytes stored = ReadRecord(Table, Number);
    values.DeleteAllBlobs(stored.data());
    values.UpdateBlobSignatures(stored.data(), true);
    values.WriteDirtyBlobs(stored.data(), true);
    values.UpdateBlobBlocks(stored.data(), false, true);
    const int32_t head = Table.GetNextFreeRecordNumber();
    MarkRecordFree(stored.data(), head <= Table.PhysicalRecordsUsed() ? head : 0);
    StoreRecord(Table, Number, stored);
    Table.SetNextFreeRecordNumber(Number);
    Table.DecRecordCount();
    Written(Table);
    values.FreeAllBlobs(false);
  }

  // The flush a cursor makes after each change: the chains the change replaced join the free
  // list only now.
  static void Written(TDataTable& Table) { Table.FlushBuffers(false, false, false, false, false); }

  // Opens Field of a copy of stored record Number and reads the whole value.
  static TBytes StoredValue(TFakeBlobCursor& Cursor, TDataTable& Table, int32_t Number,
                            uint16_t Field) {
    TBytes buffer = ReadRecord(Table, Number);
    return ReadValue(Cursor, buffer, Field, BLOB_OPEN_READ);
  }

  // Opens Field of Buffer, reads the whole value and frees it again.
  static TBytes ReadValue(TFakeBlobCursor& Cursor, TBytes& Buffer, uint16_t Field, uint8_t Mode) {
    TBlobValues values(Cursor);
    int32_t size = 0;
    values.OpenBlob(Field, Buffer.data(), Mode, true, false, size);
    TBytes value(static_cast<size_t>(size));
    int32_t actual = 0;
    values.GetBlob(Field, Buffer.data(), 0, value.data(), size, actual, true);
    EXPECT_EQ(actual, size);
    values.FreeBlob(Field, Buffer.data(), true, false);
    return value;
  }

  // Opens Field of Buffer for writing and makes Value its value (left open).
  static void WriteValue(TFakeBlobCursor& Cursor, TBytes& Buffer, uint16_t Field,
                         const TBytes& Value) {
    TBlobValues values(Cursor);
    int32_t size = 0;
    values.OpenBlob(Field, Buffer.data(), BLOB_OPEN_READ_WRITE, true, false, size);
    values.TruncateBlob(Field, Buffer.data(), 0, true);
    values.PutBlob(Field, Buffer.data(), 0, Value.data(), static_cast<int32_t>(Value.size()), true);
  }

  static const TFieldDefinition& FieldOf(TFakeBlobCursor& Cursor, uint16_t Field) {
    return *Cursor.GetPhysicalFieldDefinition(Field);
  }

  // The first-block number and signature a record buffer holds in Field.
  static int32_t ReferenceIn(TFakeBlobCursor& Cursor, const TBytes& Buffer, uint16_t Field) {
    return GetBlobReference(Buffer.data(), FieldOf(Cursor, Field));
  }
  static int32_t SignatureIn(TFakeBlobCursor& Cursor, const TBytes& Buffer, uint16_t Field) {
    return GetBlobFieldSignature(Buffer.data(), FieldOf(Cursor, Field));
  }

  // A block's header as the cache holds it.
  static TBlockHeader BlockHeader(TDataTable& Table, int32_t Number) {
    TBlock* block = nullptr;
    EXPECT_TRUE(Table.GetBlock(nullptr, Number, false, READ_AHEAD_NONE, block));
    const TBlockHeader header = block->Header();
    Table.PutBlock(block);
    return header;
  }

  // The blocks of the chain from First, stopping at the file's block count.
  static std::vector<int32_t> ChainOf(TDataTable& Table, int32_t First) {
    std::vector<int32_t> blocks;
    for (int32_t next = First;
         next != 0 && blocks.size() <= static_cast<size_t>(Table.PhysicalBlocksUsed());
         next = BlockHeader(Table, next).NextNumber) {
      blocks.push_back(next);
    }
    return blocks;
  }

  // The free list from its head, stopping at the file's block count.
  static std::vector<int32_t> FreeBlocks(TDataTable& Table) {
    std::vector<int32_t> blocks;
    for (int32_t next = Table.BlobFile().Header().NextFreeBlock;
         next != 0 && blocks.size() <= static_cast<size_t>(Table.PhysicalBlocksUsed());
         next = BlockHeader(Table, next).NextNumber) {
      blocks.push_back(next);
    }
    return blocks;
  }

  std::vector<std::unique_ptr<TFakeBlobCursor>> FCursors;
};

}  // namespace zeltim::test
