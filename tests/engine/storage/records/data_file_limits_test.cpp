/*
 * Tries the two checks that decide whether a data file's sizes are usable: HeaderLimitsAreSound
 * for the numbers in the header and FieldLayoutIsSound for field definitions against that header.
 * Starting from a header that passes, a case changes one number or supplies a field list, often
 * with values on both sides of a limit, and compares the verdict. The checks work on plain
 * structures, so no file is involved.
 */
#include "engine/storage/records/data_file_limits.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/storage/records/data_header.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {
namespace {

// The field count of 2 is not compared with the lists given to FieldLayoutIsSound: lists of one
// field pass with it.
TDataHeader SoundHeader() {
  TDataHeader h;
  h.RecordLength = 40;
  h.FieldCount = 2;
  h.NextEndingRecord = 1;
  h.IndexPageSize = 4096;
  h.BlobBlockSize = 512;
  return h;
}

TEST(DataFileLimits, HeaderNumbersOutsideTheirRangesAreRefused) {
  EXPECT_TRUE(HeaderLimitsAreSound(SoundHeader()));
  struct Case {
    const char* What;
    std::function<void(TDataHeader&)> Change;
    bool Sound;
  };
  // The record length must be a multiple of 8 from 32 to 65528: 24 would not even cover the 25
  // bytes before the first field, and 65528 is the largest such multiple that fits in 16 bits. The
  // BLOB block size follows the same rule of 8 between 64 and 65536 but need not be a power of
  // two, as 520 shows.
  const Case cases[] = {
      {"1024 fields", [](TDataHeader& h) { h.FieldCount = 1024; }, true},
      {"1025 fields", [](TDataHeader& h) { h.FieldCount = 1025; }, false},
      {"256 BLOB fields", [](TDataHeader& h) { h.BlobFieldCount = 256; }, true},
      {"257 BLOB fields", [](TDataHeader& h) { h.BlobFieldCount = 257; }, false},
      {"record length 65528", [](TDataHeader& h) { h.RecordLength = 65528; }, true},
      {"record length 65536 - 1", [](TDataHeader& h) { h.RecordLength = 65535; }, false},
      {"record length not a multiple of 8", [](TDataHeader& h) { h.RecordLength = 44; }, false},
      {"record length 0", [](TDataHeader& h) { h.RecordLength = 0; }, false},
      {"record length 24", [](TDataHeader& h) { h.RecordLength = 24; }, false},
      {"record length 32", [](TDataHeader& h) { h.RecordLength = 32; }, true},
      {"no next record", [](TDataHeader& h) { h.NextEndingRecord = 0; }, false},
      {"negative next record", [](TDataHeader& h) { h.NextEndingRecord = -5; }, false},
      {"page 1024", [](TDataHeader& h) { h.IndexPageSize = 1024; }, true},
      {"page 1023", [](TDataHeader& h) { h.IndexPageSize = 1023; }, false},
      {"page 16384", [](TDataHeader& h) { h.IndexPageSize = 16384; }, true},
      {"page 16385", [](TDataHeader& h) { h.IndexPageSize = 16385; }, false},
      {"block 64", [](TDataHeader& h) { h.BlobBlockSize = 64; }, true},
      {"block 63", [](TDataHeader& h) { h.BlobBlockSize = 63; }, false},
      {"block 65536", [](TDataHeader& h) { h.BlobBlockSize = 65536; }, true},
      {"block 65537", [](TDataHeader& h) { h.BlobBlockSize = 65537; }, false},
      {"negative block", [](TDataHeader& h) { h.BlobBlockSize = -512; }, false},
      {"block 520", [](TDataHeader& h) { h.BlobBlockSize = 520; }, true},
      {"block not a multiple of 8", [](TDataHeader& h) { h.BlobBlockSize = 516; }, false},
  };
  for (const Case& c : cases) {
    TDataHeader h = SoundHeader();
    c.Change(h);
    EXPECT_EQ(HeaderLimitsAreSound(h), c.Sound) << c.What;
  }
}

// The data size is given by hand instead of being computed, so a case can state one that the type
// does not have.
TFieldDefinition Field(uint8_t DataType, uint16_t Length, uint16_t DataSize, uint16_t Offset) {
  TFieldDefinition f;
  f.DataType = DataType;
  f.Length = Length;
  f.DataSize = DataSize;
  f.Offset = Offset;
  return f;
}

TEST(DataFileLimits, FieldsMustLieInsideTheRecord) {
  const TDataHeader h = SoundHeader();  // 40 bytes
  struct Case {
    const char* What;
    std::vector<TFieldDefinition> Fields;
    bool Sound;
  };
  // A field takes its data size plus one byte. From offset 25 a value of 14 bytes ends at 25 + 1 +
  // 14 = 40, the record length, and 15 would end at 41. In the last case either field alone would
  // end at 34, but together they need 25 + 2 * 9 = 43.
  const Case cases[] = {
      {"two fields that fit", {Field(dtInteger, 0, 4, 25), Field(dtString, 5, 6, 30)}, true},
      {"value ends at the record's end", {Field(dtBytes, 14, 14, 25)}, true},
      {"value one byte past the end", {Field(dtBytes, 15, 15, 25)}, false},
      {"offset inside the record prefix", {Field(dtInteger, 0, 4, 20)}, false},
      {"offset far beyond", {Field(dtInteger, 0, 4, 60000)}, false},
      {"size that the type does not give", {Field(dtInteger, 0, 1, 38)}, false},
      {"fields that together overflow",
       {Field(dtBytes, 8, 8, 25), Field(dtBytes, 8, 8, 25)},
       false},
  };
  for (const Case& c : cases) {
    std::vector<const TFieldDefinition*> pointers;
    // Bound by reference, so the pointers refer to the case's own fields, which outlive the call.
    for (const TFieldDefinition& f : c.Fields) pointers.push_back(&f);
    EXPECT_EQ(FieldLayoutIsSound(h, pointers), c.Sound) << c.What;
  }
}

// The BLOB field count in the header decides whether the BLOB file is opened: one that
// disagrees with the definitions would leave a table that opens without its BLOB file.
TEST(DataFileLimits, BlobFieldCountMatchesTheDefinitions) {
  TDataHeader h = SoundHeader();
  const TFieldDefinition blob = Field(dtBlob, 0, 8, 25);
  const std::vector<const TFieldDefinition*> fields{&blob};
  for (const uint16_t count : {0, 1, 2}) {
    h.BlobFieldCount = count;
    EXPECT_EQ(FieldLayoutIsSound(h, fields), count == 1) << count;
  }
}

}  // namespace
}  // namespace zeltim
