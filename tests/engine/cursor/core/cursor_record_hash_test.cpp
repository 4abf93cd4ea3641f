// The record hash against Python's hashlib.md5 over the stored record's bytes after the
// header: whole for a table without BLOB fields, with BLOB and hidden fields counted as zeros
// otherwise, so that changing only those keeps the hash while every other byte, of a field or
// of none, counts.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/storage/records/record_layout.h"
#include "tests/engine/cursor/core/record_buffer_fixture.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

// Writes two lower-case digits per byte, the form that both bytearray.fromhex reads and hexdigest
// prints.
std::string HexOf(const uint8_t* Bytes, size_t Size) {
  std::string hex;
  char pair[3];
  for (size_t i = 0; i < Size; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", Bytes[i]);
    hex += pair;
  }
  return hex;
}

// Python's MD5 of the record's bytes from 25 to Length, each (offset, size) range zeroed.
std::string PythonHash(const std::vector<uint8_t>& Record, size_t Length,
                       const std::vector<std::pair<size_t, size_t>>& Zeroed) {
  // The script's input is the record in hex on the first line, then one line with offset and size
  // per range.
  std::string input = HexOf(Record.data(), Length) + "\n";
  for (const auto& [offset, size] : Zeroed) {
    input += std::to_string(offset) + " " + std::to_string(size) + "\n";
  }
  // Offsets count from the start of the record, header included, because the script zeroes the
  // ranges before it cuts off the first 25 bytes. A script that fails is recorded as a test
  // failure here, but the function still returns.
  std::string output;
  EXPECT_TRUE(
      RunPython("import sys, hashlib\n"
                "lines = sys.stdin.read().split('\\n')\n"
                "data = bytearray.fromhex(lines[0])\n"
                "for line in lines[1:]:\n"
                "    if line:\n"
                "        o, n = map(int, line.split())\n"
                "        data[o:o + n] = bytes(n)\n"
                "print(hashlib.md5(bytes(data[25:])).hexdigest())\n",
                output, input))
      << output;
  // The digest has 32 digits; this drops the line break that print adds.
  return output.substr(0, 32);
}

std::string HexOf(const TMD5Digest& Digest) { return HexOf(Digest.Bytes.data(), 16); }

using RecordHashTest = RecordBufferTest;

// No range is zeroed for Python, so flag bytes, unused string bytes and any padding must all enter
// the hash.
TEST_F(RecordHashTest, WithoutBlobFieldsTheWholeStoredRecordCounts) {
  // Python is looked for up front because PythonHash reports a script that cannot run as a
  // failure, not as a skip.
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  TDataCursor& cursor =
      OpenTypes({SampleField("Id", dtInteger), SampleField("Name", dtString, 0, 9)});
  std::vector<uint8_t> buffer = NewBuffer(cursor);
  // The literal is the integer 5 in native order, lowest byte first.
  cursor.PutField(1, buffer.data(), "\x05\x00\x00\x00", false, false);
  cursor.PutField(2, buffer.data(), "defter", false, false);
  TDataCursor::PutRecordID(8, buffer.data());  // the header never counts
  EXPECT_EQ(HexOf(cursor.CalcRecordHash(buffer.data())),
            PythonHash(buffer, cursor.PhysicalRecordSize(), {}));
}

// Covers both directions: changes inside the zeroed ranges must keep the hash, and a change to Id
// must alter it.
TEST_F(RecordHashTest, BlobAndHiddenFieldsNeverChangeTheHash) {
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  std::vector<TFieldDefinition> fields = {SampleField("Id", dtInteger),
                                          SampleField("Secret", dtInteger),
                                          SampleField("Note", dtBlob, stMemo)};
  fields[1].Hidden = true;
  TDataCursor& cursor = OpenTypes(fields);
  const TFieldDefinition& secret = *cursor.GetPhysicalFieldDefinitionByPos(2);
  const TFieldDefinition& note = *cursor.GetPhysicalFieldDefinitionByPos(3);
  std::vector<uint8_t> buffer = NewBuffer(cursor);
  cursor.PutField(1, buffer.data(), "\x05\x00\x00\x00", false, false);
  cursor.PutField(2, buffer.data(), "\x06\x00\x00\x00", false, false);
  // A field takes DataSize + 1 bytes from its Offset, a leading byte and then the data, which is
  // why the ranges below are one byte longer than DataSize. The memo's bytes are written directly,
  // so no BLOB has to exist.
  buffer[note.Offset] = 1;
  buffer[note.Offset + 1] = 3;
  const TMD5Digest hash = cursor.CalcRecordHash(buffer.data());
  EXPECT_EQ(HexOf(hash),
            PythonHash(buffer, cursor.PhysicalRecordSize(),
                       {{secret.Offset, secret.DataSize + 1u}, {note.Offset, note.DataSize + 1u}}));

  // Setting Secret to NULL changes its leading byte too, so this fails if only the data part of a
  // hidden field were zeroed.
  cursor.PutField(2, buffer.data(), nullptr, false, false);
  buffer[note.Offset + 1] = 4;
  EXPECT_EQ(cursor.CalcRecordHash(buffer.data()), hash);
  // The counterpart to the checks above: without it, a hash that ignored every field would pass
  // them.
  cursor.PutField(1, buffer.data(), "\x07\x00\x00\x00", false, false);
  EXPECT_NE(cursor.CalcRecordHash(buffer.data()), hash);
}

// Guards against hashing field by field, which would skip bytes between or behind the fields once
// some fields have to be zeroed.
TEST_F(RecordHashTest, BytesOfNoFieldCountWhereBlobAndHiddenFieldsAreZeroed) {
  if (PythonCommand().empty()) GTEST_SKIP() << "no python3";
  std::vector<TFieldDefinition> fields = {SampleField("Id", dtInteger),
                                          SampleField("Secret", dtInteger),
                                          SampleField("Note", dtBlob, stMemo)};
  fields[1].Hidden = true;
  TDataCursor& cursor = OpenTypes(fields);
  const TFieldDefinition& secret = *cursor.GetPhysicalFieldDefinitionByPos(2);
  const TFieldDefinition& note = *cursor.GetPhysicalFieldDefinitionByPos(3);
  // The record is padded to a multiple of 8: its last byte belongs to no field.
  const size_t last = cursor.PhysicalRecordSize() - 1u;
  // Makes sure the last byte really lies behind Note, the last field; otherwise the change below
  // would hit a zeroed range and prove nothing.
  ASSERT_GE(last, size_t{note.Offset} + note.DataSize + 1);
  std::vector<uint8_t> buffer = NewBuffer(cursor);
  cursor.PutField(1, buffer.data(), "\x05\x00\x00\x00", false, false);
  // Kept before the stray byte is set, so that the two records differ in that byte alone.
  const std::vector<uint8_t> clean = buffer;
  buffer[last] = 0x5A;
  EXPECT_EQ(HexOf(cursor.CalcRecordHash(buffer.data())),
            PythonHash(buffer, cursor.PhysicalRecordSize(),
                       {{secret.Offset, secret.DataSize + 1u}, {note.Offset, note.DataSize + 1u}}));
  EXPECT_NE(cursor.CalcRecordHash(buffer.data()), cursor.CalcRecordHash(clean.data()));
  // SameRecordHash has to give the same verdict as comparing two calculated hashes, here for a
  // difference that counts and below for ones that do not.
  EXPECT_FALSE(cursor.SameRecordHash(buffer.data(), clean.data()));

  // Only the zeroed fields differing: the same hash.
  std::vector<uint8_t> other = clean;
  // Both differences, in the memo's data and in Secret, fall inside zeroed ranges.
  other[note.Offset + 1] = 9;
  cursor.PutField(2, other.data(), "\x06\x00\x00\x00", false, false);
  EXPECT_EQ(cursor.CalcRecordHash(other.data()), cursor.CalcRecordHash(clean.data()));
  EXPECT_TRUE(cursor.SameRecordHash(other.data(), clean.data()));
}

}  // namespace
}  // namespace zeltim::test
