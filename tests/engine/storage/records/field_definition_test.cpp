/*
 * Pins the byte image of a field definition from both directions and the two built-in pseudo
 * fields. One sample definition with a distinctive value in its stored members is encoded and
 * compared with literal offsets, then encoded again and decoded into a fresh definition. Members
 * that exist in memory alone must neither reach the image nor be changed by decoding. Oversized
 * texts are tried on the way in and oversized length bytes on the way out, since a slot's capacity
 * has to hold in both directions.
 */
#include "engine/storage/records/field_definition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/storage/values/field_types.h"

namespace zeltim {
namespace {

using TFieldImage = std::array<uint8_t, FIELD_DEFINITION_SIZE>;

// Copies a slice into a vector so that it compares with a literal list and gtest can print both.
// Nothing checks the range: At + Count must not pass the end of the image.
std::vector<uint8_t> Bytes(const TFieldImage& Image, size_t At, size_t Count) {
  return std::vector<uint8_t>(Image.begin() + At, Image.begin() + At + Count);
}

// Builds the stored form of a text, a length byte followed by the characters, so "99" becomes 2,
// '9', '9'. The length is cast to one byte, so Text must not exceed 255 characters.
std::vector<uint8_t> ShortString(const std::string& Text) {
  std::vector<uint8_t> result(Text.size() + 1);
  result[0] = uint8_t(Text.size());
  std::copy(Text.begin(), Text.end(), result.begin() + 1);
  return result;
}

// The two-byte numbers have differing high and low bytes, so a swapped byte order or a neighbour's
// value at the wrong offset shows up in the comparison.
TFieldDefinition SampleDefinition() {
  TFieldDefinition d;
  d.FieldNum = 0x0102;
  d.FieldName = "Amount";
  d.Description = "Net amount";
  d.DataType = dtBCD;
  d.SubType = 0x07;
  d.Length = 0x0A0B;
  d.Decimals = 4;
  d.DataSize = 0x0C0D;
  d.DataDecimals = 5;
  d.Offset = 0x0E0F;
  d.Required = true;
  d.CharCase = fcUpperCase;
  d.Minimum = "-1.5";
  d.Maximum = "99";
  d.Default = "0";
  d.Compression = 6;
  d.Hidden = true;
  // In-memory companions: none of them may reach the image.
  d.ExpressionField = true;
  // The address belongs to no object; it just has to differ from null, and nothing may read
  // through it or free it.
  d.ExpressionTokens = reinterpret_cast<TExpToken*>(uintptr_t{0x12345678});
  d.FieldOrigin = "ledger.amount";
  d.OriginFieldNum = 0x3333;
  d.FieldPos = 0x4444;
  d.FieldDatabaseOrigin = "books";
  return d;
}

TEST(FieldDefinition, ImageHasStoredFieldsAtTheirOffsetsAndZerosElsewhere) {
  TFieldImage image;
  // A non-zero fill proves that the encoder itself clears the bytes it has no value for, instead
  // of relying on a buffer that was zero already.
  image.fill(0xAA);
  EncodeFieldDefinition(SampleDefinition(), image);

  EXPECT_EQ(Bytes(image, 0, 2), (std::vector<uint8_t>{0x02, 0x01}));
  EXPECT_EQ(Bytes(image, 2, 7), ShortString("Amount"));
  // The name's slot holds a length byte and up to 60 characters, 2 + 61 = 63, which is where the
  // description starts. The later texts have room for 100, so their slots are 101 bytes apart:
  // 176, 277, 378, 479.
  EXPECT_EQ(Bytes(image, 63, 11), ShortString("Net amount"));
  EXPECT_EQ(image[164], dtBCD);
  EXPECT_EQ(image[165], 0x07);
  EXPECT_EQ(Bytes(image, 166, 2), (std::vector<uint8_t>{0x0B, 0x0A}));
  EXPECT_EQ(image[168], 4);
  EXPECT_EQ(Bytes(image, 169, 2), (std::vector<uint8_t>{0x0D, 0x0C}));
  EXPECT_EQ(image[171], 5);
  EXPECT_EQ(Bytes(image, 172, 2), (std::vector<uint8_t>{0x0F, 0x0E}));
  EXPECT_EQ(image[174], 1);
  EXPECT_EQ(image[175], 2);
  EXPECT_EQ(Bytes(image, 176, 5), ShortString("-1.5"));
  EXPECT_EQ(Bytes(image, 277, 3), ShortString("99"));
  EXPECT_EQ(Bytes(image, 378, 2), ShortString("0"));
  EXPECT_EQ(image[479], 6);
  EXPECT_EQ(image[485], 1);

  // Every other byte is zero: the unused parts of the short strings and the in-memory
  // fields (480 to 484, 486 to 767).
  std::vector<bool> used(FIELD_DEFINITION_SIZE, false);
  // Pairs of offset and byte count. {2, 7} is the length byte and six letters of "Amount"; {164,
  // 12} covers the run of small members from DataType to CharCase in one piece.
  for (auto [at, count] : std::vector<std::pair<size_t, size_t>>{
           {0, 2}, {2, 7}, {63, 11}, {164, 12}, {176, 5}, {277, 3}, {378, 2}, {479, 1}, {485, 1}})
    for (size_t i = at; i < at + count; ++i) used[i] = true;
  for (size_t i = 0; i < FIELD_DEFINITION_SIZE; ++i)
    if (!used[i]) {
      EXPECT_EQ(image[i], 0) << "byte " << i;
    }
}

TEST(FieldDefinition, DecodeRestoresStoredFieldsAndLeavesInMemoryOnes) {
  const TFieldDefinition source = SampleDefinition();
  TFieldImage image;
  EncodeFieldDefinition(source, image);

  TFieldDefinition target;
  // Values set before decoding, to show below that the decoder leaves them alone.
  target.FieldPos = 7;
  target.FieldOrigin = "kept";
  DecodeFieldDefinition(image, target);
  EXPECT_EQ(target.FieldNum, source.FieldNum);
  EXPECT_EQ(target.FieldName, source.FieldName);
  EXPECT_EQ(target.Description, source.Description);
  EXPECT_EQ(target.DataType, source.DataType);
  EXPECT_EQ(target.SubType, source.SubType);
  EXPECT_EQ(target.Length, source.Length);
  EXPECT_EQ(target.Decimals, source.Decimals);
  EXPECT_EQ(target.DataSize, source.DataSize);
  EXPECT_EQ(target.DataDecimals, source.DataDecimals);
  EXPECT_EQ(target.Offset, source.Offset);
  EXPECT_EQ(target.Required, source.Required);
  EXPECT_EQ(target.CharCase, source.CharCase);
  EXPECT_EQ(target.Minimum, source.Minimum);
  EXPECT_EQ(target.Maximum, source.Maximum);
  EXPECT_EQ(target.Default, source.Default);
  EXPECT_EQ(target.Compression, source.Compression);
  EXPECT_EQ(target.Hidden, source.Hidden);
  // The source had an expression and a token pointer, yet the target keeps its own defaults
  // because neither is stored.
  EXPECT_FALSE(target.ExpressionField);
  EXPECT_EQ(target.ExpressionTokens, nullptr);
  EXPECT_EQ(target.FieldPos, 7);
  EXPECT_EQ(target.FieldOrigin, "kept");
}

TEST(FieldDefinition, TextsAreCutOnWriteAndLengthBytesClampedOnRead) {
  TFieldDefinition d;
  d.FieldName = std::string(70, 'N');
  d.Default = std::string(150, 'D');
  TFieldImage image;
  EncodeFieldDefinition(d, image);
  // The length byte holds the length after the cut, 60 of 70 and 100 of 150, so a reader never
  // sees a count larger than the slot.
  EXPECT_EQ(image[2], 60);
  EXPECT_EQ(image[378], 100);

  // A damaged file claims 255 characters; only the slot's capacity is read.
  image.fill('x');
  // The three counts are far above, one above and well above their capacities of 60, 100 and 100.
  // Without the clamp each text would run on into the slot behind it.
  image[2] = 255;
  image[63] = 101;
  image[176] = 200;
  TFieldDefinition read;
  DecodeFieldDefinition(image, read);
  EXPECT_EQ(read.FieldName, std::string(60, 'x'));
  EXPECT_EQ(read.Description, std::string(100, 'x'));
  EXPECT_EQ(read.Minimum, std::string(100, 'x'));
}

// The pseudo fields describe parts of the record's own prefix: the ID takes bytes 5 to 8 and the
// hash 9 to 24. Their numbers come from the top of the 16-bit range, and that is what sets them
// apart from a field numbered 1.
TEST(FieldDefinition, PseudoFields) {
  const TFieldDefinition id = MakeRecordIDField();
  EXPECT_EQ(id.FieldNum, 0xFFFF);
  EXPECT_EQ(id.FieldName, "RecordID");
  EXPECT_EQ(id.DataType, dtInteger);
  EXPECT_EQ(id.SubType, 0);
  EXPECT_EQ(id.Length, 0);
  EXPECT_EQ(id.DataSize, 4);
  EXPECT_EQ(id.Offset, 5);
  EXPECT_TRUE(IsPseudoField(id));

  const TFieldDefinition hash = MakeRecordHashField();
  EXPECT_EQ(hash.FieldNum, 0xFFFE);
  EXPECT_EQ(hash.FieldName, "RecordHash");
  EXPECT_EQ(hash.DataType, dtBytes);
  EXPECT_EQ(hash.SubType, stRecordHash);
  EXPECT_EQ(hash.Length, 16);
  EXPECT_EQ(hash.DataSize, 16);
  EXPECT_EQ(hash.Offset, 9);
  EXPECT_EQ(hash.Decimals, 0);
  EXPECT_FALSE(hash.Required);
  EXPECT_TRUE(IsPseudoField(hash));

  TFieldDefinition plain;
  plain.FieldNum = 1;
  EXPECT_FALSE(IsPseudoField(plain));
}

}  // namespace
}  // namespace zeltim
