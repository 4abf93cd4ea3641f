// Field values in a cursor's record buffers: puts and gets per type (strings cut, trimmed,
// cased and NULL when empty, Booleans normalised, BLOB flags), the record header's
// pseudo-fields, computed fields and the computed-field callback.
#include <cstring>

#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/engine/cursor/core/record_buffer_fixture.h"

namespace zeltim::test {
namespace {

// Puts values into raw record buffers through a TDataCursor and checks what comes back, looking at
// the bytes themselves where the layout matters. The tests share the columns of ValueFields, whose
// order has to match these enumerators, because the enumerators serve as one-based field
// positions. NewBuffer supplies a fresh buffer, PutField or a blob call fills it, and ValueOf
// reads a field back together with its blank flag. The computed-field tests replace the cursor's
// mapping first; from then on a field number is a position in that mapping and no longer one in
// the table.
enum : uint16_t { VARCHAR = 1, FIXED, UPPER, LOWER, FLAG, SMALL, MEMO, NUMBER };

// The list index is the enumerator minus 1, so a new column needs an enumerator at the same place.
std::vector<TFieldDefinition> ValueFields() {
  std::vector<TFieldDefinition> fields = {
      SampleField("VarText", dtString, 0, 10), SampleField("Fixed", dtString, stFixedChar, 5),
      SampleField("Upper", dtString, 0, 10),   SampleField("Lower", dtString, 0, 10),
      SampleField("Flag", dtBoolean),          SampleField("Small", dtSmallInt),
      SampleField("Memo", dtBlob, stMemo),     SampleField("Number", dtInteger)};
  fields[UPPER - 1].CharCase = fcUpperCase;
  fields[LOWER - 1].CharCase = fcLowerCase;
  return fields;
}

using FieldValuesTest = RecordBufferTest;

TEST_F(FieldValuesTest, StringsAreCutTrimmedCasedAndEmptyIsNull) {
  TDataCursor& cursor = OpenTypes(ValueFields(), TURKISH_LOCALE);
  const struct {
    uint16_t Field;
    const char* Put;
    const char* Stored;
    bool Blank;
  } cases[] = {
      {VARCHAR, "abc  ", "abc", false},
      {VARCHAR, "abcdefghijklmn", "abcdefghij", false},  // DataSize - 1 characters
      {VARCHAR, "", "", true},
      {VARCHAR, "   ", "", true},  // only blanks: empty after trimming
      {FIXED, "ab  ", "ab  ", false},
      {FIXED, "abcdefg", "abcde", false},
      {UPPER, "istanbul", "\xDDSTANBUL", false},  // Turkish dotted capital I
      {LOWER, "ISPARTA", "\xFDsparta", false},    // Turkish dotless small i
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer = NewBuffer(cursor);
    // Twelve letters fill even the ten-character columns to their end. Without this first put,
    // bytes left behind by a shorter text could not show up in the zero check below.
    cursor.PutField(c.Field, buffer.data(), "zzzzzzzzzzzz", false, false);
    cursor.PutField(c.Field, buffer.data(), c.Put, false, false);
    bool isBlank = false;
    const std::vector<uint8_t> value = ValueOf(cursor, buffer, c.Field, isBlank);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data())), c.Stored) << c.Put;
    EXPECT_EQ(isBlank, c.Blank) << c.Put;
    // The bytes after the text are zeros, not left over from the earlier value.
    const size_t length = std::strlen(c.Stored);
    // Counting starts at the text's length, so the terminating zero is checked too.
    for (size_t i = length; i < value.size(); ++i) EXPECT_EQ(value[i], 0) << c.Put << " " << i;
  }
}

TEST_F(FieldValuesTest, OtherTypesCopyTheirBytesAndNullZeroesThem) {
  TDataCursor& cursor = OpenTypes(ValueFields());
  std::vector<uint8_t> buffer = NewBuffer(cursor);
  const struct {
    uint16_t Field;
    uint16_t Put;
    uint16_t Stored;
  } cases[] = {{FLAG, 5, 1}, {FLAG, 0, 0}, {FLAG, 1, 1}, {SMALL, 0xFFFE, 0xFFFE}};
  for (const auto& c : cases) {
    // Both columns are handled as two bytes here, so one buffer serves Booleans and small integers
    // alike. A Boolean put as 5 reads back as 1, while the small integer 0xFFFE keeps its bits.
    uint8_t bytes[2];
    PutNativeValue<uint16_t>(bytes, c.Put);
    cursor.PutField(c.Field, buffer.data(), bytes, false, false);
    bool isBlank = true;
    EXPECT_EQ(GetNativeValue<uint16_t>(ValueOf(cursor, buffer, c.Field, isBlank).data()), c.Stored);
    EXPECT_FALSE(isBlank) << c.Put;  // a false Boolean is a value, not NULL
  }

  // A null data pointer puts NULL. The field still holds 0xFFFE from the last case, so the zero
  // read next must come from this put.
  cursor.PutField(SMALL, buffer.data(), nullptr, false, false);
  bool isBlank = false;
  EXPECT_EQ(GetNativeValue<uint16_t>(ValueOf(cursor, buffer, SMALL, isBlank).data()), 0);
  EXPECT_TRUE(isBlank);
  // The physical twin reaches the same field of a table cursor.
  cursor.PutPhysicalField(NUMBER, buffer.data(), "\x07\x00\x00\x00", false);
  // With a null destination the call reports just whether the field is blank.
  cursor.GetPhysicalField(NUMBER, buffer.data(), nullptr, isBlank);
  EXPECT_FALSE(isBlank);
}

// A BLOB column starts with a flag byte at its offset, followed by the four-byte reference. In the
// cases a negative reference stands for an open value and a positive one for stored blocks.
TEST_F(FieldValuesTest, BlobReferencesSetTheFlagOnlyForOpenValues) {
  TDataCursor& cursor = OpenTypes(ValueFields());
  const struct {
    const char* Case;
    int32_t Reference;
    bool BlobEmpty;
    // For open values the flag starts opposite to the expected result, so it has to change. For
    // block references BlobEmpty contradicts the flag, which shows that it is ignored there.
    uint8_t FlagBefore;
    uint8_t FlagAfter;
  } cases[] = {
      {"open and empty", -3, true, 1, 0},
      {"open with a value", -3, false, 0, 1},
      {"block reference keeps a NULL flag", 7, false, 0, 0},
      {"block reference keeps a value flag", 7, true, 1, 1},
  };
  const uint16_t offset = cursor.GetFieldDefinition(MEMO)->Offset;
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer = NewBuffer(cursor);
    // The flag is written straight into the buffer, because a put would apply the very rule under
    // test.
    buffer[offset] = c.FlagBefore;
    uint8_t reference[4];
    PutNativeValue<int32_t>(reference, c.Reference);
    cursor.PutField(MEMO, buffer.data(), reference, false, c.BlobEmpty);
    EXPECT_EQ(buffer[offset], c.FlagAfter) << c.Case;
    EXPECT_EQ(GetNativeValue<int32_t>(buffer.data() + offset + 1), c.Reference) << c.Case;
  }
  // NULL keeps the reference, so the blocks can still be found and freed.
  std::vector<uint8_t> buffer = NewBuffer(cursor);
  cursor.PutField(MEMO, buffer.data(), "\x09\x00\x00\x00", false, false);
  // A put of block reference 9 leaves the flag alone, so it is set by hand; otherwise the 0
  // expected after the NULL put would prove nothing.
  buffer[offset] = 1;
  cursor.PutField(MEMO, buffer.data(), nullptr, false, false);
  EXPECT_EQ(buffer[offset], 0);
  EXPECT_EQ(GetNativeValue<int32_t>(buffer.data() + offset + 1), 9);
}

TEST_F(FieldValuesTest, PseudoFieldsReadTheHeaderAndAreNeverWritten) {
  TDataCursor& cursor = OpenTypes(ValueFields());
  std::vector<uint8_t> buffer = NewBuffer(cursor);
  TDataCursor::PutRecordID(1234, buffer.data());
  TMD5Digest hash = DigestOfBuffer("x", 1);
  TDataCursor::PutRecordHash(hash, buffer.data());
  // A copy of the whole buffer lets one comparison show that the two puts below changed no byte
  // anywhere, not merely none in the header.
  const std::vector<uint8_t> before = buffer;

  uint8_t id[4];
  bool isBlank = true;
  cursor.GetField(RECORD_ID_FIELD_NUM, buffer.data(), id, isBlank);
  EXPECT_EQ(GetNativeValue<int32_t>(id), 1234);
  EXPECT_FALSE(isBlank);
  uint8_t digest[16];
  cursor.GetField(RECORD_HASH_FIELD_NUM, buffer.data(), digest, isBlank);
  EXPECT_EQ(std::memcmp(digest, hash.Bytes.data(), 16), 0);

  cursor.PutField(RECORD_ID_FIELD_NUM, buffer.data(), "\x01\x00\x00\x00", false, false);
  cursor.PutField(RECORD_HASH_FIELD_NUM, buffer.data(), nullptr, false, false);
  EXPECT_EQ(buffer, before);
  // 99 is neither a visible position nor a pseudo-field, so the lookup raises an error even though
  // no destination is given.
  EXPECT_EQ(ErrorCodeOf([&] { cursor.GetField(99, buffer.data(), nullptr, isBlank); }),
            ZELTIM_OUTOFRANGE);
}

TEST_F(FieldValuesTest, ComputedFieldsAreWrittenOnlyOnRequest) {
  TDataCursor& cursor = OpenTypes(ValueFields());
  std::vector<TFieldDefinition> mapping = {*cursor.GetFieldDefinitionByPos(NUMBER),
                                           SampleField("Total", dtInteger)};
  // No expression tokens are attached, so a value in this field can come from a put alone.
  mapping[1].ExpressionField = true;
  cursor.SetFieldMapping(mapping);
  std::vector<uint8_t> buffer = NewBuffer(cursor);
  bool isBlank = false;
  // The fourth argument decides: with false the put to a computed field is silently ignored and
  // the field stays blank, with true the 5 is stored.
  cursor.PutField(2, buffer.data(), "\x05\x00\x00\x00", false, false);
  cursor.GetField(2, buffer.data(), nullptr, isBlank);
  EXPECT_TRUE(isBlank);
  cursor.PutField(2, buffer.data(), "\x05\x00\x00\x00", true, false);
  EXPECT_EQ(GetNativeValue<int32_t>(ValueOf(cursor, buffer, 2, isBlank).data()), 5);
  EXPECT_FALSE(isBlank);
}

TEST_F(FieldValuesTest, ComputedFieldsAreRecomputedOnEveryPut) {
  TDataCursor& cursor = OpenTypes(ValueFields());
  // Name = the memo's text, Total = Amount + 1, over the physical memo and number.
  std::vector<TFieldDefinition> mapping = {
      *cursor.GetFieldDefinitionByPos(MEMO), *cursor.GetFieldDefinitionByPos(NUMBER),
      SampleField("Name", dtString, 0, 512), SampleField("Total", dtInteger)};
  // The tokens live on the stack and the mapping takes their addresses, so they must outlast every
  // put that computes from them.
  TExpToken memo, amount, one, total;
  memo.SetTokenType(etFIELD);
  // Field numbers in the tokens are positions in the new mapping: 1 is the memo and 2 the number,
  // although the table has them at 7 and 8.
  memo.SetFieldNumber(1);
  memo.SetDataType(dtBlob);
  memo.SetSubType(stMemo);
  amount.SetTokenType(etFIELD);
  amount.SetFieldNumber(2);
  amount.SetDataType(dtInteger);
  amount.SetDataSize(4);
  one.SetTokenType(etCONST);
  one.SetDataType(dtInteger);
  one.SetDataSize(4);
  PutNativeValue<int32_t>(one.Value(), 1);
  total.SetTokenType(etBINARY);
  total.SetTokenOperator(eoADD);
  total.SetDataType(dtInteger);
  total.SetDataSize(4);
  total.SetLeftExpToken(&amount);
  total.SetRightExpToken(&one);
  // These numbers do not address the columns in the calls below, which use the positions 3 and 4.
  mapping[2].FieldNum = 1001;
  mapping[3].FieldNum = 1002;
  mapping[2].ExpressionField = true;
  mapping[2].ExpressionTokens = &memo;
  mapping[3].ExpressionField = true;
  mapping[3].ExpressionTokens = &total;
  cursor.SetFieldMapping(mapping);
  std::vector<uint8_t> buffer = NewBuffer(cursor);

  std::string text;
  // The text stops growing at 480 bytes and one line adds at most 8, so it stays below the 512
  // characters of the computed string.
  for (int i = 0; text.size() < 480; ++i) text += "line " + std::to_string(i) + "\n";
  TBlobValues blobs(cursor);
  int32_t size = 0;
  blobs.OpenBlob(1, buffer.data(), BLOB_OPEN_READ_WRITE, false, false, size);
  blobs.PutBlob(1, buffer.data(), 0, text.data(), static_cast<int32_t>(text.size()), false);
  // Putting 5 into the number yields 5 + 1 = 6 in position 4, without any put to that position.
  cursor.PutField(2, buffer.data(), "\x05\x00\x00\x00", false, false);
  bool isBlank = true;
  EXPECT_EQ(GetNativeValue<int32_t>(ValueOf(cursor, buffer, 4, isBlank).data()), 6);
  EXPECT_FALSE(isBlank);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ValueOf(cursor, buffer, 3, isBlank).data())),
            text);

  // 0x29 is 41, so the total must follow to 42. The NULL put after it makes the sum NULL as well.
  cursor.PutField(2, buffer.data(), "\x29\x00\x00\x00", false, false);
  EXPECT_EQ(GetNativeValue<int32_t>(ValueOf(cursor, buffer, 4, isBlank).data()), 42);
  cursor.PutField(2, buffer.data(), nullptr, false, false);
  ValueOf(cursor, buffer, 4, isBlank);
  EXPECT_TRUE(isBlank);
  blobs.FreeAllBlobs(true);
}

TEST_F(FieldValuesTest, TheFieldCallbackLoadsStringsAndWholeMemos) {
  TDataCursor& cursor = OpenTypes(ValueFields());
  std::vector<uint8_t> buffer = NewBuffer(cursor);
  TExpToken token;

  // A NULL memo is the empty text.
  token.SetFieldNumber(MEMO);
  // The callback is called directly, with the cursor as its client data, and leaves its answer in
  // the token.
  ASSERT_TRUE(TDataCursor::EvaluateComputedFieldToken(&cursor, buffer.data(), &token));
  EXPECT_TRUE(token.IsNull());
  // The size counts the terminating zero, so empty text has size 1.
  EXPECT_EQ(token.DataSize(), 1);

  // A memo of several kilobytes comes whole, with its terminating zero.
  std::string text;
  for (int i = 0; text.size() < 6000; ++i) text += "line " + std::to_string(i) + "\n";
  TBlobValues blobs(cursor);
  int32_t size = 0;
  blobs.OpenBlob(MEMO, buffer.data(), BLOB_OPEN_READ_WRITE, false, false, size);
  blobs.PutBlob(MEMO, buffer.data(), 0, text.data(), static_cast<int32_t>(text.size()), false);
  ASSERT_TRUE(TDataCursor::EvaluateComputedFieldToken(&cursor, buffer.data(), &token));
  EXPECT_FALSE(token.IsNull());
  ASSERT_EQ(token.DataSize(), static_cast<int32_t>(text.size() + 1));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(token.Value())), text);
  // The callback's own open was closed again: the value is still open once, for the writer.
  EXPECT_TRUE(blobs.ValidBlobHandle(MEMO, buffer.data(), false));
  blobs.FreeAllBlobs(true);

  cursor.PutField(VARCHAR, buffer.data(), "kalem", false, false);
  // The token still carries the long memo. Size 6, five letters and the zero, shows that the
  // callback replaces what an earlier call left.
  token.SetFieldNumber(VARCHAR);
  ASSERT_TRUE(TDataCursor::EvaluateComputedFieldToken(&cursor, buffer.data(), &token));
  EXPECT_EQ(token.DataSize(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(token.Value())), "kalem");
  EXPECT_FALSE(token.IsNull());

  // Nothing was put into this column, so the same token has to switch from a value to NULL.
  token.SetFieldNumber(NUMBER);
  ASSERT_TRUE(TDataCursor::EvaluateComputedFieldToken(&cursor, buffer.data(), &token));
  EXPECT_TRUE(token.IsNull());
}

}  // namespace
}  // namespace zeltim::test
