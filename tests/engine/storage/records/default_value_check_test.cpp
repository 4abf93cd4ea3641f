/*
 * Checks which texts IsValidDefaultValue accepts as the default of a field of a given type, with
 * one row per text, type code and expected verdict, all run by one loop.
 */
#include "engine/storage/records/default_value_check.h"

#include <gtest/gtest.h>

#include "engine/storage/values/field_types.h"

namespace zeltim {
namespace {

struct DefaultCase {
  const char* Text;
  uint8_t DataType;
  bool Valid;
};

// An empty text passes even for dtBlob, which refuses "0". Dates and times refuse each other's
// keyword, while a timestamp takes both, and also a date or a time alone. 2023-02-29 fails because
// 2023 is no leap year. Type codes 0 and 13 show that a code without rules of its own lets the
// text through.
TEST(DefaultValueCheck, TextsByType) {
  const DefaultCase cases[] = {
      {"", dtBlob, true},
      {"", dtInteger, true},
      {"anything at all", dtString, true},
      {"xyz", dtBytes, true},
      {"xyz", dtVarBytes, true},
      {"current_date", dtDate, true},
      {"2024-02-29", dtDate, true},
      {"2023-02-29", dtDate, false},
      {"CURRENT_TIME", dtDate, false},
      {"current_time", dtTime, true},
      {"13:45:10", dtTime, true},
      {"25:00", dtTime, false},
      {"CURRENT_DATE", dtTime, false},
      {"Current_Timestamp", dtTimestamp, true},
      {"CURRENT_DATE", dtTimestamp, true},
      {"CURRENT_TIME", dtTimestamp, true},
      {"2024-01-02 10:30", dtTimestamp, true},
      {"2024-01-02", dtTimestamp, true},
      {"10:30", dtTimestamp, true},
      {"tomorrow", dtTimestamp, false},
      {"true", dtBoolean, true},
      {"FALSE", dtBoolean, true},
      {"yes", dtBoolean, false},
      {"-32768", dtSmallInt, true},
      {"32768", dtSmallInt, false},
      {"65535", dtWord, true},
      {"-1", dtWord, false},
      {"2147483647", dtInteger, true},
      {"2147483648", dtInteger, false},
      {"1.5", dtInteger, false},
      {"-9223372036854775808", dtLargeInt, true},
      {"9223372036854775808", dtLargeInt, false},
      {"-12.75", dtFloat, true},
      {"abc", dtFloat, false},
      {"1234.5678", dtBCD, true},
      {"1,5", dtBCD, false},
      {"0", dtBlob, false},
      {"whatever", 0, true},
      {"whatever", 13, true},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch. The type is cast to int because a
  // uint8_t would be streamed as a character.
  for (const DefaultCase& c : cases)
    EXPECT_EQ(IsValidDefaultValue(c.Text, c.DataType), c.Valid)
        << "'" << c.Text << "' type " << int(c.DataType);
}

}  // namespace
}  // namespace zeltim
