/*
 * Checks how a field's data size, data decimals and key size follow from its type, subtype and
 * length. The table compares the size computed for a concrete field with the size DataSizeForType
 * gives from the type codes alone. The second test covers BCD, whose key is smaller than its data.
 */
#include "engine/storage/records/field_sizes.h"

#include <gtest/gtest.h>

#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {
namespace {

// DataSize is expected for a field of the given Length, ForType for the type without a length. A
// fixed CHAR(10) therefore has 11 in the first and 513 in the second.
struct SizeCase {
  uint8_t DataType, SubType;
  uint16_t Length, DataSize, ForType;
};

// Strings take one byte more than their characters, and wide ones two bytes per character: 256 * 2
// + 1 = 513. For length 0xFFFF the same sum is 131071, which does not fit 16 bits and stays at
// 0xFFFF.
TEST(FieldSizes, DataSizesOfEveryType) {
  const SizeCase cases[] = {
      {dtString, stNone, 512, 513, 513},            // VARCHAR(512): 514 with its flag byte
      {dtString, stFixedChar, 10, 11, 513},         //
      {dtString, stWideChar, 256, 513, 256},        // WIDECHAR(256): 514 with its flag byte
      {dtString, stGUID, 38, 39, 39},               //
      {dtDate, 0, 0, 4, 4},                         //
      {dtBlob, stMemo, 0, 8, 513},                  //
      {dtBoolean, 0, 0, 2, 2},                      //
      {dtSmallInt, 0, 0, 2, 2},                     //
      {dtInteger, stAutoInc, 0, 4, 4},              //
      {dtFloat, stCurrency, 0, 8, 8},               //
      {dtBCD, 0, 0, 34, 34},                        //
      {dtBytes, 0, 20, 20, 513},                    //
      {dtTime, 0, 0, 4, 4},                         //
      {dtTimestamp, 0, 0, 8, 8},                    //
      {dtWord, 0, 0, 2, 2},                         //
      {dtVarBytes, 0, 300, 300, 513},               //
      {dtLargeInt, 0, 0, 8, 8},                     //
      {13, 0, 7, 7, 0},                             // no type: its length, and 0 undeclared
      {dtString, stWideChar, 0xFFFF, 0xFFFF, 256},  // saturates instead of wrapping
  };
  for (const SizeCase& c : cases) {
    TFieldDefinition d;
    // Type, subtype and length have to be set before the Calc calls, which derive the data members
    // from them.
    d.DataType = c.DataType;
    d.SubType = c.SubType;
    d.Length = c.Length;
    d.Decimals = 3;
    CalcFieldDataSize(d);
    CalcFieldDataDecimals(d);
    EXPECT_EQ(d.DataSize, c.DataSize) << int(c.DataType) << "/" << int(c.SubType);
    EXPECT_EQ(d.DataDecimals, 3);
    EXPECT_EQ(DataSizeForType(c.DataType, c.SubType), c.ForType)
        << int(c.DataType) << "/" << int(c.SubType);
  }
}

// A BCD value takes 34 bytes in the record but 8 in a key. A string's key size equals its data
// size, 40 + 1 = 41.
TEST(FieldSizes, KeySizeOfBCDIsTheScaledInteger) {
  TFieldDefinition d;
  d.DataType = dtBCD;
  CalcFieldDataSize(d);
  EXPECT_EQ(FieldKeySize(d), 8);
  d.DataType = dtString;
  d.Length = 40;
  CalcFieldDataSize(d);
  EXPECT_EQ(FieldKeySize(d), 41);
}

}  // namespace
}  // namespace zeltim
