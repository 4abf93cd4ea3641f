// Field values and field definitions of an engine dataset: a table of every engine type with
// a hidden field, read through a cursor that adds a computed field; values written through the
// field objects, posted and read back by a cursor of their own in the engine's forms (dates
// against Python's date.toordinal, DECIMAL against Python's decimal); the writes each state
// allows; and BLOB values read whole.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <utility>

#include "components/definitions/engine_type_map.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/db/fields/blob_fields.h"
#include "platform/db/fields/bytes_fields.h"
#include "platform/db/fields/integer_fields.h"
#include "platform/db/fields/string_field.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/date_time.h"
#include "platform/win/code_page.h"
#include "tests/components/dataset/dataset_fixture.h"
#include "tests/support/blob_value.h"
#include "tests/support/decimal_separator.h"
#include "tests/support/python_check.h"
#include "tests/support/table_definitions.h"

namespace zeltim::dataset_test {
namespace {

using namespace zplat;

inline constexpr const char* TYPES_TABLE = "types";

// Engine field numbers of the types table.
enum : uint16_t {
  // The numbers start at 1 and follow the order of TypesFields, so field F_X sits at index F_X - 1
  // there. Secret keeps number 22 although it is hidden, which makes the computed Plus 23.
  F_CHR = 1,
  F_VCH,
  F_WCH,
  F_GID,
  F_DAT,
  F_TIM,
  F_TST,
  F_BOO,
  F_SML,
  F_WRD,
  F_INT,
  F_AUT,
  F_LRG,
  F_FLT,
  F_MON,
  F_DEC,
  F_BYT,
  F_VBY,
  F_BLB,
  F_MEM,
  F_GRA,
  F_SECRET,
  F_PLUS
};

// The order of this list must stay that of the F_ numbers, because the adjustments below and the
// checks in the tests address fields by them.
std::vector<TFieldDefinition> TypesFields() {
  std::vector<TFieldDefinition> fields = {test::SampleField("Chr", dtString, stFixedChar, 8),
                                          test::SampleField("Vch", dtString, 0, 25),
                                          test::SampleField("Wch", dtString, stWideChar, 6),
                                          test::SampleField("Gid", dtString, stGUID, 38),
                                          test::SampleField("Dat", dtDate),
                                          test::SampleField("Tim", dtTime),
                                          test::SampleField("Tst", dtTimestamp),
                                          test::SampleField("Boo", dtBoolean),
                                          test::SampleField("Sml", dtSmallInt),
                                          test::SampleField("Wrd", dtWord),
                                          test::SampleField("Int", dtInteger),
                                          test::SampleField("Aut", dtInteger, stAutoInc),
                                          test::SampleField("Lrg", dtLargeInt),
                                          test::SampleField("Flt", dtFloat),
                                          test::SampleField("Mon", dtFloat, stCurrency),
                                          test::SampleField("Dec", dtBCD),
                                          test::SampleField("Byt", dtBytes, 0, 4),
                                          test::SampleField("Vby", dtVarBytes, 0, 6),
                                          test::SampleField("Blb", dtBlob),
                                          test::SampleField("Mem", dtBlob, stMemo),
                                          test::SampleField("Gra", dtBlob, stGraphic),
                                          test::SampleField("Secret", dtInteger)};
  // Two places are what make -12345.675 come back as -12345.68 in the tests.
  fields[F_DEC - 1].Decimals = 2;
  // Required in the table, yet the definitions test expects the dataset's field not to be
  // required: the engine supplies the value.
  fields[F_AUT - 1].Required = true;
  // The definition holds text in the engine's code page, hence the conversion. The display label
  // test expects it back as UTF-8.
  fields[F_VCH - 1].Description = Utf8ToAnsi("Başlık");
  fields[F_SECRET - 1].Hidden = true;
  return test::LaidOut(std::move(fields));
}

// A dataset over the types table whose cursor adds the computed field Plus = Int + 1.
class TTypesDataSet : public TZELTIMDataSet {
 public:
  // Builds the expression tree for Plus by hand: an addition whose left side is the token for
  // field Int and whose right side is the constant 1. The three tokens are members that point at
  // one another, so they must live as long as a cursor that uses them.
  explicit TTypesDataSet(TDataDirectory* Directory) : FDirectory(Directory) {
    FField.SetTokenType(etFIELD);
    FField.SetFieldNumber(F_INT);
    FField.SetDataType(dtInteger);
    FField.SetDataSize(4);
    FOne.SetTokenType(etCONST);
    FOne.SetDataType(dtInteger);
    FOne.SetDataSize(4);
    // The constant is stored in the engine's native form, four bytes as declared by its data size.
    PutNativeValue<int32_t>(FOne.Value(), 1);
    FSum.SetTokenType(etBINARY);
    FSum.SetTokenOperator(eoADD);
    FSum.SetDataType(dtInteger);
    FSum.SetDataSize(4);
    FSum.SetLeftExpToken(&FField);
    FSum.SetRightExpToken(&FOne);
  }
  // Closing happens here and not in the base class, because the cursor's mapping points at FSum,
  // and the members are gone by the time a base destructor runs.
  ~TTypesDataSet() override {
    Destroying();
    Close();
  }

 protected:
  // Opens the table and replaces the cursor's field mapping with all its own fields, Secret
  // included, followed by Plus. The unique_ptr frees the cursor if a step raises; on success
  // release hands it to the caller.
  TDataCursor* CreateCursor() override {
    auto cursor = std::make_unique<TDataCursor>(FDirectory);
    cursor->SetTableName(TYPES_TABLE);
    cursor->OpenCursor(false);
    std::vector<TFieldDefinition> mapping;
    for (uint16_t i = 1; i <= cursor->FieldCount(); ++i)
      mapping.push_back(*cursor->GetFieldDefinition(i));
    TFieldDefinition plus = test::SampleField("Plus", dtInteger);
    // The table has 22 fields, so Plus gets number 23, which is F_PLUS.
    plus.FieldNum = uint16_t(mapping.size() + 1);
    plus.ExpressionField = true;
    plus.ExpressionTokens = &FSum;
    mapping.push_back(plus);
    cursor->SetFieldMapping(mapping);
    return cursor.release();
  }

 private:
  TDataDirectory* FDirectory;
  TExpToken FField, FOne, FSum;
};

// Counts the field changes the dataset announces, by field name, in order.
class TFieldChangeLink : public TDataLink {
 public:
  std::vector<std::string> Changed;
  // A null field names no single field, so such a notification is left out of the list.
  void RecordChanged(TField* Field) override {
    if (Field != nullptr) Changed.push_back(Field->FieldName());
  }
};

// The decimal text of an engine BCD image: digits, sign and places as stored.
std::string BcdText(const uint8_t* Image) {
  // Byte 0 holds the number of digits; byte 1 holds the places in its low six bits and the sign in
  // its top bit. Digits follow from byte 2, two to a byte with the high half first: precision 4,
  // places 2 and bytes 0x12 0x34 read as 12.34.
  const int precision = Image[0];
  const int places = Image[1] & 0x3F;
  std::string digits;
  for (int i = 0; i < precision; ++i) {
    const uint8_t b = Image[2 + i / 2];
    digits += char('0' + (i % 2 == 0 ? b >> 4 : b & 0x0F));
  }
  std::string whole = digits.substr(0, size_t(precision - places));
  // Leading zeros go, and a whole part of nothing but zeros becomes a single 0: digits 0005 with
  // two places give 0.05. The places are left as stored, so trailing zeros stay visible to the
  // comparison.
  whole.erase(0, whole.find_first_not_of('0'));
  if (whole.empty()) whole = "0";
  std::string text = ((Image[1] & 0x80) != 0 ? "-" : "") + whole;
  if (places > 0) text += "." + digits.substr(size_t(precision - places));
  return text;
}

class FieldValuesTest : public DataSetTest {
 protected:
  // The dataset and the reader both hold cursors on FDirectory, so they are freed before the base
  // fixture is torn down.
  void TearDown() override {
    FTypes.reset();
    FReader.reset();
    DataSetTest::TearDown();
  }
  // Creates the empty table without indexes and closes it again, so that the dataset and the
  // reader each open it for themselves.
  void CreateTypes() {
    TIndexDefinitionSlots indexes{};
    TDataTable* table =
        FDirectory->CreateDataTable(TYPES_TABLE, 0, 1, 0, false, "", "Types", 1024, 512, -1,
                                    TypesFields(), 0, indexes, false, false, false);
    FDirectory->CloseDataTable(table, false, false, false, false);
  }

  // The reference is good until FTypes is replaced or reset, at the latest in TearDown.
  TTypesDataSet& OpenTypes() {
    FTypes = std::make_unique<TTypesDataSet>(FDirectory);
    FTypes->Open();
    return *FTypes;
  }

  // The first stored record of the types table, read by a cursor of its own.
  std::vector<uint8_t> StoredRecord() {
    // A new cursor for each call, so the record comes from the table and not from the dataset's
    // buffers. It stays open afterwards because Stored and StoredBlob need its field definitions;
    // call this before either of them.
    FReader = std::make_unique<TDataCursor>(FDirectory);
    FReader->SetTableName(TYPES_TABLE);
    FReader->OpenCursor(false);
    FReader->SetToBegin();
    std::vector<uint8_t> buffer(FReader->RecordSize());
    EXPECT_EQ(FReader->GetNextRecord(buffer.data()), 0);
    return buffer;
  }
  // A field of that record in the engine's form; empty when blank.
  std::vector<uint8_t> Stored(const std::vector<uint8_t>& Record, uint16_t FieldNo) {
    std::vector<uint8_t> value(FReader->GetFieldDefinition(FieldNo)->DataSize);
    bool blank = true;
    FReader->GetField(FieldNo, Record.data(), value.data(), blank);
    // A blank field gives an empty vector, which no stored value of zeros can be mistaken for.
    return blank ? std::vector<uint8_t>() : value;
  }
  std::string StoredBlob(std::vector<uint8_t>& Record, uint16_t FieldNo) {
    return test::BlobValueOf(*FReader, FieldNo, Record.data());
  }

  std::unique_ptr<TTypesDataSet> FTypes;
  std::unique_ptr<TDataCursor> FReader;
};

// The type argument has to match the width of the engine's field, since the vectors are compared
// byte for byte: a Boolean is expected as uint16_t, two bytes.
template <typename T>
std::vector<uint8_t> Native(T Value) {
  std::vector<uint8_t> bytes(sizeof(T));
  PutNativeValue<T>(bytes.data(), Value);
  return bytes;
}

// Pads with zeros up to Size, so leftovers behind the text would show in a comparison. Value must
// not be longer than Size, as all of it is copied.
std::vector<uint8_t> Text(const std::string& Value, size_t Size) {
  std::vector<uint8_t> bytes(Size, 0);
  std::memcpy(bytes.data(), Value.data(), Value.size());
  return bytes;
}

TEST_F(FieldValuesTest, DefinitionsFollowTheEngineTypes) {
  CreateTypes();
  TTypesDataSet& data = OpenTypes();
  struct TCase {
    const char* Name;
    TFieldType Type;
    int Size;
    bool Required;
    int FieldNo;
  };
  // Wch is declared with 6 wide characters but has size 12, its length in bytes. For Dec the size
  // is the number of places.
  const TCase cases[] = {
      {"Chr", ftFixedChar, 8, false, F_CHR}, {"Vch", ftString, 25, false, F_VCH},
      {"Wch", ftString, 12, false, F_WCH},   {"Gid", ftGuid, 38, false, F_GID},
      {"Dat", ftDate, 0, false, F_DAT},      {"Tim", ftTime, 0, false, F_TIM},
      {"Tst", ftDateTime, 0, false, F_TST},  {"Boo", ftBoolean, 0, false, F_BOO},
      {"Sml", ftSmallint, 0, false, F_SML},  {"Wrd", ftWord, 0, false, F_WRD},
      {"Int", ftInteger, 0, false, F_INT},   {"Aut", ftAutoInc, 0, false, F_AUT},
      {"Lrg", ftLargeint, 0, false, F_LRG},  {"Flt", ftFloat, 0, false, F_FLT},
      {"Mon", ftCurrency, 0, false, F_MON},  {"Dec", ftBCD, 2, false, F_DEC},
      {"Byt", ftBytes, 4, false, F_BYT},     {"Vby", ftVarBytes, 6, false, F_VBY},
      {"Blb", ftBlob, 0, false, F_BLB},      {"Mem", ftMemo, 0, false, F_MEM},
      {"Gra", ftGraphic, 0, false, F_GRA},   {"Plus", ftInteger, 0, false, F_PLUS}};
  // 22 definitions: the 21 visible table fields and Plus. Plus keeps number 23, so a field number
  // is not a position in this list.
  ASSERT_EQ(data.FieldDefs().Count(), int(std::size(cases)));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFieldDef* def = data.FieldDefs().Find(c.Name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->DataType(), c.Type);
    EXPECT_EQ(def->Size(), c.Size);
    EXPECT_EQ(def->Required(), c.Required);
    EXPECT_EQ(def->FieldNo(), c.FieldNo);
    EXPECT_EQ(data.FieldByName(c.Name)->FieldNo(), c.FieldNo);
  }
  for (int i = 0; i < data.FieldDefs().Count(); ++i)
    EXPECT_NE(data.FieldDefs().Items(i)->Name(), "Secret");
  EXPECT_EQ(data.FieldByName("Vch")->Origin(), "types.Vch");
}

TEST_F(FieldValuesTest, UnpackingTheTypeTable) {
  struct TCase {
    uint8_t DataType, SubType;
    TFieldType Type;
  };
  // The subtype can outweigh the data type: bytes marked stFixedChar become a fixed string and var
  // bytes marked stGUID a GUID. Codes without a counterpart must answer ftUnknown and not fail.
  const TCase cases[] = {{dtString, stFixedChar, ftFixedChar},
                         {dtBytes, stFixedChar, ftFixedChar},
                         {dtVarBytes, stGUID, ftGuid},
                         {dtBytes, 0, ftBytes},
                         {dtBlob, 24, ftMemo},
                         {dtBlob, 33, ftMemo},
                         {13, 0, ftInteger},
                         {19, 0, ftLargeint},
                         {20, 0, ftADT},
                         {21, 0, ftArray},
                         {22, 0, ftReference},
                         {23, 0, ftDataSet},
                         {0, 0, ftUnknown},
                         {14, 0, ftUnknown},
                         {16, 0, ftUnknown},
                         {17, 0, ftUnknown},
                         {24, 0, ftUnknown},
                         {255, 0, ftUnknown}};
  for (const TCase& c : cases) {
    // Both codes in one number for the trace: type 20 with subtype 0 shows as 20000. A subtype is
    // below 256, so the two never run together.
    SCOPED_TRACE(int(c.DataType) * 1000 + c.SubType);
    EXPECT_EQ(FrameworkFieldType(c.DataType, c.SubType), c.Type);
  }
}

TEST_F(FieldValuesTest, ValuesReachTheTableInTheEngineForms) {
  if (test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  // Dec is written and read as text with a point, so the separator is fixed for the test whatever
  // the machine's settings are.
  test::TDecimalSeparator dot('.');
  CreateTypes();
  TTypesDataSet& data = OpenTypes();
  TFieldChangeLink link;
  TDataSource source;
  source.SetDataSet(&data);
  link.SetDataSource(&source);

  const std::string guid = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  // The length is given because the value starts with a zero byte, which would otherwise end the
  // string at once.
  const std::string blob("\x00\x01\xFF", 3);
  data.Append();
  data.FieldByName("Chr")->SetAsString("ab");
  data.FieldByName("Vch")->SetAsString("ŞİĞÜÖÇ");
  // 14 letters for a field of 12 bytes: the last two must be cut off without an error.
  data.FieldByName("Wch")->SetAsString("abcdefghijklmn");
  data.FieldByName("Gid")->SetAsString(guid);
  data.FieldByName("Dat")->SetAsDateTime(EncodeDate(2026, 9, 17));
  data.FieldByName("Tim")->SetAsDateTime(EncodeTime(13, 45, 30, 250));
  data.FieldByName("Tst")->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0));
  data.FieldByName("Boo")->SetAsBoolean(true);
  data.FieldByName("Sml")->SetAsInteger(-12345);
  // Above 32767, so a field treated as signed 16-bit would not keep it.
  data.FieldByName("Wrd")->SetAsInteger(65000);
  // Drops what the earlier writes announced, so the list shows just what writing Int sets off: Int
  // itself, then Plus, worked out again before the record is posted.
  link.Changed.clear();
  data.FieldByName("Int")->SetAsInteger(41);
  EXPECT_EQ(link.Changed, (std::vector<std::string>{"Int", "Plus"}));
  EXPECT_EQ(data.FieldByName("Plus")->AsInteger(), 42);
  // 2 to the power 40 does not fit in 32 bits, so a value cut to an integer would show.
  data.FieldByName("Lrg")->SetAsLargeInt(int64_t(1) << 40);
  data.FieldByName("Flt")->SetAsFloat(2.5);
  data.FieldByName("Mon")->SetAsFloat(-7.25);
  // One place more than the field has, and exactly halfway: it must round away from zero to
  // -12345.68.
  data.FieldByName("Dec")->SetAsString("-12345.675");
  dynamic_cast<TBytesField*>(data.FieldByName("Byt"))->SetAsBytes({1, 2, 3, 4});
  dynamic_cast<TBytesField*>(data.FieldByName("Vby"))->SetAsBytes({9, 8, 7});
  dynamic_cast<TBlobField*>(data.FieldByName("Blb"))->SetAsString(blob);
  data.FieldByName("Mem")->SetAsString("Çağrı");
  dynamic_cast<TBlobField*>(data.FieldByName("Gra"))->SetAsString("GIF89a");
  data.Post();

  std::string output;
  // Python works out the expected values on its own, in the order they are read below: two day
  // numbers, the rounded decimal, then the code page bytes of the Turkish letters as numbers.
  ASSERT_TRUE(
      test::RunPython("import datetime, decimal\n"
                      "print(datetime.date(2026, 9, 17).toordinal())\n"
                      "print(datetime.date(1999, 12, 31).toordinal())\n"
                      "print(decimal.Decimal('-12345.675').quantize(decimal.Decimal("
                      "'0.01'), rounding=decimal.ROUND_HALF_UP))\n"
                      "print(' '.join(str(b) for b in 'ŞİĞÜÖÇ'.encode('cp1254')))\n",
                      output))
      << output;
  std::istringstream lines(output);
  int32_t day = 0, stampDay = 0;
  std::string decimalText;
  lines >> day >> stampDay >> decimalText;
  std::string turkish;
  // Must come last, since it reads numbers until the output ends.
  for (int b = 0; lines >> b;) turkish += char(b);

  std::vector<uint8_t> record = StoredRecord();
  const TFieldDefinition& wide = *FReader->GetFieldDefinition(F_WCH);
  struct TCase {
    uint16_t FieldNo;
    std::vector<uint8_t> Expected;
  };
  // Strings take one byte more than their length for the closing zero, as in 8 and 9 for Chr. Tim
  // is milliseconds since midnight: 13:45:30.250 is 49530250. Tst is the day number times 86400000
  // plus the milliseconds of 23:59:59. Aut was never written, so its 1 comes from the engine. Vby
  // got three bytes and is filled with zeros to six.
  const TCase cases[] = {{F_CHR, Text("ab", 9)},
                         {F_VCH, Text(turkish, 26)},
                         {F_WCH, Text("abcdefghijkl", wide.DataSize)},
                         {F_GID, Text(guid, 39)},
                         {F_DAT, Native<int32_t>(day)},
                         {F_TIM, Native<int32_t>(((13 * 60 + 45) * 60 + 30) * 1000 + 250)},
                         {F_TST, Native<double>(double(stampDay) * 86400000.0 + 86399000.0)},
                         {F_BOO, Native<uint16_t>(1)},
                         {F_SML, Native<int16_t>(-12345)},
                         {F_WRD, Native<uint16_t>(65000)},
                         {F_INT, Native<int32_t>(41)},
                         {F_AUT, Native<int32_t>(1)},
                         {F_LRG, Native<int64_t>(int64_t(1) << 40)},
                         {F_FLT, Native<double>(2.5)},
                         {F_MON, Native<double>(-7.25)},
                         {F_BYT, {1, 2, 3, 4}},
                         {F_VBY, {9, 8, 7, 0, 0, 0}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(FReader->GetFieldDefinition(c.FieldNo)->FieldName);
    EXPECT_EQ(Stored(record, c.FieldNo), c.Expected);
  }
  // Dec is compared as text, which checks digits, sign and places against Python's result.
  EXPECT_EQ(BcdText(Stored(record, F_DEC).data()), decimalText);
  EXPECT_EQ(StoredBlob(record, F_BLB), blob);
  // The bytes of "Çağrı" in code page 1254. The literal is split because a hex escape takes in all
  // hex digits that follow, and the letter a after \xC7 is one.
  EXPECT_EQ(StoredBlob(record, F_MEM),
            "\xC7"
            "a\xF0r\xFD");
  EXPECT_EQ(StoredBlob(record, F_GRA), "GIF89a");

  // Read back through the fields: the engine forms come back as they were given.
  data.Close();
  // Opening again makes the fields read from the table and not from the buffer they were written
  // to.
  data.Open();
  EXPECT_EQ(data.FieldByName("Vch")->AsString(), "ŞİĞÜÖÇ");
  EXPECT_EQ(data.FieldByName("Wch")->AsString(), "abcdefghijkl");
  EXPECT_EQ(data.FieldByName("Dat")->AsDateTime(), EncodeDate(2026, 9, 17));
  EXPECT_EQ(data.FieldByName("Dec")->AsString(), "-12345.68");
  EXPECT_EQ(data.FieldByName("Mem")->AsString(), "Çağrı");
  EXPECT_EQ(data.FieldByName("Plus")->AsInteger(), 42);
  EXPECT_EQ(data.FieldByName("Aut")->AsInteger(), 1);
}

TEST_F(FieldValuesTest, DatesAndDecimalsAgainstPython) {
  if (test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  test::TDecimalSeparator dot('.');
  CreateTypes();
  TTypesDataSet& data = OpenTypes();
  // The first and last dates the calendar type allows, a leap day in a century year, the day
  // TDateTime counts from, and 1 March of a leap century year, where a wrong leap rule would be
  // off by one.
  const int dates[][3] = {{1, 1, 1}, {1600, 2, 29}, {1899, 12, 30}, {2000, 3, 1}, {9999, 12, 31}};
  // A half that rounds up to 0.01, a negative that rounds to zero, a short value, 1.015, which
  // binary floating point cannot hold exactly, and a number at the edge of a 64-bit currency with
  // four places.
  const char* decimals[] = {"0.005", "-0.004", "98765432.1", "1.015", "-922337203685477.5807"};
  std::string script = "import datetime, decimal\nq = decimal.Decimal('0.01')\n";
  for (const auto& d : dates)
    script += "print(datetime.date(" + std::to_string(d[0]) + ", " + std::to_string(d[1]) + ", " +
              std::to_string(d[2]) + ").toordinal())\n";
  // The plus sign before the Python value turns a negative zero into a plain one: -0.004 rounds to
  // -0.00 and is printed as 0.00, without a sign.
  for (const char* d : decimals)
    script += std::string("print(+decimal.Decimal('") + d +
              "').quantize(q, rounding=decimal.ROUND_HALF_UP))\n";
  std::string output;
  ASSERT_TRUE(test::RunPython(script, output)) << output;
  std::istringstream lines(output);

  // One record serves the whole test. The loops edit it again and again, and StoredRecord finds it
  // because it is the first.
  data.Append();
  data.FieldByName("Int")->SetAsInteger(0);
  data.Post();
  for (const auto& d : dates) {
    data.Edit();
    data.FieldByName("Dat")->SetAsDateTime(EncodeDate(d[0], d[1], d[2]));
    data.Post();
    // The script printed the dates first and then the decimals, so both loops must read the stream
    // in that order, one line a round.
    int32_t expected = 0;
    lines >> expected;
    std::vector<uint8_t> record = StoredRecord();
    EXPECT_EQ(Stored(record, F_DAT), Native<int32_t>(expected)) << d[0] << "-" << d[1];
  }
  for (const char* d : decimals) {
    // A long value first, so that a shorter one shows any digit it leaves behind.
    data.Edit();
    // Writing the long value and then the short one within one edit makes both go through the same
    // record buffer.
    data.FieldByName("Dec")->SetAsString("-99999999999999.99");
    data.FieldByName("Dec")->SetAsString(d);
    data.Post();
    std::string expected;
    lines >> expected;
    std::vector<uint8_t> record = StoredRecord();
    const std::vector<uint8_t> image = Stored(record, F_DEC);
    EXPECT_EQ(BcdText(image.data()), expected) << d;
    // The image is exactly the one a zero-filled native value makes: no byte left over.
    TNativeBCD fresh;
    CurrencyToNativeBCD(2, fresh, data.FieldByName("Dec")->AsCurrency());
    EXPECT_EQ(std::memcmp(image.data(), &fresh, sizeof(fresh)), 0) << d;
  }
}

TEST_F(FieldValuesTest, TurkishTextKeepsItsLettersAndTheFieldsLength) {
  CreateTypes();
  TTypesDataSet& data = OpenTypes();
  const std::string letters = "ÇçĞğİıÖöŞşÜüÂâÎîÛûAaBbCcDdEeFf";  // 30 letters
  data.Append();
  data.FieldByName("Vch")->SetAsString(letters);
  // Six letters are 12 bytes in UTF-8 but six in the table's code page. They fit the field of 8,
  // so the length must be checked after conversion.
  data.FieldByName("Chr")->SetAsString("ŞİĞÜÖÇ");
  data.Post();
  data.Close();
  data.Open();
  // The first 25 letters, each one byte in the table's code page.
  std::string first25;
  for (size_t i = 0, n = 0; n < 25; ++n) {
    // Holds for these letters, whose UTF-8 forms take one or two bytes. The 18 accented ones and 7
    // plain ones make up the 25, ending in "AaBbCcD".
    const size_t len = (uint8_t(letters[i]) < 0x80) ? 1 : 2;
    first25 += letters.substr(i, len);
    i += len;
  }
  EXPECT_EQ(data.FieldByName("Vch")->AsString(), first25);
  EXPECT_EQ(data.FieldByName("Chr")->AsString(), "ŞİĞÜÖÇ");
}

TEST_F(FieldValuesTest, DisplayLabelsComeFromDescriptionsWhenAsked) {
  CreateTypes();
  FTypes = std::make_unique<TTypesDataSet>(FDirectory);
  // Set before Open, so that it is in force when the fields are made. Int was given no description
  // here and shows its field name.
  FTypes->SetAutoDisplayLabels(true);
  FTypes->Open();
  EXPECT_EQ(FTypes->FieldByName("Vch")->DisplayLabel(), "Başlık");
  EXPECT_EQ(FTypes->FieldByName("Int")->DisplayLabel(), "Int");
}

// ---- Writes by state

// The stock dataset with fields of its own: a calculated Twice beside the data fields.
class TWriteDataSet : public TStockDataSet {
 public:
  using TStockDataSet::TStockDataSet;
  // Enters a state the way the framework's internal steps do; the key state edits the first
  // key buffer.
  TDataSetState Enter(TDataSetState State) {
    // SetTempState changes just the state, so the buffer that key writes go to has to be chosen
    // here first.
    if (State == TDataSetState::dsSetKey) FKeyBuffer = FKeyBuffers[0].get();
    // The result is handed to RestoreState when the test leaves the state again.
    return SetTempState(State);
  }
  bool IsIndexed(TField* Field) { return FieldIsIndexed(Field); }
};

class FieldWritesTest : public DataSetTest {
 protected:
  void TearDown() override {
    FWrites.reset();
    DataSetTest::TearDown();
  }
  // Makes the fields by hand before opening, so the dataset uses these, the calculated Twice among
  // them, in place of ones made from the definitions. A second call replaces the dataset, and
  // references from the first are then dead.
  TWriteDataSet& OpenWrites(const std::string& IndexName) {
    FWrites = std::make_unique<TWriteDataSet>(FDirectory, STOCK_TABLE);
    FWrites->IndexName = IndexName;
    for (const char* name : {"Id", "Code", "Name", "Twice"}) {
      // The cast gives the branches, which make different field classes, the common type TField*.
      TField* field = std::string(name) == "Name"
                          ? static_cast<TField*>(new TStringField(FWrites.get()))
                      : std::string(name) == "Id" ? new TAutoIncField(FWrites.get())
                                                  : new TIntegerField(FWrites.get());
      field->SetFieldName(name);
      if (std::string(name) == "Name") field->SetSize(NAME_LENGTH);
      if (std::string(name) == "Twice") field->SetFieldKind(TFieldKind::fkCalculated);
      field->SetDataSet(FWrites.get());
    }
    // Lets the edit state be tested against a read-only field.
    FWrites->FieldByName("Id")->SetReadOnly(true);
    // Besides filling Twice, the handler tries a write to a data field and keeps the error text.
    // The attempt has to be made in here, while the dataset is calculating.
    FWrites->OnCalcFields = [this](TDataSet* Data) {
      Data->FieldByName("Twice")->SetAsInteger(2 * Data->FieldByName("Code")->AsInteger());
      FCalcDataWrite = test::DatabaseErrorOf([&] { Data->FieldByName("Name")->SetAsString("x"); });
    };
    FWrites->Open();
    return *FWrites;
  }

  std::unique_ptr<TWriteDataSet> FWrites;
  std::string FCalcDataWrite;
};

TEST_F(FieldWritesTest, EachStateAllowsItsWrites) {
  CreateStock();
  FillStock(5);
  TWriteDataSet& data = OpenWrites("ByCode");
  // In the calculation state a data field refuses, the calculated one takes its value.
  EXPECT_EQ(FCalcDataWrite, "Dataset is not in edit or insert mode");
  EXPECT_EQ(data.FieldByName("Twice")->AsInteger(), 2 * data.FieldByName("Code")->AsInteger());

  struct TCase {
    TDataSetState State;
    const char* Field;
    const char* Error;
  };
  const TCase cases[] = {
      {TDataSetState::dsBrowse, "Code", "Dataset is not in edit or insert mode"},
      {TDataSetState::dsBrowse, "Twice", "Dataset is not in edit or insert mode"},
      {TDataSetState::dsEdit, "Code", ""},
      {TDataSetState::dsEdit, "Twice", ""},
      {TDataSetState::dsEdit, "Id", "Field 'Id' cannot be modified"},
      {TDataSetState::dsSetKey, "Code", ""},
      {TDataSetState::dsSetKey, "Name", "Field 'Name' is not in the current index"},
      // A key buffer has no calculated slot behind its record image.
      {TDataSetState::dsSetKey, "Twice", "Field 'Twice' is not in the current index"},
      // The internal calculation state has no record buffer to write into.
      {TDataSetState::dsInternalCalc, "Code", "Dataset is not in edit or insert mode"},
      {TDataSetState::dsInternalCalc, "Twice", "Dataset is not in edit or insert mode"},
      {TDataSetState::dsInactive, "Code", "Dataset is not in edit or insert mode"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " in state " + std::to_string(int(c.State)));
    // Browse is the state the dataset is already in. Edit is entered through the public method,
    // which prepares a record to write into; the remaining states are set directly through Enter.
    TDataSetState saved = TDataSetState::dsBrowse;
    if (c.State == TDataSetState::dsEdit) {
      data.Edit();
    } else if (c.State != TDataSetState::dsBrowse) {
      saved = data.Enter(c.State);
    }
    EXPECT_EQ(test::DatabaseErrorOf([&] { data.FieldByName(c.Field)->SetAsInteger(77); }), c.Error);
    if (c.State == TDataSetState::dsEdit) {
      // Drops the 77 just written, so the next case starts in browse state with the stored record.
      data.Cancel();
    } else if (c.State != TDataSetState::dsBrowse) {
      data.RestoreState(saved);
    }
  }
  // The key state lets a read-only key field be filled.
  FWrites->Close();
  // The dataset behind data is freed by this call, so the rest of the test works with byId.
  TWriteDataSet& byId = OpenWrites("ByCode");
  byId.FieldByName("Code")->SetReadOnly(true);
  const TDataSetState saved = byId.Enter(TDataSetState::dsSetKey);
  EXPECT_EQ(test::DatabaseErrorOf([&] { byId.FieldByName("Code")->SetAsInteger(3); }), "");
  EXPECT_TRUE(byId.IsIndexed(byId.FieldByName("Code")));
  EXPECT_FALSE(byId.IsIndexed(byId.FieldByName("Name")));
  EXPECT_FALSE(byId.IsIndexed(byId.FieldByName("Twice")));
  byId.RestoreState(saved);
  // A read-only field gives the same message as the one expected below, so the flag is cleared to
  // make sure the refusal comes from the old-value state.
  byId.FieldByName("Code")->SetReadOnly(false);
  // The old value is never written.
  byId.Edit();
  EXPECT_EQ(test::DatabaseErrorOf([&] {
              byId.WriteStateFieldValue(TDataSetState::dsOldValue, byId.FieldByName("Code"),
                                        TVariant(int32_t(5)));
            }),
            "Field 'Code' cannot be modified");
  byId.Cancel();
}

TEST_F(FieldWritesTest, CalculatedFieldsReadOnlyInTheirStates) {
  CreateStock();
  FillStock(3);
  TWriteDataSet& data = OpenWrites("ByCode");
  TField* twice = data.FieldByName("Twice");
  EXPECT_FALSE(twice->IsNull());
  // The old-value buffer has a calculated area too, but a calculated field reads no value there.
  data.Edit();
  // Code is read in the same state next, which shows that the old-value buffer is there and that
  // the null is due to the calculated field.
  EXPECT_TRUE(data.ReadStateFieldValue(TDataSetState::dsOldValue, twice).IsNull());
  EXPECT_FALSE(
      data.ReadStateFieldValue(TDataSetState::dsOldValue, data.FieldByName("Code")).IsNull());
  data.Cancel();
  const TDataSetState saved = data.Enter(TDataSetState::dsSetKey);
  // The key buffer has no room for calculated values, so Twice must read as null and not as
  // whatever lies behind the record image.
  EXPECT_TRUE(twice->IsNull());
  data.RestoreState(saved);
}

// ---- BLOB values read whole

TEST_F(DataSetTest, BlobFieldDataReadsTheWholeValue) {
  CreateStock();
  FillStock(2);
  TStockDataSet& data = NewDataSet();
  data.Open();
  // An empty value answers 0 and leaves the array as it was.
  TBytes bytes = {7, 7};
  // Field 4 is Note, which the stock records leave empty. The result is the length of the value,
  // not of the array.
  EXPECT_EQ(data.GetBlobFieldData(4, bytes), 0);
  EXPECT_EQ(bytes, (TBytes{7, 7}));
  data.Edit();
  data.FieldByName("Note")->SetAsString("hello");
  data.Post();
  // A shorter array grows to the value; a longer one keeps its length.
  EXPECT_EQ(data.GetBlobFieldData(4, bytes), 5);
  EXPECT_EQ(bytes, (TBytes{'h', 'e', 'l', 'l', 'o'}));
  bytes.assign(8, 1);
  EXPECT_EQ(data.GetBlobFieldData(4, bytes), 5);
  // Bytes behind the value stay as they were, so a caller must go by the returned 5 and not by the
  // array's length of 8.
  EXPECT_EQ(bytes, (TBytes{'h', 'e', 'l', 'l', 'o', 1, 1, 1}));
  // Nothing stays open, and a closed dataset answers 0.
  int32_t handle = 0;
  THandleObject* object = nullptr;
  // Started from handle 0, the search finds no object, so the reads above and the posted write
  // have left no BLOB buffer open on the cursor.
  EXPECT_FALSE(data.Handle()->BlobBuffers().NextObject(handle, object));
  data.Close();
  EXPECT_EQ(data.GetBlobFieldData(4, bytes), 0);
}

}  // namespace
}  // namespace zeltim::dataset_test
