// The defaults of a new record by type, checked against Python's datetime for the dates, and
// the validity checks: required fields, limits per type and their exact messages.
#include <cstring>
#include <functional>

#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/convert_error.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/engine/cursor/core/record_buffer_fixture.h"
#include "tests/support/python_check.h"

namespace zeltim::test {
namespace {

using RecordDefaultsTest = RecordBufferTest;

// Field numbers are 1-based positions in the order of the vector that DefaultFields builds, so the
// vector index is the number minus one. A field inserted in one place has to be inserted at the
// same position in the other.
enum : uint16_t {
  GUID = 1,
  UPPER,
  DAY,
  TIME,
  STAMP,
  FLAG,
  SMALL,
  WORD,
  LARGE,
  REAL,
  DECIMAL,
  NONE
};

// Gives a field of each tested type a default text that is easy to misread; None alone gets no
// default, so that it has to stay NULL.
std::vector<TFieldDefinition> DefaultFields() {
  std::vector<TFieldDefinition> fields = {SampleField("Guid", dtString, stGUID, 38),
                                          SampleField("Upper", dtString, 0, 10),
                                          SampleField("Day", dtDate),
                                          SampleField("Time", dtTime),
                                          SampleField("Stamp", dtTimestamp),
                                          SampleField("Flag", dtBoolean),
                                          SampleField("Small", dtSmallInt),
                                          SampleField("Word", dtWord),
                                          SampleField("Large", dtLargeInt),
                                          SampleField("Real", dtFloat),
                                          SampleField("Decimal", dtBCD),
                                          SampleField("None", dtInteger)};
  fields[GUID - 1].Default = "current_guid";
  // The Turkish locale turns i into the dotted capital, byte DD in the Turkish code page, where
  // plain ASCII upper-casing would give I. The two trailing blanks must not appear in the text
  // read back.
  fields[UPPER - 1].Default = "izmir  ";
  fields[UPPER - 1].CharCase = fcUpperCase;
  fields[DAY - 1].Default = "current_date";
  fields[TIME - 1].Default = "8:30 PM";
  fields[STAMP - 1].Default = "2024-02-29 13:45:30";
  fields[FLAG - 1].Default = "True";
  fields[SMALL - 1].Default = "-12";
  // 65535 is the largest unsigned 16-bit number; read as signed it would be -1.
  fields[WORD - 1].Default = "65535";
  // The number needs more than 32 bits, so a conversion by way of a 32-bit integer would fail or
  // lose digits.
  fields[LARGE - 1].Default = "-9000000000";
  fields[REAL - 1].Default = "2.5";
  fields[DECIMAL - 1].Decimals = 2;
  fields[DECIMAL - 1].DataDecimals = 2;
  fields[DECIMAL - 1].Default = "12.345";
  return fields;
}

// Expects each default text to arrive in the native form of its field's type. Python's toordinal
// counts 0001-01-01 as day 1, and the date fields are expected to hold that same count.
TEST_F(RecordDefaultsTest, DefaultsAreConvertedByType) {
  std::string output;
  if (!RunPython("import datetime as d\n"
                 "print(d.date.today().toordinal())\n"
                 "print(d.date(2024, 2, 29).toordinal())\n",
                 output)) {
    GTEST_SKIP() << "no python3: " << output;
  }
  // stoi stops at the line break, so this reads only the first printed line; the next statement
  // starts behind the break.
  const int32_t today = std::stoi(output);
  const int32_t leapDay = std::stoi(output.substr(output.find('\n') + 1));

  TDataCursor& cursor = OpenTypes(DefaultFields(), TURKISH_LOCALE);
  // The buffer is filled with AB first, so that a byte InitRecord leaves alone does not look like
  // a cleared one.
  std::vector<uint8_t> buffer(cursor.RecordSize(), 0xAB);
  cursor.InitRecord(buffer.data());
  // The header is cleared with the rest.
  EXPECT_EQ(TDataCursor::GetRecordID(buffer.data()), 0);

  const std::string guid = TextOf(cursor, buffer, GUID);
  // A GUID differs on each call, so only its form is checked: 36 characters and the two braces.
  ASSERT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  EXPECT_EQ(TextOf(cursor, buffer, UPPER), "\xDDZM\xDDR");

  bool isBlank = true;
  // Each call also sets isBlank through the reference, so isBlank describes only the field read
  // last.
  auto value = [&](uint16_t Field) { return ValueOf(cursor, buffer, Field, isBlank); };
  // The clock may pass midnight between Python and the record.
  const int32_t day = GetNativeValue<int32_t>(value(DAY).data());
  EXPECT_TRUE(day == today || day == today + 1) << day << " " << today;
  // Times are milliseconds since midnight: 8:30 PM is 1230 minutes, or 73800000.
  EXPECT_EQ(GetNativeValue<int32_t>(value(TIME).data()), (20 * 60 + 30) * 60000);
  // A timestamp is the day number times the milliseconds of a day, plus the time of day: 13:45:30
  // is 49530 seconds, or 49530000. Whole numbers of this size are exact in a double, so plain
  // equality holds.
  EXPECT_EQ(GetNativeValue<double>(value(STAMP).data()),
            double(leapDay) * 86400000.0 + ((13 * 60 + 45) * 60 + 30) * 1000.0);
  EXPECT_EQ(GetNativeValue<uint16_t>(value(FLAG).data()), 1);
  EXPECT_EQ(GetNativeValue<int16_t>(value(SMALL).data()), -12);
  EXPECT_EQ(GetNativeValue<uint16_t>(value(WORD).data()), 65535);
  EXPECT_EQ(GetNativeValue<int64_t>(value(LARGE).data()), -9000000000);
  EXPECT_EQ(GetNativeValue<double>(value(REAL).data()), 2.5);
  TNativeBCD bcd;
  // The bytes are copied out because a byte vector does not promise the type a TNativeBCD object
  // at that place.
  std::memcpy(&bcd, value(DECIMAL).data(), sizeof(bcd));
  EXPECT_EQ(bcd.Precision, 32);
  EXPECT_EQ(NativeBCDToCurrency(bcd), 123500);  // two decimals, the half rounded away
  // Called only for its effect on isBlank; the bytes of a NULL field are of no interest.
  value(NONE);
  EXPECT_TRUE(isBlank);
}

// InitRecord must pass a conversion failure on with the offending text quoted, rather than leave
// the field NULL.
TEST_F(RecordDefaultsTest, ADefaultThatDoesNotReadRaisesTheConversionFailure) {
  std::vector<TFieldDefinition> fields = {SampleField("Day", dtDate), SampleField("N", dtInteger)};
  fields[0].Default = "2024-12-01";
  TDataCursor& cursor = OpenTypes(fields);
  // Table creation refuses such a text, so the loaded definition is changed in memory.
  TFieldDefinition& day = *cursor.GetPhysicalFieldDefinitionByPos(1);
  // The form is right and only the month is out of range, so the failure comes from checking the
  // date, not from splitting the text.
  day.Default = "2024-13-01";
  std::vector<uint8_t> buffer(cursor.RecordSize());
  try {
    cursor.InitRecord(buffer.data());
    ADD_FAILURE() << "no exception";
  } catch (const EZELTIMConvertError& e) {
    EXPECT_STREQ(e.what(), "'2024-13-01' is not a valid date");
  }
  // The definition belongs to the open table, not to this test's vector, so the readable default
  // is put back there.
  day.Default = "2024-12-01";
}

// ---- Validity ----

enum : uint16_t { NAME = 1, CODE, ACTIVE, OFF, START, SINCE, COUNT, PRICE, NOTE };

// Gives each field one kind of rule, apart from Code, which has both limits. A single changed
// value can then break just one rule.
std::vector<TFieldDefinition> CheckedFields() {
  std::vector<TFieldDefinition> fields = {
      SampleField("Name", dtString, 0, 10), SampleField("Code", dtString, 0, 10),
      SampleField("Active", dtBoolean),     SampleField("Off", dtBoolean),
      SampleField("Start", dtTime),         SampleField("Since", dtDate),
      SampleField("Count", dtInteger),      SampleField("Price", dtBCD),
      SampleField("Note", dtBlob, stMemo)};
  fields[NAME - 1].Required = true;
  // The range from B to b only makes sense when strings compare by character code: C (43 hex) lies
  // between B (42) and b (62), while c (63) is above. A comparison that ignores case would reject
  // C as well.
  fields[CODE - 1].Minimum = "B";
  fields[CODE - 1].Maximum = "b";
  // A minimum of TRUE leaves TRUE as the only value allowed, just as the maximum of false below
  // leaves only FALSE.
  fields[ACTIVE - 1].Minimum = "TRUE";
  fields[OFF - 1].Maximum = "false";
  fields[START - 1].Minimum = "08:00";
  // The limit is a keyword and not a date, so it has to be resolved to the current day when a
  // record is checked.
  fields[SINCE - 1].Minimum = "CURRENT_DATE";
  fields[COUNT - 1].Maximum = "100";
  fields[PRICE - 1].Decimals = 2;
  fields[PRICE - 1].DataDecimals = 2;
  fields[PRICE - 1].Minimum = "1.5";
  fields[NOTE - 1].Required = true;
  return fields;
}

// Starts from a record that passes, breaks it in one way per case, and compares the error code and
// message. The rules are tested in field order, which decides the failure reported when several
// rules are broken.
TEST_F(RecordDefaultsTest, ValidityChecksRaiseTheFirstFailureWithItsMessage) {
  TDataCursor& cursor = OpenTypes(CheckedFields());
  int32_t today = 0;
  int32_t msecs = 0;
  zplat::DateTimeToDayAndMSecs(zplat::Today(), today, msecs);
  // PutField takes raw native bytes, so the helpers encode the value first; a boolean is stored as
  // a 16-bit number.
  auto put16 = [&](std::vector<uint8_t>& B, uint16_t F, uint16_t V) {
    uint8_t bytes[2];
    PutNativeValue<uint16_t>(bytes, V);
    cursor.PutField(F, B.data(), bytes, false, false);
  };
  auto put32 = [&](std::vector<uint8_t>& B, uint16_t F, int32_t V) {
    uint8_t bytes[4];
    PutNativeValue<int32_t>(bytes, V);
    cursor.PutField(F, B.data(), bytes, false, false);
  };
  // Prices are given in currency units of a ten-thousandth: 15000 is 1.50 and 14900 is 1.49.
  auto putPrice = [&](std::vector<uint8_t>& B, TCurrency V) {
    TNativeBCD bcd;
    CurrencyToNativeBCD(2, bcd, V);
    cursor.PutField(PRICE, B.data(), &bcd, false, false);
  };
  // Since, Count and Price sit exactly on their limits, so this record also shows that limits are
  // inclusive. Code has to be filled, because a NULL string counts as below its minimum.
  std::vector<uint8_t> valid = NewBuffer(cursor);
  cursor.PutField(NAME, valid.data(), "x", false, false);
  cursor.PutField(CODE, valid.data(), "C", false, false);
  put16(valid, ACTIVE, 1);
  put16(valid, OFF, 0);
  put32(valid, START, 10 * 3600000);
  put32(valid, SINCE, today);
  put32(valid, COUNT, 100);
  putPrice(valid, 15000);
  uint8_t handle[4];
  // For the Required check a memo only has to be not NULL; a handle of -1 is enough, and no memo
  // text is stored.
  PutNativeValue<int32_t>(handle, -1);
  cursor.PutField(NOTE, valid.data(), handle, false, false);
  EXPECT_NO_THROW(cursor.CheckRecordValidity(valid.data()));

  using TChange = std::function<void(std::vector<uint8_t>&)>;
  const char* below =
      "The value for the field '%s' in the table 'types' is below the minimum allowable value";
  const char* above =
      "The value for the field '%s' in the table 'types' is above the maximum allowable value";
  const char* required = "A value must be provided for the field '%s' in the table 'types'";
  const struct {
    const char* Case;
    TChange Change;
    uint16_t Code;
    const char* Message;
    const char* Field;
  } cases[] = {
      {"empty required string", [&](auto& B) { cursor.PutField(NAME, B.data(), "", false, false); },
       ZELTIM_REQDERR, required, "Name"},
      {"first failure wins",
       [&](auto& B) {
         // Both Name and Code break a rule here; Name comes first in the table, so its error must
         // be the one raised.
         cursor.PutField(NAME, B.data(), nullptr, false, false);
         cursor.PutField(CODE, B.data(), "c", false, false);
       },
       ZELTIM_REQDERR, required, "Name"},
      {"NULL string below its minimum",
       [&](auto& B) { cursor.PutField(CODE, B.data(), nullptr, false, false); }, ZELTIM_MINVALERR,
       below, "Code"},
      {"string above, case-sensitive",
       [&](auto& B) { cursor.PutField(CODE, B.data(), "c", false, false); }, ZELTIM_MAXVALERR,
       above, "Code"},
      {"minimum TRUE rejects FALSE", [&](auto& B) { put16(B, ACTIVE, 0); }, ZELTIM_MINVALERR, below,
       "Active"},
      {"maximum FALSE rejects TRUE", [&](auto& B) { put16(B, OFF, 1); }, ZELTIM_MAXVALERR, above,
       "Off"},
      {"seven o'clock before eight", [&](auto& B) { put32(B, START, 7 * 3600000); },
       ZELTIM_MINVALERR, below, "Start"},
      {"yesterday before CURRENT_DATE", [&](auto& B) { put32(B, SINCE, today - 1); },
       ZELTIM_MINVALERR, below, "Since"},
      {"integer above", [&](auto& B) { put32(B, COUNT, 101); }, ZELTIM_MAXVALERR, above, "Count"},
      {"decimal below", [&](auto& B) { putPrice(B, 14900); }, ZELTIM_MINVALERR, below, "Price"},
      {"required memo", [&](auto& B) { cursor.PutField(NOTE, B.data(), nullptr, false, false); },
       ZELTIM_REQDERR, required, "Note"},
      {"NULL number is not compared",
       [&](auto& B) { cursor.PutField(COUNT, B.data(), nullptr, false, false); }, 0, "", ""},
  };
  // Each case works on its own copy of the valid record, so no change carries over to the next.
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer = valid;
    c.Change(buffer);
    // Checking must leave the record as it was, whether it raises or not.
    const std::vector<uint8_t> before = buffer;
    std::string message;
    // Stays 0 when nothing is raised, which is what the case of the NULL number expects.
    uint16_t code = 0;
    try {
      cursor.CheckRecordValidity(buffer.data());
    } catch (const EZELTIMEngineError& e) {
      code = e.ErrorCode();
      message = e.what();
    }
    EXPECT_EQ(code, c.Code) << c.Case;
    std::string expected = c.Message;
    if (const size_t at = expected.find("%s"); at != std::string::npos) {
      expected.replace(at, 2, c.Field);
    }
    // Only the end of the message is compared, so text in front of it does not matter. An empty
    // expected message matches everything, which leaves that case to the code alone.
    EXPECT_TRUE(message.ends_with(expected)) << c.Case << ": " << message;
    EXPECT_EQ(buffer, before) << c.Case;
  }
}

}  // namespace
}  // namespace zeltim::test
