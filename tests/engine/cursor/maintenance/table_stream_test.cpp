// Table streams: the byte image a cursor writes, streams written by an independent reader
// and writer in Python, damaged streams refused with their message, and the records the
// three modes write into a table.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/maintenance/table_stream_format.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/text/path_routines.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"
#include "tests/support/blob_value.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

// Shifts the low byte out first, whatever the byte order of the machine: 44000 is 0xABE0 and in
// two bytes gives E0 AB. Bytes beyond the value come out as 0.
std::vector<uint8_t> LittleEndian(uint64_t Value, int Bytes) {
  std::vector<uint8_t> out;
  for (int i = 0; i < Bytes; ++i) out.push_back(static_cast<uint8_t>(Value >> (8 * i)));
  return out;
}

// Two lower-case digits a byte, the form Python's hex() prints, so that text from both sides can
// be compared directly.
std::string Hex(const std::vector<uint8_t>& Bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : Bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reads the digits in pairs and drops a single character left at the end, such as the newline that
// Python prints after the digits. A pair that does not start with a hex digit makes std::stoi
// throw.
std::vector<uint8_t> FromHex(const std::string& Text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < Text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(Text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Parses a stream given in hex on standard input and prints its field list and records; the
// signature must be the digest of the engine's default signature text.
constexpr const char* STREAM_READER_SCRIPT = R"PY(
import hashlib, struct, sys
data = bytes.fromhex(sys.stdin.read().strip())
assert data[:16] == hashlib.md5(b"'ZELTIM 1'").digest(), "signature"
version, count = struct.unpack_from("<qH", data, 16)
pos = 26
fields = []
for _ in range(count):
    if version < 40200:
        ftype, size, dec, n = struct.unpack_from("<BBBB", data, pos); pos += 4
    else:
        ftype, size, dec, n = struct.unpack_from("<BHBB", data, pos); pos += 5
    fields.append((ftype, size, data[pos:pos + n].decode("latin-1"))); pos += n
print("fields " + " ".join("%s/%d/%d" % (name, t, s) for t, s, name in fields))
while pos < len(data):
    number, rid = struct.unpack_from("<ii", data, pos); pos += 8
    digest = data[pos:pos + 16].hex(); pos += 16
    status = data[pos]; pos += 1
    parts = ["rec %d %d %s %d" % (number, rid, digest, status)]
    for t, s, name in fields:
        has = data[pos]; pos += 1
        if not has:
            parts.append("N"); continue
        if t == 3:
            (length,) = struct.unpack_from("<I", data, pos); pos += 4
            s = length
        parts.append(data[pos:pos + s].hex()); pos += s
    print(" ".join(parts))
)PY";

// Writes one record (number 5, ID 11, A 42, M "hello") of the small table in mode 1 at the
// version given as the argument, with the digest of "x" as its hash where the version has
// hashes; prints it in hex.
constexpr const char* STREAM_WRITER_SCRIPT = R"PY(
import hashlib, struct, sys
version = int(sys.stdin.read().strip())
out = hashlib.md5(b"'ZELTIM 1'").digest() + struct.pack("<qH", version, 2)
for ftype, size, name in ((6, 4, b"A"), (3, 8, b"M")):
    out += struct.pack("<B", ftype)
    out += struct.pack("<B" if version < 40200 else "<H", size)
    out += struct.pack("<BB", 0, len(name)) + name
out += struct.pack("<ii", 5, 11)
if version >= 41800:
    out += hashlib.md5(b"x").digest()
out += b"\x00" + b"\x01" + struct.pack("<i", 42) + b"\x01" + struct.pack("<I", 5) + b"hello"
print(out.hex())
)PY";

// The tests build and patch streams by byte offset, which rests on the small table. Its header
// takes 38 bytes: signature 16, version 8, field count 2 and 6 for each of the two fields. In
// modes 1 and 2 a record starts with 25 bytes (number 4, ID 4, hash 16, status 1); in mode 0 it
// has none of these. Then each field has a has-value byte and its value, a BLOB with a 4-byte
// length before its contents.
class TableStreamTest : public MaintenanceTest {
 protected:
  // A (Integer) and M (memo), open and exclusive, in the test's folder or in Owner.
  TDataCursor& SmallTable(const std::string& Name, TDataDirectory* Owner = nullptr) {
    TDefinitionSet set;
    set.Add("A", dtInteger);
    set.Add("M", dtBlob, stMemo);
    TDataCursor& cursor = TableCursor(Name, Owner);
    Create(cursor, set, false, true);
    return cursor;
  }

  // Leaves the memo open in the record buffer; it reaches the table when the caller appends the
  // record. The TBlobValues object ends with this call, but the open memo does not, so the caller
  // has to free it after the append.
  static void PutMemo(TDataCursor& Cursor, uint16_t Field, std::vector<uint8_t>& Record,
                      const std::string& Text) {
    TBlobValues blobs(Cursor);
    int32_t size = 0;
    blobs.OpenBlob(Field, Record.data(), BLOB_OPEN_READ_WRITE, false, false, size);
    blobs.PutBlob(Field, Record.data(), 0, Text.data(), static_cast<int32_t>(Text.size()), false);
  }

  static void AppendSmall(TDataCursor& Cursor, int32_t A, const std::string& M) {
    std::vector<uint8_t> record(Cursor.RecordSize());
    // Sets up the buffer before the fields are put, so that a field left alone is NULL.
    Cursor.InitRecord(record.data());
    Cursor.PutField(1, record.data(), &A, false, false);
    PutMemo(Cursor, 2, record, M);
    Cursor.AppendRecord(record.data(), true, true, false, false, false);
    // Comes after the append, which still needs the memo that PutMemo opened.
    TBlobValues(Cursor).FreeAllBlobs(true);
  }

  // The A values and memos of the visible records, in order.
  static std::string Rows(TDataCursor& Cursor) {
    std::ostringstream out;
    std::vector<uint8_t> record(Cursor.RecordSize());
    Cursor.SetToBegin();
    // 0 means that a record was read. Another code ends the loop, be it the end of the table or an
    // error, so an error shows up as missing rows.
    while (Cursor.GetNextRecord(record.data()) == 0) {
      int32_t a = 0;
      bool blank = true;
      Cursor.GetField(1, record.data(), &a, blank);
      out << (blank ? std::string("-") : std::to_string(a)) << ":"
          << BlobValueOf(Cursor, 2, record.data()) << ";";
    }
    return out.str();
  }

  static std::vector<uint8_t> Save(TDataCursor& Cursor, uint8_t Mode) {
    std::vector<uint8_t> stream;
    // Starts at a value no stream can have, so a size that was left unset does not pass the check
    // below.
    int32_t size = -1;
    Cursor.SaveToStream(stream, size, Mode, false);
    EXPECT_EQ(size, static_cast<int32_t>(stream.size()));
    return stream;
  }

  // The message part of the load error a stream raises, or the code of another error.
  static std::string LoadFailure(TDataCursor& Cursor, const std::vector<uint8_t>& Stream,
                                 uint8_t Mode) {
    try {
      Cursor.LoadFromStream(Stream.data(), static_cast<int32_t>(Stream.size()), Mode, false, false);
    } catch (const EZELTIMEngineError& E) {
      // Errors of another kind are answered as their number in digits, which cannot be mistaken
      // for a message. An empty answer means that the load went through.
      if (E.ErrorCode() != ZELTIM_LOADSTREAMERROR) return std::to_string(E.ErrorCode());
      const std::string text = E.what();
      // Searches from the end, because the text before the message may hold the same separator;
      // the 3 below skips its characters.
      const size_t dash = text.rfind(" - ");
      return dash == std::string::npos ? text : text.substr(dash + 3);
    }
    return "";
  }
};

TEST_F(TableStreamTest, ModeZeroImageIsByteForByte) {
  TDataCursor& cursor = SmallTable("small");
  AppendSmall(cursor, 7, "xyz");
  std::vector<uint8_t> expected;
  const TMD5Digest signature = DigestOfText(DEFAULT_ENGINE_SIGNATURE);
  expected.insert(expected.end(), signature.Bytes.begin(), signature.Bytes.end());
  // The parts are the version in eight bytes and the field count in two, then for each field its
  // type, size in two bytes, decimals, name length and name. The record follows with no header: 1
  // and the four bytes of 7, then 1, the length 3 and "xyz". With the signature that makes 16 + 10
  // + 12 + 5 + 8 = 51 bytes.
  for (const auto& part :
       {LittleEndian(44000, 8), LittleEndian(2, 2), std::vector<uint8_t>{6, 4, 0, 0, 1, 'A'},
        std::vector<uint8_t>{3, 8, 0, 0, 1, 'M'}, std::vector<uint8_t>{1, 7, 0, 0, 0},
        std::vector<uint8_t>{1, 3, 0, 0, 0, 'x', 'y', 'z'}}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(Hex(Save(cursor, STREAM_MODE_APPEND)), Hex(expected));
}

TEST_F(TableStreamTest, EmptyTableAndEmptyBuffer) {
  TDataCursor& cursor = SmallTable("small");
  // Header only: the field list still describes the table.
  EXPECT_EQ(Save(cursor, STREAM_MODE_COPY).size(), 16u + 8 + 2 + 12);
  std::vector<uint16_t> reports;
  cursor.SetProgressCallback(&reports, [](void* Data, uint16_t Percent) {
    static_cast<std::vector<uint16_t>*>(Data)->push_back(Percent);
  });
  // No bytes at all is a valid load of nothing, unlike a stream cut short, which is refused. The
  // progress still ends with a single report of 100.
  cursor.LoadFromStream(nullptr, 0, STREAM_MODE_APPEND, true, false);
  EXPECT_EQ(reports, std::vector<uint16_t>{100});
  EXPECT_EQ(cursor.TotalRecordCount(), 0);
}

TEST_F(TableStreamTest, DamagedStreamsRaiseTheirMessage) {
  TDataCursor& source = SmallTable("small");
  AppendSmall(source, 7, "xyz");
  const std::vector<uint8_t> good = Save(source, STREAM_MODE_APPEND);
  // The offsets below depend on this size. Bytes 0 to 15 are the signature, 16 to 23 the version,
  // 24 and 25 the count; field A is at 26 to 31 and M at 32 to 37, each with type, two size bytes,
  // decimals, name length and name. The value of A is at 38 to 42 with its has-value byte first; M
  // has that byte at 43, its length at 44 to 47 and "xyz" at 48 to 50.
  ASSERT_EQ(good.size(), 51u);
  TDataCursor& target = SmallTable("target");

  struct TCase {
    const char* Name;
    size_t Cut;                                       // length kept, 0 for all
    std::vector<std::pair<size_t, uint8_t>> Changes;  // byte offsets and their new value
    const char* Message;
  };
  const char* signature = "Invalid signature in stream data";
  const char* definitions = "Invalid field definitions in stream data";
  const char* count = "Invalid field count in stream data";
  // A cut leaves part of the item named: 40 keeps one of the four bytes of A, 46 two of the four
  // length bytes, 50 only "xy". The count bytes 01 04 read as 0x0401 = 1025, one above the limit.
  // Four bytes FF are the largest length there is, or -1 if read as signed, so the length has to
  // be checked against the bytes left before it is used.
  const std::vector<TCase> cases = {
      {"short signature", 10, {}, signature},
      {"altered signature", 0, {{3, 0x5A}}, signature},
      {"short version", 20, {}, "Invalid engine version number in stream data"},
      {"short count", 25, {}, count},
      {"count above 1024", 0, {{24, 0x01}, {25, 0x04}}, count},
      {"no fields but bytes left", 0, {{24, 0}, {25, 0}}, count},
      {"cut type", 26, {}, definitions},
      {"cut size", 28, {}, definitions},
      {"cut name", 37, {}, definitions},
      {"integer of three bytes", 0, {{27, 3}}, definitions},
      {"unknown type", 0, {{26, 99}}, definitions},
      {"string without terminator room", 0, {{26, dtString}, {27, 1}}, definitions},
      {"cut integer value", 40, {}, "Invalid data value in stream data"},
      {"no has-value byte", 43, {}, "Invalid NULL byte in stream data"},
      {"cut BLOB length", 46, {}, "Invalid BLOB field size in stream data"},
      {"cut BLOB contents", 50, {}, "Invalid BLOB data value in stream data"},
      {"BLOB length beyond the buffer",
       0,
       {{44, 0xFF}, {45, 0xFF}, {46, 0xFF}, {47, 0xFF}},
       "Invalid BLOB data value in stream data"},
      {"BLOB into an integer",
       0,
       {{26, dtBlob}, {27, 8}, {32, dtInteger}, {33, 4}},
       "Invalid data value in stream data"},
  };
  for (const TCase& c : cases) {
    // Each case damages its own copy; the target is shared, as a refused stream must leave nothing
    // in it.
    std::vector<uint8_t> stream = good;
    if (c.Cut != 0) stream.resize(c.Cut);
    for (const auto& [offset, value] : c.Changes) stream[offset] = value;
    EXPECT_EQ(LoadFailure(target, stream, STREAM_MODE_APPEND), c.Message) << c.Name;
  }

  // Another engine's signature, and a field the table lacks.
  std::vector<uint8_t> foreign = good;
  // A well-formed digest of another text gets the same message as a damaged one.
  const TMD5Digest other = DigestOfText("'ANOTHER 1'");
  std::memcpy(foreign.data(), other.Bytes.data(), 16);
  EXPECT_EQ(LoadFailure(target, foreign, STREAM_MODE_APPEND), signature);
  std::vector<uint8_t> unknown = good;
  // Offset 31 is the one-letter name of field A. The stream itself is still well formed, so the
  // error is a plain code and not a stream message.
  unknown[31] = 'Q';
  EXPECT_EQ(LoadFailure(target, unknown, STREAM_MODE_APPEND), std::to_string(ZELTIM_OUTOFRANGE));
  // Counts after all the refused loads, including those that failed in the middle of a record:
  // none of them may have appended a part of one.
  EXPECT_EQ(target.TotalRecordCount(), 0);
}

TEST_F(TableStreamTest, ModesZeroAndOneCopyRecords) {
  TDataCursor& source = SmallTable("small");
  AppendSmall(source, 7, "xyz");
  // Longer than 65,535 bytes, so the length does not fit into two bytes. The empty memo after it
  // is the other extreme.
  AppendSmall(source, 8, std::string(70000, 'q'));
  AppendSmall(source, 9, "");
  const std::string rows = Rows(source);

  TDataCursor& appended = SmallTable("appended");
  // A row already in the table shows that mode 0 adds behind what is there.
  AppendSmall(appended, 1, "first");
  const std::vector<uint8_t> zero = Save(source, STREAM_MODE_APPEND);
  appended.LoadFromStream(zero.data(), static_cast<int32_t>(zero.size()), STREAM_MODE_APPEND, false,
                          false);
  EXPECT_EQ(Rows(appended), "1:first;" + rows);

  // Mode 1 keeps numbers, IDs and hashes: the copy writes the same stream again.
  TDataCursor& copy = SmallTable("copy");
  const std::vector<uint8_t> one = Save(source, STREAM_MODE_COPY);
  copy.LoadFromStream(one.data(), static_cast<int32_t>(one.size()), STREAM_MODE_COPY, false, false);
  EXPECT_EQ(Rows(copy), rows);
  // The stream holds the header of each record, so equal bytes mean equal numbers, IDs, hashes and
  // status as well as equal values.
  EXPECT_EQ(Hex(Save(copy, STREAM_MODE_COPY)), Hex(one));
}

TEST_F(TableStreamTest, ChangesStreamRefusesAStaleRecord) {
  TDataCursor& table = SmallTable("small");
  AppendSmall(table, 7, "xyz");
  const std::vector<uint8_t> copy = Save(table, STREAM_MODE_COPY);
  // The copy's record, as a change: status 3.
  std::vector<uint8_t> change = copy;
  const size_t header = 16 + 8 + 2 + 12;
  // The status follows the number, the ID and the hash, so it is byte 24 of the record.
  change[header + 4 + 4 + 16] = RECORD_CACHED;
  // Skips the record header and the has-value byte of A. One byte is enough, since the three
  // higher bytes of 7 are 0 already.
  change[header + 25 + 1] = 70;  // A := 70

  // Another writer changed the record meanwhile: its hash no longer matches.
  std::vector<uint8_t> record(table.RecordSize());
  table.SetToBegin();
  ASSERT_EQ(table.GetNextRecord(record.data()), 0);
  ASSERT_EQ(table.GetCurrentRecord(record.data(), true), 0);
  int32_t a = 8;
  table.PutField(1, record.data(), &a, false, false);
  // Gives the record in the table a new hash, while the change still carries the one from when A
  // was 7.
  table.ModifyRecord(record.data(), true, true, false);
  EXPECT_EQ(LoadFailure(table, change, STREAM_MODE_CHANGES),
            std::to_string(ZELTIM_KEYORRECDELETED));
  // The refused change has not been written: A is 8 and not 70.
  EXPECT_EQ(Rows(table), "8:xyz;");

  // A record number outside the table.
  std::vector<uint8_t> outside = change;
  // The low byte of the record number; the table has one record. The code is the same as for a
  // stale hash.
  outside[header] = 9;
  EXPECT_EQ(LoadFailure(table, outside, STREAM_MODE_CHANGES),
            std::to_string(ZELTIM_KEYORRECDELETED));

  // The current version applies.
  std::vector<uint8_t> fresh = Save(table, STREAM_MODE_COPY);
  fresh[header + 4 + 4 + 16] = RECORD_CACHED;
  fresh[header + 25 + 1] = 70;
  table.LoadFromStream(fresh.data(), static_cast<int32_t>(fresh.size()), STREAM_MODE_CHANGES, false,
                       false);
  EXPECT_EQ(Rows(table), "70:xyz;");
  // A delete of it.
  std::vector<uint8_t> gone = Save(table, STREAM_MODE_COPY);
  gone[header + 4 + 4 + 16] = RECORD_FREE;
  table.LoadFromStream(gone.data(), static_cast<int32_t>(gone.size()), STREAM_MODE_CHANGES, false,
                       false);
  EXPECT_EQ(Rows(table), "");
}

TEST_F(TableStreamTest, ChangesOfACopyApplyToTheTable) {
  TDataCursor& table = SmallTable("small");
  AppendSmall(table, 1, "a");
  AppendSmall(table, 2, "b");
  AppendSmall(table, 3, "c");
  // In memory, as the engine keeps its own cached-updates copies: a record deleted there keeps
  // its source's number where the free-record list would link it, so the copy is no table to
  // leave on disk.
  TDataDirectory* memory = Directory()->DataSession()->OpenDataDirectory(
      MEMORY_DIRECTORY_NAME, "Copies", false, false, true);
  TDataCursor& copy = SmallTable("copy", memory);
  const std::vector<uint8_t> filled = Save(table, STREAM_MODE_COPY);
  // Mode 1 gives the copy the numbers and hashes of the table. The changes saved later find their
  // records by them.
  copy.LoadFromStream(filled.data(), static_cast<int32_t>(filled.size()), STREAM_MODE_COPY, false,
                      false);

  // In the copy: record 1 changed, 2 deleted, then one appended and one appended and deleted.
  copy.SetCachedUpdates(true);
  std::vector<uint8_t> record(copy.RecordSize());
  copy.SetCurrentRecord(1);
  ASSERT_EQ(copy.GetCurrentRecord(record.data(), true), 0);
  const int32_t ten = 10;
  copy.PutField(1, record.data(), &ten, false, false);
  copy.ModifyRecord(record.data(), true, true, false);
  copy.SetCurrentRecord(2);
  ASSERT_EQ(copy.GetCurrentRecord(record.data(), false), 0);
  copy.DeleteRecord(record.data(), true);
  AppendSmall(copy, 4, "d");
  AppendSmall(copy, 5, "e");
  // The last physical record is the one just appended with A = 5.
  copy.SetCurrentRecord(copy.PhysicalRecordsUsed());
  ASSERT_EQ(copy.GetCurrentRecord(record.data(), false), 0);
  copy.DeleteRecord(record.data(), true);

  const std::vector<uint8_t> changes = Save(copy, STREAM_MODE_CHANGES);
  TStreamReader reader(changes);
  TStreamHeader header;
  const TMD5Digest signature = DigestOfText(DEFAULT_ENGINE_SIGNATURE);
  // The reader takes a list of accepted signatures, here a list of one. The header has to be read
  // first, as its version decides how a record header is read and its fields how many entries
  // follow.
  reader.ReadHeader({&signature, 1}, header);
  std::ostringstream records;
  while (!reader.AtEnd()) {
    TStreamRecordHeader recordHeader;
    reader.ReadRecordHeader(header.Version, recordHeader);
    records << recordHeader.RecordNumber << "/" << int{recordHeader.Status} << " ";
    // The values are not looked at, but each entry must be read to move the reader on; otherwise
    // the next record header would be taken from the middle of this record.
    for (const TStreamField& field : header.Fields) {
      bool isNull = true;
      std::span<const uint8_t> value;
      reader.ReadFieldEntry(field, isNull, value);
    }
  }
  // Number and status of each change: record 1 modified (3), record 2 deleted (1), and the
  // appended one with number 0, as the table has no record for it yet. The record appended and
  // then deleted leaves no trace.
  EXPECT_EQ(records.str(), "1/3 2/1 0/3 ");

  table.LoadFromStream(changes.data(), static_cast<int32_t>(changes.size()), STREAM_MODE_CHANGES,
                       false, false);
  // The new record arrives through the number 0, and record 3 stands as it was.
  EXPECT_EQ(Rows(table), "10:a;3:c;4:d;");
  // Applied once, the same changes find the records changed: the modify is refused.
  EXPECT_EQ(LoadFailure(table, changes, STREAM_MODE_CHANGES),
            std::to_string(ZELTIM_KEYORRECDELETED));
}

// What the cache-error callback saw and answers: Responses[0] for a first try, [1] for a retry.
struct TStreamCacheReplies {
  uint8_t Responses[2] = {0, 0};
  // One entry for each call, as operation type and retry flag: "1/0 1/1 " is a first try and then
  // a retry.
  std::string Calls;
};

// The cases show what the answers do when record 2 is refused. 0 stops and raises the error, 1
// stops without raising, 3 skips the record and goes on to record 3, and 2 tries the record again
// and asks once more if it fails. The unknown answer 9 acts like 0. Record 1 was applied before
// the error and stays changed in all of them.
TEST_F(TableStreamTest, CacheErrorResponses) {
  struct TCase {
    uint8_t First;
    uint8_t Retry;
    const char* Rows;
    const char* Calls;
    bool Raises;
  };
  // Records 1 to 3 are changed in the copy to 11, 12 and 13; record 2 meanwhile in the table.
  const std::vector<TCase> cases = {
      {0, 0, "11:a;20:b;3:c;", "1/0 ", true},   {1, 0, "11:a;20:b;3:c;", "1/0 ", false},
      {3, 0, "11:a;20:b;13:c;", "1/0 ", false}, {2, 3, "11:a;20:b;13:c;", "1/0 1/1 ", false},
      {9, 0, "11:a;20:b;3:c;", "1/0 ", true},
  };
  int n = 0;
  for (const TCase& c : cases) {
    TDataCursor& table = SmallTable("t" + std::to_string(++n));
    AppendSmall(table, 1, "a");
    AppendSmall(table, 2, "b");
    AppendSmall(table, 3, "c");
    // Saved before record 2 is changed in the table, which makes its hash in the stream the stale
    // one.
    std::vector<uint8_t> changes = Save(table, STREAM_MODE_COPY);
    const size_t header = 16 + 8 + 2 + 12;
    // Each record: 25 header bytes, A (5 bytes), M (1 + 4 + 1 bytes).
    for (size_t r = 0; r < 3; ++r) {
      // A record takes 36 bytes here, so the three start at 38, 74 and 110. This holds only while
      // each memo is one character long.
      const size_t at = header + r * (25 + 5 + 6);
      changes[at + 24] = RECORD_CACHED;
      // Byte 25 is the has-value byte of A and 26 the low byte of its value.
      changes[at + 26] = static_cast<uint8_t>(11 + r);
    }
    std::vector<uint8_t> record(table.RecordSize());
    table.SetCurrentRecord(2);
    ASSERT_EQ(table.GetCurrentRecord(record.data(), true), 0);
    const int32_t twenty = 20;
    table.PutField(1, record.data(), &twenty, false, false);
    table.ModifyRecord(record.data(), true, true, false);

    TStreamCacheReplies replies;
    replies.Responses[0] = c.First;
    replies.Responses[1] = c.Retry;
    table.SetCacheErrorCallback(
        &replies, [](void* Data, int32_t, uint16_t, uint8_t*, uint8_t*, const std::exception&,
                     uint8_t OperationType, bool Retrying, uint8_t& Response) {
          auto* r = static_cast<TStreamCacheReplies*>(Data);
          r->Calls += std::to_string(OperationType) + "/" + (Retrying ? "1 " : "0 ");
          // The answer goes back through the reference. The entry for a retry is separate, so the
          // case with 2 can answer 3 the second time; answering 2 again would only repeat the
          // failure.
          Response = r->Responses[Retrying ? 1 : 0];
        });
    const std::string failure = LoadFailure(table, changes, STREAM_MODE_CHANGES);
    // LoadFailure gives an empty text when nothing was raised, which answers 1 and 3 must lead to.
    EXPECT_EQ(failure, c.Raises ? std::to_string(ZELTIM_KEYORRECDELETED) : "") << n;
    EXPECT_EQ(Rows(table), c.Rows) << n;
    EXPECT_EQ(replies.Calls, c.Calls) << n;
  }
}

TEST_F(TableStreamTest, PythonReadsEveryFieldType) {
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  // The field names are short codes that the reader prints back. The memo is in third place, so
  // fields of fixed size follow a value of variable length, and a wrong BLOB length would shift
  // all that comes after it.
  TDefinitionSet set;
  set.Add("S", dtString, 0, 10);
  set.Add("D", dtDate);
  set.Add("B", dtBlob, stMemo);
  set.Add("L", dtBoolean);
  set.Add("SI", dtSmallInt);
  set.Add("I", dtInteger);
  set.Add("F", dtFloat);
  set.Add("N", dtBCD);
  set.Add("Y", dtBytes, 0, 4);
  set.Add("T", dtTime);
  set.Add("TS", dtTimestamp);
  set.Add("W", dtWord);
  set.Add("V", dtVarBytes, 0, 6);
  set.Add("LI", dtLargeInt);
  TDataCursor& cursor = TableCursor("every");
  Create(cursor, set, false, true);

  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.InitRecord(record.data());
  const char text[11] = "hello";
  const int32_t date = 738000;
  const uint16_t boolean = 1;
  const int16_t small = -5;
  const int32_t integer = 123456;
  const double real = 2.5;
  const uint8_t bytes[4] = {'a', 'b', 'c', 'd'};
  const int32_t time = 3600000;
  const double stamp = 63000000000000.0;
  const uint16_t word = 65000;
  const uint8_t varBytes[6] = {2, 0, 'h', 'i', 0, 0};
  // Needs more than 32 bits, as 65000 above needs the unsigned range of 16 bits and -5 the sign: a
  // value cut or read with the wrong type comes out different.
  const int64_t large = int64_t{1} << 40;
  // In field order. The two null pointers are the memo, which is put separately, and the BCD
  // field, which stays NULL so that one record has both kinds of has-value byte.
  const void* values[] = {text,    &date, nullptr, &boolean, &small, &integer, &real,
                          nullptr, bytes, &time,   &stamp,   &word,  varBytes, &large};
  for (uint16_t pos = 1; pos <= 14; ++pos) {
    // Field positions count from 1 and the array from 0.
    if (pos != 3 && values[pos - 1] != nullptr) {
      cursor.PutField(pos, record.data(), values[pos - 1], false, false);
    }
  }
  PutMemo(cursor, 3, record, "memo text");
  cursor.AppendRecord(record.data(), true, true, false, false, false);
  TBlobValues(cursor).FreeAllBlobs(true);
  // Clears the values of the first record out of the buffer, so the second one is written with
  // has-value bytes of 0, which the reader prints as N.
  cursor.InitRecord(record.data());  // a record of defaults: NULLs
  cursor.AppendRecord(record.data(), true, true, false, false, false);

  // What the reader must find, from the cursor's own view of its records.
  std::ostringstream expected;
  expected << "fields";
  for (uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
    const TFieldDefinition& field = *cursor.GetFieldDefinitionByPos(pos);
    // Must match the reader's output to the character. The size in a stream is the stored size, so
    // DataSize is printed and not the declared length.
    expected << " " << field.FieldName << "/" << int{field.DataType} << "/" << field.DataSize;
  }
  expected << "\n";
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    const TMD5Digest hash = TDataCursor::GetRecordHash(record.data());
    expected << "rec " << TDataCursor::GetRecordNo(record.data()) << " "
             << TDataCursor::GetRecordID(record.data()) << " "
             << Hex({hash.Bytes.begin(), hash.Bytes.end()}) << " "
             << int{TDataCursor::GetRecordStatus(record.data())};
    for (uint16_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
      const TFieldDefinition& field = *cursor.GetFieldDefinitionByPos(pos);
      bool blank = true;
      // As wide as the stored field, because the reader prints the full width of a value,
      // including what follows the terminator of a short string.
      std::vector<uint8_t> value(field.DataSize);
      cursor.GetField(pos, record.data(), value.data(), blank);
      if (blank) {
        expected << " N";
      } else if (field.DataType == dtBlob) {
        // For a BLOB the record buffer does not hold the text, so its contents are read through
        // the cursor, as the stream carries the contents too.
        const std::string memo = BlobValueOf(cursor, pos, record.data());
        expected << " " << Hex({memo.begin(), memo.end()});
      } else {
        expected << " " << Hex(value);
      }
    }
    expected << "\n";
  }

  std::string output;
  ASSERT_TRUE(RunPython(STREAM_READER_SCRIPT, output, Hex(Save(cursor, STREAM_MODE_COPY))))
      << output;
  EXPECT_EQ(output, expected.str());
}

TEST_F(TableStreamTest, StreamsOfOlderVersionsLoad) {
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  // One version for each form the writer script knows: below 40200 the field size is a single
  // byte, and from 41800 on the record has a hash. So 40100 has the short size and no hash, 41700
  // the long size and no hash, 44000 both.
  const std::vector<std::pair<int, bool>> versions = {
      {40100, false}, {41700, false}, {44000, true}};
  for (const auto& [version, hashed] : versions) {
    std::string output;
    ASSERT_TRUE(RunPython(STREAM_WRITER_SCRIPT, output, std::to_string(version))) << output;
    const std::vector<uint8_t> stream = FromHex(output);
    TDataCursor& cursor = SmallTable("v" + std::to_string(version));
    cursor.LoadFromStream(stream.data(), static_cast<int32_t>(stream.size()), STREAM_MODE_COPY,
                          false, false);
    EXPECT_EQ(Rows(cursor), "42:hello;") << version;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    // The ID comes from the stream; a new table would not number its first record 11.
    EXPECT_EQ(TDataCursor::GetRecordID(record.data()), 11) << version;
    // The digest of "x" is not what the record's values would give, so finding it shows that a
    // hash in the stream is kept and not calculated again. Without one the load has to calculate
    // it.
    const TMD5Digest expected = hashed ? DigestOfText("x") : cursor.CalcRecordHash(record.data());
    EXPECT_EQ(TDataCursor::GetRecordHash(record.data()), expected) << version;
  }
}

}  // namespace
}  // namespace zeltim::test
