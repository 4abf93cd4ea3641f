// Index keys: key forms that sort as their values do, the key of a record, the full-text
// key, and key comparison by field, direction, locale and record-ID tail.
#include "engine/storage/index/index_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/index/list_comparisons.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "engine/storage/values/sort_keys.h"
#include "tests/platform/win/locale_ids.h"

namespace zeltim {
namespace {

using TBytes = std::vector<uint8_t>;

using zplat::test::ENGLISH;
using zplat::test::TURKISH;

TFieldDefinition Field(uint16_t Number, uint8_t DataType, uint16_t Length = 0,
                       uint16_t Offset = 25) {
  TFieldDefinition field;
  field.FieldNum = Number;
  field.DataType = DataType;
  field.Length = Length;
  field.Offset = Offset;
  CalcFieldDataSize(field);
  return field;
}

// The key form of a native value, behind a flag byte.
TBytes KeyForm(const TFieldDefinition& Definition, const TBytes& Value, int32_t LocaleID = 0,
               bool CaseInsensitive = false) {
  TBytes key(1 + FieldKeySize(Definition), 0);
  FieldValueToKey(Definition, Value.data(), key.data(), LocaleID, CaseInsensitive);
  return TBytes(key.begin() + 1, key.end());
}

template <typename T>
TBytes Native(T Value) {
  TBytes bytes(sizeof(T));
  PutNativeValue<T>(bytes.data(), Value);
  return bytes;
}

TBytes Text(const std::string& Value, size_t Size) {
  TBytes bytes(Size, 0);
  std::memcpy(bytes.data(), Value.data(), Value.size());
  return bytes;
}

TBytes Bcd(TCurrency Value) {
  TNativeBCD bcd;
  CurrencyToNativeBCD(4, bcd, Value);
  TBytes bytes(sizeof(bcd));
  std::memcpy(bytes.data(), &bcd, sizeof(bcd));
  return bytes;
}

TEST(IndexKeysTest, KeyFormsSortAsTheirValues) {
  struct TCase {
    const char* What;
    TFieldDefinition Definition;
    std::vector<TBytes> Ascending;
  };
  const std::vector<TCase> cases = {
      {"integer",
       Field(1, dtInteger),
       {Native<int32_t>(-70000), Native<int32_t>(-1), Native<int32_t>(0), Native<int32_t>(1),
        Native<int32_t>(300)}},
      {"date", Field(1, dtDate), {Native<int32_t>(1), Native<int32_t>(738000)}},
      {"time", Field(1, dtTime), {Native<int32_t>(0), Native<int32_t>(86399999)}},
      {"small integer", Field(1, dtSmallInt), {Native<int16_t>(-2), Native<int16_t>(5)}},
      {"word",
       Field(1, dtWord),
       {Native<uint16_t>(2), Native<uint16_t>(256), Native<uint16_t>(65535)}},
      {"boolean", Field(1, dtBoolean), {Native<uint16_t>(0), Native<uint16_t>(1)}},
      {"large integer",
       Field(1, dtLargeInt),
       {Native<int64_t>(-(int64_t{1} << 40)), Native<int64_t>(-1), Native<int64_t>(7)}},
      {"float",
       Field(1, dtFloat),
       {Native<double>(-1e10), Native<double>(-0.5), Native<double>(0), Native<double>(0.25),
        Native<double>(3)}},
      {"timestamp", Field(1, dtTimestamp), {Native<double>(-3.5), Native<double>(45000.75)}},
      {"BCD", Field(1, dtBCD), {Bcd(-125000), Bcd(0), Bcd(1), Bcd(70000)}},
      {"string", Field(1, dtString, 6), {Text("", 7), Text("AB", 7), Text("ABC", 7), Text("B", 7)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    for (size_t i = 1; i < c.Ascending.size(); ++i) {
      EXPECT_LT(KeyForm(c.Definition, c.Ascending[i - 1]), KeyForm(c.Definition, c.Ascending[i]))
          << "value " << i;
    }
  }
  // Signed values keep their sign inverted in a big-endian form.
  EXPECT_EQ(KeyForm(Field(1, dtInteger), Native<int32_t>(1)), (TBytes{0x80, 0, 0, 1}));
  EXPECT_EQ(KeyForm(Field(1, dtBCD), Bcd(10000)).size(), 8u);  // currency 1.0000
  EXPECT_EQ(KeyForm(Field(1, dtBCD), Bcd(10000)),
            KeyForm(Field(1, dtLargeInt), Native<int64_t>(10000)));
}

TEST(IndexKeysTest, OtherValuesAreCopiedAndAMalformedBCDKeysAsZero) {
  const TBytes bytes = {9, 0, 0xFF, 3};
  EXPECT_EQ(KeyForm(Field(1, dtBytes, 4), bytes), bytes);
  TBytes malformed(34, 0);
  malformed[0] = 2;
  malformed[2] = 0xAB;  // a nibble above 9
  EXPECT_EQ(KeyForm(Field(1, dtBCD), malformed), KeyForm(Field(1, dtBCD), Bcd(0)));
}

TEST(IndexKeysTest, StringKeysAreUpperCasedUnderTheLocaleForCaseInsensitiveIndexes) {
  const TFieldDefinition name = Field(1, dtString, 8);
  EXPECT_EQ(KeyForm(name, Text("istanbul", 9), TURKISH, true), Text("\xDDSTANBUL", 9));
  EXPECT_EQ(KeyForm(name, Text("istanbul", 9), ENGLISH, true), Text("ISTANBUL", 9));
  EXPECT_EQ(KeyForm(name, Text("istanbul", 9), TURKISH, false), Text("istanbul", 9));
  // A value without its terminator is taken to the field's size and no further.
  TBytes full(9, 'q');
  full.push_back('Z');
  EXPECT_EQ(KeyForm(name, full, TURKISH, true), TBytes(9, 'Q'));
}

TEST(IndexKeysTest, RecordKeyHoldsFlagsKeyFormsAndTheRecordIDTail) {
  TFieldDefinition name = Field(1, dtString, 4, 25);  // flag at 25, value 26..30
  TFieldDefinition amount = Field(2, dtInteger, 0, 31);
  TBytes record(40, 0);
  SetRecordID(record.data(), 258);
  SetFieldHasValue(record.data(), amount, true);
  PutNativeValue<int32_t>(FieldValue(record.data(), amount), -2);
  std::memcpy(FieldValue(record.data(), name), "abc", 4);  // Name is blank: its flag is 0

  TCursorKeyPath path;
  path.FKeyFieldCount = 2;
  path.FKeyFieldDefinitions[0] = &name;
  path.FKeyFieldDefinitions[1] = &amount;
  path.FKeySize = 6 + 5 + 4;
  path.FKeyUnique = false;
  TBytes key(path.FKeySize, 0xEE);
  BuildRecordKey(path, record.data(), key.data());
  const TBytes expected = {0, 0, 0, 0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFE, 0x80, 0, 1, 2};
  EXPECT_EQ(key, expected);

  // A definition too small for its fields gets what fits.
  path.FKeySize = 6 + 4;
  key.assign(path.FKeySize, 0xEE);
  BuildRecordKey(path, record.data(), key.data());
  EXPECT_EQ(key, (TBytes{0, 0, 0, 0, 0, 0, 0x80, 0, 1, 2}));
}

TEST(IndexKeysTest, TextIndexKeyHoldsFieldWordAndRecordID) {
  TBytes key(TEXT_INDEX_KEY_SIZE, 0xEE);
  BuildTextIndexKey(0x0102, "quick", 7, ENGLISH, key.data());
  EXPECT_EQ(key[0], 1);
  EXPECT_EQ(key[1], 0x01);
  EXPECT_EQ(key[2], 0x02);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&key[3])), "QUICK");
  EXPECT_EQ(key[63], 0);
  EXPECT_EQ(TBytes(key.begin() + 64, key.end()), (TBytes{0x80, 0, 0, 7}));

  BuildTextIndexKey(1, std::string(70, 'w'), 7, ENGLISH, key.data());
  EXPECT_EQ(TBytes(key.begin() + 3, key.begin() + 64), TBytes(61, 'W'));  // no terminator
}

class IndexKeysCompareTest : public ::testing::Test {
 protected:
  // One string field of 6 characters (key form 7), not unique: keys of 8 + 4 bytes.
  void SetUp() override {
    Path.FIndexPos = 1;
    Path.FKeyFieldCount = 1;
    Path.FKeyFieldDefinitions[0] = &Name;
    Path.FKeySize = 12;
    Path.FLocaleID = ENGLISH;
  }

  TBytes Key(const char* Value, int32_t RecordID, bool Blank = false) {
    TBytes key(12, 0);
    if (!Blank) {
      key[0] = 1;
      std::memcpy(&key[1], Value, std::strlen(Value));
    }
    IntegerToSortKey(RecordID, &key[8]);
    return key;
  }

  int32_t Compare(const TBytes& A, const TBytes& B, int32_t Length = 12) {
    return CompareKeys(Path, A.data(), B.data(), Length);
  }

  TFieldDefinition Name = Field(1, dtString, 6);
  TCursorKeyPath Path;
};

TEST_F(IndexKeysCompareTest, StringsCompareUnderTheLocaleInEachFieldsDirection) {
  EXPECT_EQ(Compare(Key("apple", 1), Key("Banana", 1)), -1);  // bytes would say above
  EXPECT_EQ(Compare(Key("", 1, true), Key("", 1)), -1);       // blank below an empty text
  Path.FKeyDescendingFields[0] = true;
  EXPECT_EQ(Compare(Key("B", 1), Key("A", 1)), -1);
  EXPECT_EQ(Compare(Key("", 1, true), Key("A", 1)), 1);  // blank last when descending
  // The record ID stays ascending.
  EXPECT_EQ(Compare(Key("A", 1), Key("A", 2)), -1);

  Path.FLocaleID = 0;  // byte order
  Path.FKeyDescendingFields[0] = false;
  EXPECT_EQ(Compare(Key("apple", 1), Key("Banana", 1)), 1);
  EXPECT_EQ(Compare(Key("", 1, true), Key("A", 1)), -1);
}

TEST_F(IndexKeysCompareTest, ShorterLengthsComparePrefixes) {
  EXPECT_EQ(Compare(Key("same", 1), Key("same", 9), 12 - 4), 0);  // record ID ignored
  EXPECT_EQ(Compare(Key("same", 1), Key("same", 9)), -1);
  EXPECT_EQ(Compare(Key("abcX", 1), Key("abcY", 1), 4), 0);  // flag and three characters
  EXPECT_EQ(Compare(Key("abcX", 1), Key("abcY", 1), 5), -1);
  EXPECT_EQ(Compare(Key("a", 1), Key("b", 1), 1), 0);  // the flag alone
  EXPECT_EQ(Compare(Key("a", 1), Key("b", 1), 0), 0);
}

TEST_F(IndexKeysCompareTest, SeveralFieldsCompareInTurn) {
  TFieldDefinition amount = Field(2, dtInteger);
  Path.FKeyFieldCount = 2;
  Path.FKeyFieldDefinitions[1] = &amount;
  Path.FKeyDescendingFields[1] = true;
  Path.FKeySize = 8 + 5;
  Path.FKeyUnique = true;
  auto key = [](const char* Name, int32_t Amount) {
    TBytes bytes(13, 0);
    bytes[0] = 1;
    std::memcpy(&bytes[1], Name, std::strlen(Name));
    bytes[8] = 1;
    IntegerToSortKey(Amount, &bytes[9]);
    return bytes;
  };
  EXPECT_EQ(CompareKeys(Path, key("a", 5).data(), key("a", 7).data(), 13), 1);
  EXPECT_EQ(CompareKeys(Path, key("a", 5).data(), key("b", 7).data(), 13), -1);
}

TEST_F(IndexKeysCompareTest, KeysThatCompareAsBytesDoSoOverEveryLength) {
  // A string of 6 characters (key form 7) then an integer (key form 5), unique: 12 bytes.
  TFieldDefinition amount = Field(2, dtInteger);
  Path.FKeyFieldCount = 2;
  Path.FKeyFieldDefinitions[1] = &amount;
  Path.FKeySize = 12;
  Path.FKeyUnique = true;
  struct TCase {
    const char* Name;
    int32_t Locale;
    bool NameDescending;
    bool AmountDescending;
    bool NameField;  // false: the first field is an integer too
    bool AsBytes;
  };
  TFieldDefinition number = Field(1, dtInteger);
  const TCase cases[] = {
      {"text in byte order", 0, false, false, true, true},
      {"text under a locale", ENGLISH, false, false, true, false},
      {"descending text", 0, true, false, true, false},
      {"descending integer", 0, false, true, true, false},
      {"integers under a locale", ENGLISH, false, false, false, true},
  };
  // Bytes that make equal prefixes likely, and order differently under the locale.
  const uint8_t alphabet[] = {0, 1, 'A', 'a', 'b', 0xFF};
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Path.FLocaleID = c.Locale;
    Path.FKeyDescendingFields[0] = c.NameDescending;
    Path.FKeyDescendingFields[1] = c.AmountDescending;
    Path.FKeyFieldDefinitions[0] = c.NameField ? &Name : &number;
    EXPECT_EQ(KeysCompareAsBytes(Path), c.AsBytes);
    int32_t differing = 0;
    for (int pair = 0; pair < 400; ++pair) {
      TBytes a(12), b(12);
      for (size_t i = 0; i < 12; ++i) {
        a[i] = alphabet[(next() >> 16) % 6];
        b[i] = (next() >> 16) % 3 == 0 ? alphabet[(next() >> 16) % 6] : a[i];
      }
      for (int32_t length = 0; length <= 12; ++length) {
        const int32_t expected = CompareKeys(Path, a.data(), b.data(), length);
        if (CompareKeyBytes(a.data(), b.data(), length) != expected) ++differing;
      }
    }
    // Where bytes would do, they always agree; elsewhere some pair tells them apart.
    EXPECT_EQ(differing == 0, c.AsBytes) << differing;
  }
  Path.FIndexPos = TEXT_INDEX_POS;
  EXPECT_FALSE(KeysCompareAsBytes(Path));
}

TEST_F(IndexKeysCompareTest, FilterKeysCompareOverTheKeySizeOnly) {
  // The sorted filter-key list compares whole keys, record-ID tail included.
  EXPECT_EQ(CompareFilterKey(Path, Key("abc", 1), Key("abc", 1).data()), 0);
  EXPECT_EQ(CompareFilterKey(Path, Key("abc", 1), Key("abc", 2).data()), -1);
  EXPECT_EQ(CompareFilterKey(Path, Key("abd", 1), Key("abc", 2).data()), 1);
  // A short entry is compared over its own bytes only.
  TBytes shortEntry = Key("abc", 1);
  shortEntry.resize(4);
  EXPECT_EQ(CompareFilterKey(Path, shortEntry, Key("abc", 9).data()), 0);
}

TEST_F(IndexKeysCompareTest, FullTextKeysCompareFieldWordAndRecordIDWithinTheirBytes) {
  Path.FIndexPos = TEXT_INDEX_POS;
  Path.FLocaleID = TURKISH;
  // Each key is its own allocation of exactly 68 bytes, with no zero byte after a word that
  // fills its 61 bytes: reading past them would leave the allocation.
  auto key = [](uint16_t FieldNum, const std::string& Word, int32_t RecordID) {
    TBytes bytes(TEXT_INDEX_KEY_SIZE);
    BuildTextIndexKey(FieldNum, Word, RecordID, TURKISH, bytes.data());
    return bytes;
  };
  const std::string full(61, 'm');
  const int32_t nonZeroBytes = 0x00010101;  // its sort form has no zero byte either
  EXPECT_EQ(Compare(key(1, full, nonZeroBytes), key(1, full, nonZeroBytes + 1), 0), -1);
  EXPECT_EQ(Compare(key(1, full, nonZeroBytes), key(1, full, nonZeroBytes), 0), 0);
  EXPECT_EQ(Compare(key(2, "a", 1), key(1, "b", 1), 0), 1);  // the field number first
  EXPECT_EQ(Compare(key(1,
                        "\xE7"
                        "a",
                        5),
                    key(1, "da", 1), 0),
            -1);  // Turkish "ç" before "d"
}

}  // namespace
}  // namespace zeltim
