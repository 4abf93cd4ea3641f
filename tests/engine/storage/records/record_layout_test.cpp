/*
 * Checks the fixed prefix of a record and the access to the fields behind it, on plain byte
 * vectors. The prefix is the status at byte 0, a number at 1, the record ID at 5 and the hash at
 * 9; fields start at 25. Setters are checked against raw bytes as well as getters, so a matching
 * error in both cannot hide.
 */
#include "engine/storage/records/record_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {
namespace {

TEST(RecordLayout, HeaderBytesAreLittleEndianAtTheirOffsets) {
  std::vector<uint8_t> record(32, 0);
  SetRecordStatus(record.data(), RECORD_CACHED);
  SetOriginalNumber(record.data(), 0x01020304);
  // A negative ID shows that the sign survives: -2 is stored as FE FF FF FF.
  SetRecordID(record.data(), -2);
  TMD5Digest hash;
  for (size_t i = 0; i < 16; ++i) hash.Bytes[i] = uint8_t(0x80 + i);
  SetRecordHash(record.data(), hash);

  const std::vector<uint8_t> head(record.begin(), record.begin() + 9);
  EXPECT_EQ(head, (std::vector<uint8_t>{3, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF}));
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(record[9 + i], 0x80 + i);
  EXPECT_EQ(GetRecordStatus(record.data()), RECORD_CACHED);
  EXPECT_EQ(GetOriginalNumber(record.data()), 0x01020304);
  EXPECT_EQ(GetRecordID(record.data()), -2);
  EXPECT_EQ(GetRecordHash(record.data()), hash);
  // The setters must stay inside the 25-byte prefix.
  for (size_t i = 25; i < record.size(); ++i) EXPECT_EQ(record[i], 0);
}

TEST(RecordLayout, FreeRecordLinksToThePreviousHead) {
  std::vector<uint8_t> record(32, 0);
  SetOriginalNumber(record.data(), 12);
  EXPECT_EQ(GetNextFreeNumber(record.data()), 0);  // in use: no link
  // The link to the next free record takes the place of the original number, so 12 is lost and
  // both getters answer 7 afterwards.
  MarkRecordFree(record.data(), 7);
  EXPECT_EQ(GetRecordStatus(record.data()), RECORD_FREE);
  EXPECT_EQ(GetNextFreeNumber(record.data()), 7);
  EXPECT_EQ(GetOriginalNumber(record.data()), 7);
}

TEST(RecordLayout, FieldFlagsAndValuesAndPseudoFields) {
  std::vector<uint8_t> record(40, 0);
  TFieldDefinition f;
  f.FieldNum = 1;
  f.DataType = dtInteger;
  f.DataSize = 4;
  f.Offset = 25;
  // An ordinary field has a flag byte at its Offset and its value one byte later, here at 25 and
  // 26.
  EXPECT_FALSE(FieldHasValue(record.data(), f));
  SetFieldHasValue(record.data(), f, true);
  EXPECT_EQ(record[25], FIELD_HAS_VALUE);
  EXPECT_EQ(FieldValue(record.data(), f), record.data() + 26);
  SetFieldHasValue(record.data(), f, false);
  EXPECT_EQ(record[25], FIELD_BLANK);

  const TFieldDefinition id = MakeRecordIDField();
  SetRecordID(record.data(), 99);
  // Pseudo fields have no flag byte: they always count as having a value, and that value starts at
  // Offset itself, at 5 and not 6.
  EXPECT_TRUE(FieldHasValue(record.data(), id));
  EXPECT_EQ(FieldValue(record.data(), id), record.data() + 5);
  SetFieldHasValue(record.data(), id, false);  // no flag byte to clear
  EXPECT_EQ(GetRecordID(record.data()), 99);
  EXPECT_EQ(FieldValue(record.data(), MakeRecordHashField()), record.data() + 9);
}

TEST(RecordLayout, HashCoversTheFieldsWithChosenOnesZeroed) {
  std::vector<uint8_t> record(40, 0);
  for (size_t i = 25; i < 40; ++i) record[i] = uint8_t(i);
  SetRecordID(record.data(), 5);  // the prefix never counts
  EXPECT_EQ(CalcRecordHash(record), DigestOfBuffer(record.data() + 25, 15));

  TFieldDefinition blob;
  blob.Offset = 30;
  blob.DataSize = 8;
  // With its flag byte this field would need bytes 36 to 44 of a 40-byte record. It is skipped as
  // a whole, so byte 39 keeps its value in the expected digest.
  TFieldDefinition outside;  // lies past the record: ignored
  outside.Offset = 36;
  outside.DataSize = 8;
  const TFieldDefinition* zeroed[] = {&blob, &outside};
  std::vector<uint8_t> expected(record.begin() + 25, record.end());
  // The flag byte is zeroed along with the eight data bytes, so the range is 30 to 38.
  for (size_t i = 30; i < 39; ++i) expected[i - 25] = 0;
  EXPECT_EQ(CalcRecordHash(record, zeroed), DigestOfBuffer(expected.data(), expected.size()));
  EXPECT_EQ(record[30], 30);  // the record itself is untouched
}

// Exact multiples of eight stay as they are. 25 + 65503 = 65528 is one; a single byte more gives
// 65536, which no longer fits 16 bits.
TEST(RecordLayout, RecordLengthRoundsUpToEight) {
  EXPECT_EQ(RecordLengthFor(25), 32u);
  EXPECT_EQ(RecordLengthFor(32), 32u);
  EXPECT_EQ(RecordLengthFor(25 + 65503), 65528u);
  EXPECT_EQ(RecordLengthFor(25 + 65504), 65536u);
}

}  // namespace
}  // namespace zeltim
