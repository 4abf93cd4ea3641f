// BLOB values on a real table of 64-byte blocks: opening and freeing through handles, reads
// and writes at the edges, open modes, the record-wide frees, chains that shrink, grow and
// empty, compressed values checked against Python's zlib, a value rewritten by another
// cursor, and an encrypted table's BLOB file.
#include "engine/storage/blob/blob_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_chain.h"
#include "engine/storage/errors/error_codes.h"
#include "platform/rtl/exceptions.h"
#include "tests/engine/storage/blob/blob_test_table.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

// Writes the high four bits first and two digits for each byte, so 0x0A becomes "0a" and the text
// can go straight to Python's bytes.fromhex.
std::string HexOf(const TBytes& Bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : Bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Takes the digits in pairs. The bound i + 1 < size leaves out a lone last character, such as the
// newline Python's print adds: "0aff\n" has five characters, so pairs are read at 0 and 2 and the
// newline at 4 is skipped.
TBytes BytesOfHex(const std::string& Text) {
  TBytes bytes;
  for (size_t i = 0; i + 1 < Text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(Text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

using BlobValuesTest = BlobTableTest;

// Follows one handle from its first open to its last free. The field holds -1 for handle 1 while
// the value is open and goes back to 0 only when as many frees as opens have been made.
TEST_F(BlobValuesTest, EmptyFieldOpensWithoutBlockReadsAndTwoOpensShareOneHandle) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  TBytes record = NewRecordBuffer(table, 1);
  const TFieldDefinition& note = FieldOf(cursor, NOTE_FIELD);
  // The flag is set by hand with no value behind it, so finding it false after the open shows that
  // the open itself cleared it.
  SetFieldHasValue(record.data(), note, true);
  // Hits and misses are added up because a block served from the cache counts as a request too. An
  // unchanged sum means the open asked for no block at all.
  const int32_t requests = table.BlobCacheHits() + table.BlobCacheMisses();

  int32_t size = -1;
  values.OpenBlob(NOTE_FIELD, record.data(), BLOB_OPEN_READ, true, false, size);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(table.BlobCacheHits() + table.BlobCacheMisses(), requests);
  EXPECT_EQ(ReferenceIn(cursor, record, NOTE_FIELD), -1);
  EXPECT_FALSE(FieldHasValue(record.data(), note));
  EXPECT_TRUE(values.ValidBlobHandle(NOTE_FIELD, record.data(), true));

  values.OpenBlob(NOTE_FIELD, record.data(), BLOB_OPEN_READ, true, false, size);
  EXPECT_EQ(ReferenceIn(cursor, record, NOTE_FIELD), -1);
  // The first of two frees only takes back one open, so the field keeps -1. The second one removes
  // the buffer from the cursor's list and puts 0 back in the field.
  values.FreeBlob(NOTE_FIELD, record.data(), true, false);
  EXPECT_EQ(ReferenceIn(cursor, record, NOTE_FIELD), -1);
  values.FreeBlob(NOTE_FIELD, record.data(), true, false);
  EXPECT_EQ(ReferenceIn(cursor, record, NOTE_FIELD), 0);
  EXPECT_EQ(cursor.BlobBuffers().FindObject(1), nullptr);
  // Every open gave back the read lock its change detection took.
  EXPECT_EQ(cursor.ReadUnlocks, cursor.TableChecks);
  // Only the two opens checked the table for changes; the two frees and the handle check added
  // nothing to the count.
  EXPECT_EQ(cursor.ReadUnlocks, 2);
}

TEST_F(BlobValuesTest, ReadsAndWritesAtTheEdges) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  const TBytes ten = TextOf(10, 0);

  struct TRead {
    int32_t Offset, Count, Actual;
    uint16_t Code;
  };
  // A read past the end is no error but is cut to what is there: offset 7 in ten bytes leaves 3 of
  // the 5 asked for. With offset 5 and count INT32_MAX the sum of the two does not fit 32 bits,
  // yet the answer must still be 5. Only negative arguments are refused.
  const TRead reads[] = {
      {0, 10, 10, 0},
      {10, 5, 0, 0},
      {7, 5, 3, 0},
      {12, 1, 0, 0},
      {5, INT32_MAX, 5, 0},
      {INT32_MAX, INT32_MAX, 0, 0},
      {-1, 1, 0, ZELTIM_INVALIDBLOBOFFSET},
      {0, -1, 0, ZELTIM_INVALIDBLOBLEN},
  };
  TBytes record = NewRecordBuffer(table, 1);
  WriteValue(cursor, record, NOTE_FIELD, ten);
  for (const TRead& r : reads) {
    SCOPED_TRACE(std::to_string(r.Offset) + " " + std::to_string(r.Count));
    // Sixteen bytes are enough even when INT32_MAX are asked for, because the read is cut to the
    // ten-byte value before anything is copied.
    TBytes out(16, 0xEE);
    // Starting at -1 shows that the call sets the count itself, also when it throws: the two
    // refused reads must still answer 0.
    int32_t actual = -1;
    EXPECT_EQ(ErrorCodeOf([&] {
                values.GetBlob(NOTE_FIELD, record.data(), r.Offset, out.data(), r.Count, actual,
                               true);
              }),
              r.Code);
    EXPECT_EQ(actual, r.Actual);
    if (r.Actual > 0) {
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + r.Actual, ten.begin() + r.Offset));
    }
  }

  struct TWrite {
    const char* Case;
    int32_t Offset, Count;
    uint16_t Code;
    TBytes Expected;
  };
  TBytes grown = ten;
  // Writing two bytes at offset 13 of a ten-byte value fills the gap at 10 to 12 with zeros and
  // puts 'x' and 'y' at 13 and 14, which makes 15 bytes.
  grown.insert(grown.end(), {0, 0, 0, 'x', 'y'});
  // The last two cases both end at 2147483648, one more than an int32_t holds. The end must
  // therefore be checked without wrapping to a negative number, and the error names the offset,
  // not the length.
  const TWrite writes[] = {
      {"beyond the end", 13, 2, 0, grown},
      {"negative offset", -1, 2, ZELTIM_INVALIDBLOBOFFSET, ten},
      {"negative count", 0, -1, ZELTIM_INVALIDBLOBLEN, ten},
      {"end past the largest size", INT32_MAX, 1, ZELTIM_INVALIDBLOBOFFSET, ten},
      {"end past the largest size by one", INT32_MAX - 1, 2, ZELTIM_INVALIDBLOBOFFSET, ten},
  };
  for (const TWrite& w : writes) {
    SCOPED_TRACE(w.Case);
    // A new buffer for each case keeps the writes apart, so a refused one can be compared with the
    // untouched ten bytes.
    TBytes buffer = NewRecordBuffer(table, 2);
    WriteValue(cursor, buffer, NOTE_FIELD, ten);
    const char* bytes = "xy";
    EXPECT_EQ(ErrorCodeOf([&] {
                values.PutBlob(NOTE_FIELD, buffer.data(), w.Offset, bytes, w.Count, true);
              }),
              w.Code);
    EXPECT_EQ(ReadValue(cursor, buffer, NOTE_FIELD, BLOB_OPEN_READ), w.Expected);
    values.FreeBlob(NOTE_FIELD, buffer.data(), true, false);
  }

  // Truncation: below 0 refused, growth zero-filled, 0 makes the field blank.
  EXPECT_EQ(ErrorCodeOf([&] { values.TruncateBlob(NOTE_FIELD, record.data(), -1, true); }),
            ZELTIM_INVALIDBLOBLEN);
  values.TruncateBlob(NOTE_FIELD, record.data(), 12, true);
  TBytes padded = ten;
  padded.insert(padded.end(), {0, 0});
  EXPECT_EQ(ReadValue(cursor, record, NOTE_FIELD, BLOB_OPEN_READ), padded);
  values.TruncateBlob(NOTE_FIELD, record.data(), 0, true);
  EXPECT_FALSE(FieldHasValue(record.data(), FieldOf(cursor, NOTE_FIELD)));

  // Opened for reading only, writes and truncations change nothing.
  TBytes reader = NewRecordBuffer(table, 3);
  int32_t size = 0;
  values.OpenBlob(NOTE_FIELD, reader.data(), BLOB_OPEN_READ, true, false, size);
  // Neither this call nor the truncation may throw, as nothing here catches an error: a change
  // through a read-only open is dropped without a word to the caller.
  values.PutBlob(NOTE_FIELD, reader.data(), 0, ten.data(), 10, true);
  values.TruncateBlob(NOTE_FIELD, reader.data(), 5, true);
  values.GetBlobSize(NOTE_FIELD, reader.data(), size, true);
  EXPECT_EQ(size, 0);
}

// The reference field has two uses. A positive number is the first block of a stored chain, a
// negative one is an open handle with its sign turned, and 0 is neither.
TEST_F(BlobValuesTest, OnlyValuesFromMinus1ToMinus256AreHandles) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);

  struct TCase {
    int32_t FieldValue;
    uint16_t Code;
  };
  // CheckBlobHandle looks at the range alone: -1 and -256 pass although nothing is open on this
  // cursor. INT32_MIN has no positive counterpart in 32 bits, so it has to be refused before any
  // sign change.
  const TCase cases[] = {{0, ZELTIM_INVALIDBLOBHANDLE},
                         {5, ZELTIM_INVALIDBLOBHANDLE},
                         {-257, ZELTIM_INVALIDBLOBHANDLE},
                         {INT32_MIN, ZELTIM_INVALIDBLOBHANDLE},
                         {-1, 0},
                         {-256, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FieldValue);
    EXPECT_EQ(ErrorCodeOf([&] { values.CheckBlobHandle(c.FieldValue); }), c.Code);
  }
  // This method takes the positive handle number, which is why callers pass the negated reference.
  // Handle 7 lies within the range but is not open, and that is an error, not a null result.
  EXPECT_EQ(ErrorCodeOf([&] { values.FindBlobBuffer(7); }), ZELTIM_INVALIDBLOBHANDLE);

  // A field naming a handle that is not open: the open refuses it, the others find none.
  for (int32_t reference : {-7, -257, INT32_MIN}) {
    SCOPED_TRACE(reference);
    TBytes record = NewRecordBuffer(table, 1);
    PutBlobReference(record.data(), FieldOf(cursor, NOTE_FIELD), reference);
    int32_t size = 0;
    EXPECT_EQ(ErrorCodeOf([&] {
                values.OpenBlob(NOTE_FIELD, record.data(), BLOB_OPEN_READ, true, false, size);
              }),
              ZELTIM_INVALIDBLOBOFFSET);
    // ValidBlobHandle answers false where GetBlobSize throws, so it can be used to ask about a
    // field whose state is unknown.
    EXPECT_FALSE(values.ValidBlobHandle(NOTE_FIELD, record.data(), true));
    EXPECT_EQ(ErrorCodeOf([&] { values.GetBlobSize(NOTE_FIELD, record.data(), size, true); }),
              ZELTIM_INVALIDBLOBHANDLE);
  }
  // The opens that failed are counted here as well. An error path that kept the lock of its change
  // check would leave the two numbers unequal.
  EXPECT_EQ(cursor.ReadUnlocks, cursor.TableChecks);

  // Fields that are no BLOB fields.
  TBytes record = NewRecordBuffer(table, 1);
  for (uint16_t field : {uint16_t{1}, uint16_t{4}, uint16_t{0}}) {
    int32_t size = 0;
    EXPECT_EQ(ErrorCodeOf([&] {
                values.OpenBlob(field, record.data(), BLOB_OPEN_READ, true, false, size);
              }),
              ZELTIM_NOTABLOB);
  }
}

// Each part reads the stored record into a new buffer, so its value starts out unopened and no
// mode or owner carries over from the part before.
TEST_F(BlobValuesTest, OpenModesAndWhoOpenedAValue) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  TBytes caller = NewRecordBuffer(table, 1);
  WriteValue(cursor, caller, NOTE_FIELD, TextOf(30, 1));
  const int32_t number = AppendRecord(cursor, table, caller);
  // Closing the value used for the append makes the parts below open it from its chain on file.
  values.FreeAllBlobs(true);
  int32_t size = 0;

  // A value open for reading is raised by an open for writing, which then writes.
  TBytes reader = ReadRecord(table, number);
  values.OpenBlob(NOTE_FIELD, reader.data(), BLOB_OPEN_READ, true, false, size);
  // The second open keeps the handle and only raises its mode. The write at offset 30 then adds
  // one byte to the 30, and the size of 31 proves it was not dropped.
  values.OpenBlob(NOTE_FIELD, reader.data(), BLOB_OPEN_READ_WRITE, true, false, size);
  values.PutBlob(NOTE_FIELD, reader.data(), 30, "!", 1, true);
  values.GetBlobSize(NOTE_FIELD, reader.data(), size, true);
  EXPECT_EQ(size, 31);

  // A private copy stays one.
  TBytes copy = ReadRecord(table, number);
  values.CreateBlobCopies(copy.data(), true);
  // Unlike the value above, a copy is not raised by an open for writing: the one-byte write is
  // ignored and the size stays 30.
  values.OpenBlob(NOTE_FIELD, copy.data(), BLOB_OPEN_READ_WRITE, true, false, size);
  values.PutBlob(NOTE_FIELD, copy.data(), 30, "!", 1, true);
  values.GetBlobSize(NOTE_FIELD, copy.data(), size, true);
  EXPECT_EQ(size, 30);

  // Deleting the values of a record buffer whose value is open for reading empties it.
  TBytes doomed = ReadRecord(table, number);
  values.OpenBlob(NOTE_FIELD, doomed.data(), BLOB_OPEN_READ, true, false, size);
  // The read-only mode does not stop this call. The buffer stays open under its handle, but empty
  // and marked as changed.
  values.DeleteAllBlobs(doomed.data());
  TBlobBuffer* emptied = values.FindBlobBuffer(-ReferenceIn(cursor, doomed, NOTE_FIELD));
  EXPECT_EQ(emptied->Size(), 0);
  EXPECT_TRUE(emptied->IsDirty());

  // A user's open for writing takes over a value the engine opened, without counting twice.
  TBytes engine = ReadRecord(table, number);
  // The last flag says who opens: true for the engine, false for a user.
  values.OpenBlob(NOTE_FIELD, engine.data(), BLOB_OPEN_READ_WRITE, true, true, size);
  values.OpenBlob(NOTE_FIELD, engine.data(), BLOB_OPEN_READ_WRITE, true, false, size);
  TBlobBuffer* taken = values.FindBlobBuffer(-ReferenceIn(cursor, engine, NOTE_FIELD));
  EXPECT_FALSE(taken->EngineAllocated());
  EXPECT_EQ(taken->UseCount(), 1);
  // With false only the engine's values are freed. That this one is still open afterwards confirms
  // that it now belongs to the user.
  values.FreeAllBlobs(false);
  EXPECT_TRUE(values.ValidBlobHandle(NOTE_FIELD, engine.data(), true));
}

TEST_F(BlobValuesTest, TheOpenValuesOfACursorAreCapped) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  // One buffer more than the cap, each with a field of its own that still holds 0, so each open
  // asks for a new handle instead of sharing one.
  std::vector<TBytes> records(MAX_BLOB_BUFFERS + 1, NewRecordBuffer(table, 1));
  int32_t size = 0;
  for (int32_t i = 0; i < MAX_BLOB_BUFFERS; ++i) {
    values.OpenBlob(NOTE_FIELD, records[i].data(), BLOB_OPEN_READ, true, false, size);
  }
  TBytes& last = records.back();
  EXPECT_THROW(values.OpenBlob(NOTE_FIELD, last.data(), BLOB_OPEN_READ, true, false, size),
               zplat::Exception);
  // The refused open must leave the field at 0. A handle number written before the failure would
  // name a buffer that does not exist.
  EXPECT_EQ(ReferenceIn(cursor, last, NOTE_FIELD), 0);
  EXPECT_EQ(cursor.ReadUnlocks, cursor.TableChecks);
  values.FreeBlob(NOTE_FIELD, records[0].data(), true, false);
  // The free above made room for one value, and its number is handed out again: the last record
  // now gets handle 1.
  values.OpenBlob(NOTE_FIELD, last.data(), BLOB_OPEN_READ, true, false, size);
  EXPECT_EQ(ReferenceIn(cursor, last, NOTE_FIELD), -1);
}

TEST_F(BlobValuesTest, CancelFreeAndReleaseTakeTheValuesTheyShould) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  int32_t size = 0;

  // Cancel: a user's changed value stays; an unchanged empty one (flag byte 0, like a blank
  // field) and an engine's changed one go.
  TBytes record = NewRecordBuffer(table, 1);
  WriteValue(cursor, record, NOTE_FIELD, TextOf(5, 0));
  values.OpenBlob(PACKED_FIELD, record.data(), BLOB_OPEN_READ, true, false, size);
  // One call settles both fields of the record, each by its own state: the changed note keeps its
  // handle while the unchanged packed value loses it.
  values.CancelAllBlobs(record.data());
  EXPECT_TRUE(values.ValidBlobHandle(NOTE_FIELD, record.data(), true));
  EXPECT_FALSE(values.ValidBlobHandle(PACKED_FIELD, record.data(), true));
  EXPECT_EQ(ReferenceIn(cursor, record, PACKED_FIELD), 0);

  TBytes engine = NewRecordBuffer(table, 2);
  values.OpenBlob(NOTE_FIELD, engine.data(), BLOB_OPEN_READ_WRITE, true, true, size);
  values.PutBlob(NOTE_FIELD, engine.data(), 0, "abc", 3, true);
  values.CancelAllBlobs(engine.data());
  EXPECT_FALSE(values.ValidBlobHandle(NOTE_FIELD, engine.data(), true));

  // Release: one open less each time; a value still open keeps its handle, flag byte 1.
  TBytes twice = NewRecordBuffer(table, 3);
  values.OpenBlob(PACKED_FIELD, twice.data(), BLOB_OPEN_READ, true, false, size);
  values.OpenBlob(PACKED_FIELD, twice.data(), BLOB_OPEN_READ, true, false, size);
  // Two opens share the handle, so the first release only lowers the count. The flag byte is set
  // although the value is empty, because the field still carries a handle.
  values.ReleaseBlobHandles(twice.data(), true);
  EXPECT_TRUE(values.ValidBlobHandle(PACKED_FIELD, twice.data(), true));
  EXPECT_TRUE(FieldHasValue(twice.data(), FieldOf(cursor, PACKED_FIELD)));
  values.ReleaseBlobHandles(twice.data(), true);
  EXPECT_EQ(ReferenceIn(cursor, twice, PACKED_FIELD), 0);

  // FreeAllBlobs: the engine's values only, or all.
  values.OpenBlob(PACKED_FIELD, engine.data(), BLOB_OPEN_READ, true, true, size);
  // The changed note of the first record has been open since the cancel above. This call spares it
  // because a user opened it, and the call with true then takes it.
  values.FreeAllBlobs(false);
  EXPECT_FALSE(values.ValidBlobHandle(PACKED_FIELD, engine.data(), true));
  EXPECT_TRUE(values.ValidBlobHandle(NOTE_FIELD, record.data(), true));
  values.FreeAllBlobs(true);
  EXPECT_FALSE(values.ValidBlobHandle(NOTE_FIELD, record.data(), true));
}

TEST_F(BlobValuesTest, EveryWriteTakesNewBlocksAndTheOldChainIsFreedAfterTheRecord) {
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);
  cursor.TextFields = {NOTE_FIELD};

  TBytes caller = NewRecordBuffer(table, 1);
  WriteValue(cursor, caller, NOTE_FIELD, TextOf(120, 0));  // three blocks: 46 + 46 + 28
  const int32_t number = AppendRecord(cursor, table, caller);
  values.FreeAllBlobs(true);
  EXPECT_EQ(table.PhysicalBlocksUsed(), 3);
  TBytes record = ReadRecord(table, number);
  EXPECT_EQ(ReferenceIn(cursor, record, NOTE_FIELD), 1);

  struct TStep {
    size_t Length;
    int32_t BlocksUsed;
    // Block numbers in the order the links give them, starting with the block the record names.
    std::vector<int32_t> Chain;
    // Block numbers from the head of the free list on, where a freed chain goes in front of the
    // blocks already there.
    std::vector<int32_t> Free;
  };
  // Shrinking, growing and emptying alike write no block of the chain the record names: the
  // value takes blocks from the free list or the end of the file, and the old chain joins the
  // free list whole once the record is written. An empty value has no chain.
  const TStep steps[] = {{30, 4, {4}, {1, 2, 3}},
                         {130, 4, {1, 2, 3}, {4}},
                         {0, 4, {}, {1, 2, 3, 4}},
                         {200, 5, {1, 2, 3, 4, 5}, {}}};
  // Each stored rewrite must carry a new signature, since that is how a reader with an older
  // record notices that its chain is gone. Emptying leaves no header to look at, so the last step
  // is compared with the 130-byte one.
  int32_t lastSignature = SignatureIn(cursor, record, NOTE_FIELD);
  // The steps build on each other. 30 bytes need one block and nothing is free, so block 4 is
  // appended. 130 bytes (46 + 46 + 38) take the freed 1 to 3. Emptying puts those in front of 4.
  // 200 bytes (4 × 46 + 16) use up the four free blocks and append block 5.
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Length);
    const TBytes value = TextOf(step.Length, static_cast<uint8_t>(step.Length));
    TBytes buffer = ReadRecord(table, number);
    const TBytes before = ReadValue(cursor, buffer, NOTE_FIELD, BLOB_OPEN_READ);
    WriteValue(cursor, buffer, NOTE_FIELD, value);
    // The full-text index gets the value as it was opened.
    TBlobBuffer* open = values.FindBlobBuffer(-ReferenceIn(cursor, buffer, NOTE_FIELD));
    EXPECT_EQ(TBytes(open->OldBuffer(), open->OldBuffer() + open->OldSize()), before);
    ModifyRecord(cursor, table, buffer);
    values.FreeAllBlobs(true);

    EXPECT_EQ(table.PhysicalBlocksUsed(), step.BlocksUsed);
    TBytes stored = ReadRecord(table, number);
    const int32_t first = ReferenceIn(cursor, stored, NOTE_FIELD);
    EXPECT_EQ(ChainOf(table, first), step.Chain);
    if (first != 0) {
      const TBlockHeader header = BlockHeader(table, first);
      EXPECT_EQ(header.TotalLength, static_cast<int32_t>(step.Length));
      EXPECT_EQ(header.PrevNumber, 0);
      EXPECT_EQ(header.Signature, SignatureIn(cursor, stored, NOTE_FIELD));
      EXPECT_NE(header.Signature, lastSignature);
      lastSignature = header.Signature;
    }
    EXPECT_EQ(FieldHasValue(stored.data(), FieldOf(cursor, NOTE_FIELD)), step.Length > 0);
    EXPECT_EQ(StoredValue(cursor, table, number, NOTE_FIELD), value);
    EXPECT_EQ(FreeBlocks(table), step.Free);
  }
  // Back links are checked inside the run of reused blocks and where it meets the appended block
  // 5, as the two kinds of block come from different places.
  EXPECT_EQ(BlockHeader(table, 2).PrevNumber, 1);
  EXPECT_EQ(BlockHeader(table, 5).PrevNumber, 4);
}

TEST_F(BlobValuesTest, CompressedValuesAreZlibStreams) {
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  TDataTable& table = CreateBlobTable();
  TFakeBlobCursor& cursor = CursorOn(table);
  TBlobValues values(cursor);

  const TBytes value = TextOf(2000, 3);
  TBytes caller = NewRecordBuffer(table, 1);
  WriteValue(cursor, caller, PACKED_FIELD, value);
  const int32_t number = AppendRecord(cursor, table, caller);
  // The value still open after its record was written is the one the user wrote.
  EXPECT_EQ(ReadValue(cursor, caller, PACKED_FIELD, BLOB_OPEN_READ), value);
  values.FreeAllBlobs(true);

  TBytes record = ReadRecord(table, number);
  EXPECT_EQ(StoredValue(cursor, table, number, PACKED_FIELD), value);
  TBytes stored;
  // Walking the chain gives the stored bytes as they are, while an open through the field would
  // decompress them first.
  ASSERT_TRUE(WalkBlobChain(table.BlobFile(), ReferenceIn(cursor, record, PACKED_FIELD),
                            SignatureIn(cursor, record, PACKED_FIELD), stored));
  // Fewer than 500 bytes for a value of 2000 shows that it really was compressed.
  EXPECT_LT(stored.size(), value.size() / 4);
  std::string output;
  ASSERT_TRUE(
      RunPython("import sys, zlib\n"
                "print(zlib.decompress(bytes.fromhex(sys.stdin.read())).hex())\n",
                output, HexOf(stored)))
      << output;
  EXPECT_EQ(BytesOfHex(output), value);

  // A chain holding Python's zlib.compress(value, 9), placed through the raw field, opens
  // from the compressed field as the value.
  const TBytes other = NoiseOf(300, 5);
  output.clear();
  ASSERT_TRUE(
      RunPython("import sys, zlib\n"
                "print(zlib.compress(bytes.fromhex(sys.stdin.read()), 9).hex())\n",
                output, HexOf(other)))
      << output;
  TBytes placer = NewRecordBuffer(table, 2);
  // The note field stores its bytes unchanged, so Python's stream reaches the file exactly as it
  // was made.
  WriteValue(cursor, placer, NOTE_FIELD, BytesOfHex(output));
  const int32_t placed = AppendRecord(cursor, table, placer);
  values.FreeAllBlobs(true);
  TBytes buffer = ReadRecord(table, placed);
  const TFieldDefinition& note = FieldOf(cursor, NOTE_FIELD);
  const TFieldDefinition& packed = FieldOf(cursor, PACKED_FIELD);
  // Reference and signature have to be copied together, because an open compares the signature in
  // the record with the one in the chain's first block. Both fields now name one chain, but only
  // in this buffer, which is not written back.
  PutBlobReference(buffer.data(), packed, GetBlobReference(buffer.data(), note));
  PutBlobFieldSignature(buffer.data(), packed, GetBlobFieldSignature(buffer.data(), note));
  EXPECT_EQ(ReadValue(cursor, buffer, PACKED_FIELD, BLOB_OPEN_READ), other);

  // The same bytes are no zlib stream once damaged: the open fails and leaves nothing open.
  TBytes damaged = BytesOfHex(output);
  // The middle byte lies in the compressed data and the last one in the Adler-32 checksum that
  // ends a zlib stream. Flipping all eight bits is certain to change both.
  damaged[damaged.size() / 2] ^= 0xFF;
  damaged.back() ^= 0xFF;
  TBytes spoiler = NewRecordBuffer(table, 3);
  WriteValue(cursor, spoiler, NOTE_FIELD, damaged);
  const int32_t spoiled = AppendRecord(cursor, table, spoiler);
  values.FreeAllBlobs(true);
  buffer = ReadRecord(table, spoiled);
  PutBlobReference(buffer.data(), packed, GetBlobReference(buffer.data(), note));
  PutBlobFieldSignature(buffer.data(), packed, GetBlobFieldSignature(buffer.data(), note));
  int32_t size = 0;
  EXPECT_EQ(ErrorCodeOf([&] {
              values.OpenBlob(PACKED_FIELD, buffer.data(), BLOB_OPEN_READ, true, false, size);
            }),
            ZELTIM_UNCOMPRESS);
  // The field still holds the block number, not a handle, so the failed open has changed nothing
  // in the record.
  EXPECT_GT(GetBlobReference(buffer.data(), packed), 0);
  EXPECT_EQ(cursor.BlobBuffers().FindObject(1), nullptr);
}

TEST_F(BlobValuesTest, AValueRewrittenByAnotherCursorIsFoundThroughItsRecord) {
  // The table is closed so that it can be opened twice below, each time with a table object and a
  // cursor of its own, like two users of the same files.
  CreateBlobTable().CloseTable(false, false);
  TDataTable& mine = OpenSample();
  TDataTable& theirs = OpenSample();
  TFakeBlobCursor& here = CursorOn(mine);
  TFakeBlobCursor& there = CursorOn(theirs);
  // The flush comes before the unlock, so the change is in the files by the time the other table
  // object can get its lock and read them.
  auto write = [](TDataTable& Table, const auto& Change) {
    Table.WriteLockTable();
    Change();
    Table.FlushBuffers(false, false, false, false, false);
    Table.WriteUnlockTable();
  };

  TBytes caller = NewRecordBuffer(mine, 1);
  WriteValue(here, caller, NOTE_FIELD, TextOf(100, 1));
  int32_t number = 0;
  write(mine, [&] { number = AppendRecord(here, mine, caller); });
  // A temporary object is enough, because the open values are kept in the cursor and not in
  // TBlobValues.
  TBlobValues(here).FreeAllBlobs(true);
  mine.ReadLockTable();
  TBytes seen = ReadRecord(mine, number);
  mine.ReadUnlockTable();

  theirs.ReadLockTable();
  TBytes theirRecord = ReadRecord(theirs, number);
  theirs.ReadUnlockTable();
  // This changes only the open buffer in memory and needs no lock. The chain is written by
  // ModifyRecord, inside the write lock.
  WriteValue(there, theirRecord, NOTE_FIELD, TextOf(60, 2));
  write(theirs, [&] { ModifyRecord(there, theirs, theirRecord); });

  // The record read before still names the old chain, freed once the record naming the new
  // one was written: its first block no longer carries the record's signature, so the open
  // reads the record again: its other fields unchanged, the value it names now is the row's
  // value. So it is once other values took the freed blocks.
  int32_t crowd = 10;
  auto takeFreeBlocks = [&] {
    TBytes other = NewRecordBuffer(theirs, ++crowd);
    // 1000 bytes fill 22 blocks (21 × 46 + 34), far more than the two or three a replaced chain
    // gives back, so the freed blocks are certain to be overwritten.
    WriteValue(there, other, NOTE_FIELD, TextOf(1000, static_cast<uint8_t>(crowd)));
    write(theirs, [&] { AppendRecord(there, theirs, other); });
    TBlobValues(there).FreeAllBlobs(true);
  };
  // The copy is needed because a successful open brings the reference and signature in the buffer
  // up to date, so "seen" itself is no longer stale after the next line.
  const TBytes stale = seen;
  EXPECT_EQ(ReadValue(here, seen, NOTE_FIELD, BLOB_OPEN_READ), TextOf(60, 2));
  EXPECT_NE(SignatureIn(here, seen, NOTE_FIELD), SignatureIn(here, stale, NOTE_FIELD));
  takeFreeBlocks();
  TBytes staleAgain = stale;
  EXPECT_EQ(ReadValue(here, staleAgain, NOTE_FIELD, BLOB_OPEN_READ), TextOf(60, 2));

  // Written with another field of the row, the value is of another version than the fields
  // the reader holds: 8708. So it is after the record's deletion.
  int32_t size = 0;
  // The buffer is passed by value, so an open that rewrites the record's fields cannot alter the
  // caller's copy.
  auto openStale = [&](TBytes Buffer) {
    return ErrorCodeOf([&] {
      TBlobValues(here).OpenBlob(NOTE_FIELD, Buffer.data(), BLOB_OPEN_READ, true, false, size);
    });
  };
  theirs.ReadLockTable();
  theirRecord = ReadRecord(theirs, number);
  theirs.ReadUnlockTable();
  // The reader's buffer still has 1 in this field. That difference from the stored 7 is what keeps
  // the open from handing out the new value with the old fields.
  PutInt32(theirRecord.data() + ID_OFFSET + 1, 7);
  WriteValue(there, theirRecord, NOTE_FIELD, TextOf(70, 3));
  write(theirs, [&] { ModifyRecord(there, theirs, theirRecord); });
  TBlobValues(there).FreeAllBlobs(true);
  takeFreeBlocks();
  EXPECT_EQ(openStale(seen), ZELTIM_KEYORRECDELETED);
  EXPECT_EQ(here.BlobBuffers().FindObject(1), nullptr);

  mine.ReadLockTable();
  // The record is read again so that it matches the row just before the deletion. With the older
  // copy the changed field alone would already give this error and the deletion would go untested.
  seen = ReadRecord(mine, number);
  mine.ReadUnlockTable();
  write(theirs, [&] { DeleteRecord(there, theirs, number); });
  takeFreeBlocks();
  EXPECT_EQ(openStale(seen), ZELTIM_KEYORRECDELETED);
  EXPECT_EQ(here.BlobBuffers().FindObject(1), nullptr);
  EXPECT_EQ(here.ReadUnlocks, here.TableChecks);
}

TEST_F(BlobValuesTest, AnEncryptedTableStoresItsValuesEnciphered) {
  TDataTable& table = CreateBlobTable(true);
  TFakeBlobCursor& cursor = CursorOn(table);
  // The sentence has 62 characters, and both phrases searched for below lie within its first 46.
  // They would fit whole into the first block, so in a plain file the search could not miss them
  // through a block boundary.
  const std::string text = "The quick brown fox jumps over the lazy dog, again and again. ";
  TBytes value;
  for (int i = 0; i < 4; ++i) value.insert(value.end(), text.begin(), text.end());
  TBytes caller = NewRecordBuffer(table, 1);
  WriteValue(cursor, caller, NOTE_FIELD, value);
  const int32_t number = AppendRecord(cursor, table, caller);
  TBlobValues(cursor).FreeAllBlobs(true);
  // The test reads the file directly, past the table's cache, so the written blocks must be on
  // disk first.
  table.FlushBuffers(false, false, false, false, false);

  const std::string file = ReadFileContents(TablePath(".blb"));
  EXPECT_EQ(file.find("quick brown"), std::string::npos);
  EXPECT_EQ(file.find("lazy dog"), std::string::npos);

  // Deciphered block by block, the file gives the chain from the record's first block.
  const TBytes record = ReadRecord(table, number);
  int32_t next = ReferenceIn(cursor, record, NOTE_FIELD);
  TBytes chained;
  int32_t total = -1;
  // The limit ends the loop if damaged links run in a circle. The 248 bytes need only six blocks,
  // so it does not cut a sound chain short.
  for (int32_t guard = 0; next != 0 && guard < 100; ++guard) {
    // Blocks are numbered from 1 and follow the 512 bytes at the start of the file: block 1 begins
    // at 512, block 2 at 576.
    TBytes image(file.begin() + 512 + (next - 1) * BLOB_TEST_BLOCK_SIZE,
                 file.begin() + 512 + next * BLOB_TEST_BLOCK_SIZE);
    // The header is enciphered with the payload, so the link to the next block can be read only
    // after this step.
    table.Decrypt(image.data(), BLOB_TEST_BLOCK_SIZE);
    TBlockHeader header;
    DecodeBlockHeader(std::span<const uint8_t, BLOCK_HEADER_IMAGE_SIZE>(image.data(), 18), header);
    if (total < 0) total = header.TotalLength;
    // Only Length bytes count as payload. The sixth block holds 18 (248 - 5 × 46), and taking all
    // 46 would add its unused rest to the value.
    chained.insert(chained.end(), image.begin() + 18, image.begin() + 18 + header.Length);
    next = header.NextNumber;
  }
  EXPECT_EQ(total, static_cast<int32_t>(value.size()));
  EXPECT_EQ(chained, value);
}

}  // namespace
}  // namespace zeltim::test
