/*
 * Tests small helpers that turn engine codes into text, classify characters, step a counter,
 * change flag bits and scramble bytes. The tests are independent and keep no state between them.
 * Several also try codes just outside the valid range, where the helpers answer with an empty text
 * or false instead of failing.
 */
#include <gtest/gtest.h>

#include "engine/storage/crypto/scramble_bytes.h"
#include "engine/storage/text/char_classes.h"
#include "engine/storage/text/data_type_text.h"
#include "engine/storage/text/plan_texts.h"
#include "engine/storage/text/stop_words.h"
#include "engine/storage/text/version_text.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/flag_bits.h"
#include "engine/storage/values/sequence_value.h"

namespace zeltim {
namespace {

TEST(EngineTexts, DataTypeSQLText) {
  struct Case {
    uint8_t Type, SubType;
    uint16_t Size;
    uint8_t Decimals;
    const char* Expected;
  };
  // String sizes include one extra byte: 21 gives VARCHAR(20), and for wide characters (21 - 1) /
  // 2 = 10. Byte types show their size unchanged, and DECIMAL takes its second number from
  // Decimals. The last three types have no name and give an empty text.
  const Case cases[] = {
      {dtString, stNone, 21, 0, "VARCHAR(20)"},
      {dtString, stFixedChar, 11, 0, "CHAR(10)"},
      {dtString, stWideChar, 21, 0, "WIDECHAR(10)"},
      {dtString, stGUID, 39, 0, "GUID"},
      {dtDate, 0, 4, 0, "DATE"},
      {dtBlob, stMemo, 8, 0, "MEMO"},
      {dtBlob, stGraphic, 8, 0, "GRAPHIC"},
      {dtBlob, 0, 8, 0, "BLOB"},
      {dtBoolean, 0, 2, 0, "BOOLEAN"},
      {dtSmallInt, 0, 2, 0, "SMALLINT"},
      {dtInteger, stAutoInc, 4, 0, "AUTOINC"},
      {dtInteger, 0, 4, 0, "INTEGER"},
      {dtFloat, stCurrency, 8, 0, "MONEY"},
      {dtFloat, 0, 8, 0, "FLOAT"},
      {dtBCD, 0, 34, 4, "DECIMAL(0,4)"},
      {dtBytes, 0, 16, 0, "BYTES(16)"},
      {dtTime, 0, 4, 0, "TIME"},
      {dtTimestamp, 0, 8, 0, "TIMESTAMP"},
      {dtWord, 0, 2, 0, "WORD"},
      {dtVarBytes, 0, 100, 0, "VARBYTES(100)"},
      {dtLargeInt, 0, 8, 0, "LARGEINT"},
      {0, 0, 0, 0, ""},
      {13, 0, 4, 0, ""},
      {19, 0, 4, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DataTypeSQLText(c.Type, c.SubType, c.Size, c.Decimals), c.Expected) << c.Expected;
  }
}

TEST(EngineTexts, PlanTexts) {
  EXPECT_EQ(OptimizeLevelText(0), "UN-OPTIMIZED");
  EXPECT_EQ(OptimizeLevelText(2), "OPTIMIZED");
  EXPECT_EQ(OptimizeLevelText(3), "");
  EXPECT_EQ(JoinTypeText(2), "LEFT OUTER JOIN");
  EXPECT_EQ(JoinTypeText(-1), "");
  // Merge codes start at 1, so 0 is as nameless as 7.
  EXPECT_EQ(MergeTypeText(0), "");
  EXPECT_EQ(MergeTypeText(1), "UNION");
  EXPECT_EQ(MergeTypeText(6), "EXCEPT ALL");
  EXPECT_EQ(MergeTypeText(7), "");
}

TEST(EngineTexts, Versions) {
  EXPECT_EQ(VersionToStr(0), "1.00");
  EXPECT_EQ(VersionToStr(3), "1.08");
  EXPECT_EQ(VersionToStr(6), "4.00");
  EXPECT_EQ(VersionToStr(7), "");
  EXPECT_TRUE(ValidVersion(6));
  EXPECT_FALSE(ValidVersion(7));
  EXPECT_FALSE(ValidVersion(255));
}

TEST(EngineTexts, StopWords) {
  const auto& words = DefaultStopWords();
  // Fatal on a wrong size, because the lines below index into the list.
  ASSERT_EQ(words.size(), 22u);
  EXPECT_EQ(words.front(), "A");
  EXPECT_EQ(words[12], "THAT");
  EXPECT_EQ(words.back(), "WILL");
}

TEST(EngineTexts, CharacterClasses) {
  for (int code = 0; code < 256; ++code) {
    // Plain char may be signed, making codes from 128 up negative, so the upper range is tested on
    // code. Byte 255 is left out of the identifier characters.
    const char c = static_cast<char>(code);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    EXPECT_EQ(IsIdentStartChar(c), letter || c == '_' || (code >= 128 && code <= 254)) << code;
    EXPECT_EQ(IsIdentChar(c), IsIdentStartChar(c) || (c >= '0' && c <= '9')) << code;
  }
  EXPECT_TRUE(IsIdentExtraChar('@'));
  EXPECT_FALSE(IsIdentExtraChar('#'));
  for (char c : std::string("*+,-./:;<=>\\`")) EXPECT_TRUE(IsTextBreakChar(c)) << c;
  for (char c : std::string(" a0_'\"()")) EXPECT_FALSE(IsTextBreakChar(c)) << c;

  // The length is explicit because the text holds a zero byte, at which a plain literal would end.
  // Six characters with 'a' twice give five members.
  TCharSet set =
      TextToCharSet(std::string("cab\0\xFF"
                                "a",
                                6));
  EXPECT_EQ(set.count(), 5u);
  EXPECT_EQ(CharSetToText(set), "abc\xFF");  // character 0 is never listed
}

TEST(EngineTexts, CountersAndFlags) {
  EXPECT_EQ(NextSequenceValue(0), 1);
  EXPECT_EQ(NextSequenceValue(41), 42);
  // The largest 32-bit value restarts at 1 instead of overflowing, and a negative one does the
  // same.
  EXPECT_EQ(NextSequenceValue(2147483647), 1);
  EXPECT_EQ(NextSequenceValue(-7), 1);

  int32_t flags = 0;
  ChangeFlagBit(flags, 31, true);
  ChangeFlagBit(flags, 33, true);  // bit 1
  EXPECT_EQ(static_cast<uint32_t>(flags), 0x80000002u);
  EXPECT_TRUE(IsFlagBitSet(flags, 1));
  // Bit numbers are taken modulo 32, so 63 means bit 31.
  EXPECT_TRUE(IsFlagBitSet(flags, 63));
  ChangeFlagBit(flags, 31, false);
  EXPECT_EQ(flags, 2);
}

TEST(EngineTexts, ScrambleBytesIsItsOwnInverse) {
  uint8_t bytes[300];
  for (int i = 0; i < 300; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  uint8_t copy[300];
  std::copy(std::begin(bytes), std::end(bytes), copy);
  // 300 bytes exceed 256, so both seeds wrap within one pass.
  ScrambleBytes(bytes, sizeof bytes, 250, 3);
  // First byte: 0 ^ 250 ^ 3; second: 7 ^ 251 ^ 2; the rising seed wraps to 0 at byte 6.
  EXPECT_EQ(bytes[0], 250 ^ 3);
  EXPECT_EQ(bytes[1], 7 ^ 251 ^ 2);
  // The data byte is 6 * 7 = 42, and the falling seed is 3 - 6, which wraps to 253.
  EXPECT_EQ(bytes[6], uint8_t(42 ^ 0 ^ 253));
  // XOR with the same key bytes cancels out, which needs the same two seeds and the same starting
  // byte.
  ScrambleBytes(bytes, sizeof bytes, 250, 3);
  EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), copy));
}

}  // namespace
}  // namespace zeltim
