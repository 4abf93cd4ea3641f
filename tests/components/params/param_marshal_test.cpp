// Parameters in the engine's form: every type, NULL, blank text, strings of 512 and 600
// characters, a repeated name, names cut in code-page characters, and each limit with one
// past it, byte for byte, then bound to a prepared statement's markers and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/params/zeltim_params.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/param_blob_slot.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/db/components/database_error.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/date_time.h"
#include "tests/components/components_fixture.h"
#include "tests/support/database_error_text.h"

namespace zeltim::test {
namespace {

using namespace zplat;

// Writes the value through PutNativeValue into a string of exactly sizeof(T) bytes, so the
// expected bytes in the cases follow the engine's own storage and need no byte order spelled out.
template <typename T>
std::string Native(T Value) {
  std::string bytes(sizeof(T), '\0');
  PutNativeValue<T>(reinterpret_cast<uint8_t*>(bytes.data()), Value);
  return bytes;
}

// Takes the amount in ten-thousandths, as TCurrency holds it: -123400 stands for -12.34. The 4 is
// the number of decimals, the same that the marshalling test expects in DataDecimals for type 8.
// The whole structure is copied, so its size must equal the DataSize of the "bcd" row.
std::string Bcd(TCurrency Value) {
  TNativeBCD bcd;
  CurrencyToNativeBCD(4, bcd, Value);
  return std::string(reinterpret_cast<const char*>(&bcd), sizeof bcd);
}

// One parameter followed through all three steps: Set fills it, the middle fields say what
// marshalling must produce, and the last two what reading the same buffer back must give.
struct TMarshalCase {
  std::string Label;
  // Receives a parameter created as ftUnknown. Where it calls SetDataType, that comes before
  // SetValue, because a change of type clears the value.
  std::function<void(TZELTIMParam&)> Set;
  uint8_t DataType, SubType;
  // Leaves out the flag byte. Text counts its closing zero, so "w" has 2; a BLOB has 12 whatever
  // its length, because only a slot lies in the buffer.
  uint16_t DataSize;
  // Expected as the flag byte. It is false for the "blank" row too: three spaces go to the engine
  // as NULL, with four zero bytes in the value's place.
  bool Present;
  std::string Value;  // the value bytes, or a BLOB's bytes
  // May differ from the type that was set: ftWideString comes back as ftString, and the
  // 600-character string as ftMemo. ftBytes and ftVarBytes mark the rows that the read-back step
  // skips.
  TFieldType ReadType;
  // Also left empty in the rows that are compared as dates, numbers or raw BLOB bytes instead.
  std::string ReadText;  // AsString after LoadFromEngine ("" for NULL)
};

// 2024-02-29 13:45:30.250: day 738945 counted from 0001-01-01 as day 1.
const TDateTime kWhen = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250);
constexpr int32_t kDay = 738945;
// 13 h is 46800000 ms, 45 min is 2700000 and 30.250 s is 30250, which together make 49530250.
constexpr int32_t kMSecs = 49530250;

// The labels double as parameter names, so they must differ by more than case; otherwise two rows
// would share one value. The order matters as well: the marshalling test fetches the "bytes" row
// as number 20, counted from 0.
std::vector<TMarshalCase> Cases() {
  // 512 characters still go as a string, of 513 bytes with the closing zero, while 600 go as a
  // memo. g512 takes 1024 bytes in UTF-8 but 512 in the code page, which shows that the length is
  // measured after conversion.
  const std::string s512(512, 's'), s600(600, 'L'), g512 = [] {
    std::string g;
    for (int i = 0; i < 512; ++i) g += "ğ";
    return g;
  }();
  // Text values are code-page bytes. "ab ğ  " has six characters, so its size is 7, but its two
  // trailing blanks are stored as zeros and are gone when it is read back; "fixed" keeps its
  // trailing blank. The "timestamp" row is day times 86400000 plus milliseconds, 63844897530250
  // here.
  return {
      {"string", [](TZELTIMParam& P) { P.SetAsString("ab ğ  "); }, 1, 0, 7, true,
       std::string("ab \xF0\0\0\0", 7), ftString, "ab ğ"},
      {"blank", [](TZELTIMParam& P) { P.SetAsString("   "); }, 1, 0, 4, false, std::string(4, '\0'),
       ftString, ""},
      {"fixed", [](TZELTIMParam& P) { P.SetDataType(ftFixedChar), P.SetValue("ab "); }, 1, 31, 4,
       true, std::string("ab \0", 4), ftFixedChar, "ab "},
      {"guid", [](TZELTIMParam& P) { P.SetDataType(ftGuid), P.SetValue("{G}"); }, 1, 50, 4, true,
       std::string("{G}\0", 4), ftGuid, "{G}"},
      {"wide", [](TZELTIMParam& P) { P.SetDataType(ftWideString), P.SetValue("w"); }, 1, 0, 2, true,
       std::string("w\0", 2), ftString, "w"},
      {"512", [=](TZELTIMParam& P) { P.SetAsString(s512); }, 1, 0, 513, true, s512 + '\0', ftString,
       s512},
      {"512 letters", [=](TZELTIMParam& P) { P.SetAsString(g512); }, 1, 0, 513, true,
       std::string(512, '\xF0') + '\0', ftString, g512},
      {"600", [=](TZELTIMParam& P) { P.SetAsString(s600); }, 3, 22, 12, true, s600, ftMemo, s600},
      {"smallint", [](TZELTIMParam& P) { P.SetAsSmallInt(-2); }, 5, 0, 2, true, Native<int16_t>(-2),
       ftSmallint, "-2"},
      {"integer", [](TZELTIMParam& P) { P.SetAsInteger(-70000); }, 6, 0, 4, true,
       Native<int32_t>(-70000), ftInteger, "-70000"},
      {"autoinc", [](TZELTIMParam& P) { P.SetDataType(ftAutoInc), P.SetValue(int32_t(9)); }, 6, 29,
       4, true, Native<int32_t>(9), ftAutoInc, "9"},
      {"word", [](TZELTIMParam& P) { P.SetAsWord(65535); }, 12, 0, 2, true, Native<uint16_t>(65535),
       ftWord, "65535"},
      {"boolean", [](TZELTIMParam& P) { P.SetAsBoolean(true); }, 4, 0, 2, true, Native<int16_t>(1),
       ftBoolean, "True"},
      {"float", [](TZELTIMParam& P) { P.SetAsFloat(1.5); }, 7, 0, 8, true, Native<double>(1.5),
       ftFloat, ""},
      {"currency", [](TZELTIMParam& P) { P.SetAsCurrency(123456); }, 7, 21, 8, true,
       Native<double>(12.3456), ftCurrency, ""},
      {"bcd", [](TZELTIMParam& P) { P.SetAsBCD(-123400); }, 8, 0, 34, true, Bcd(-123400), ftBCD,
       ""},
      {"date", [](TZELTIMParam& P) { P.SetAsDate(kWhen); }, 2, 0, 4, true, Native<int32_t>(kDay),
       ftDate, ""},
      {"time", [](TZELTIMParam& P) { P.SetAsTime(kWhen); }, 10, 0, 4, true, Native<int32_t>(kMSecs),
       ftTime, ""},
      {"timestamp", [](TZELTIMParam& P) { P.SetAsDateTime(kWhen); }, 11, 0, 8, true,
       Native<double>(double(kDay) * 86400000 + kMSecs), ftDateTime, ""},
      {"largeint", [](TZELTIMParam& P) { P.SetAsLargeInt(-(int64_t(1) << 40)); }, 18, 0, 8, true,
       Native<int64_t>(-(int64_t(1) << 40)), ftLargeint, "-1099511627776"},
      {"bytes",
       [](TZELTIMParam& P) {
         // The type has to be set first, since a byte array leaves an untyped parameter at
         // ftUnknown. The leading zero byte shows that the value is not cut like text, and its
         // size of 3 has no closing zero in it.
         P.SetDataType(ftBytes), P.SetValue(TBytes{0, 1, 2});
       },
       9, 0, 3, true, std::string("\0\1\2", 3), ftBytes, ""},
      {"varbytes", [](TZELTIMParam& P) { P.SetDataType(ftVarBytes), P.SetValue(TBytes{7}); }, 15, 0,
       1, true, "\7", ftVarBytes, ""},
      {"memo", [](TZELTIMParam& P) { P.SetAsMemo("ğ\nx"); }, 3, 22, 12, true, "\xF0\nx", ftMemo,
       "ğ\nx"},
      {"blob", [](TZELTIMParam& P) { P.SetAsBlob(std::string("\xF0\0", 2)); }, 3, 0, 12, true,
       std::string("\xF0\0", 2), ftBlob, ""},
      {"graphic", [](TZELTIMParam& P) { P.SetDataType(ftGraphic), P.SetValue("G"); }, 3, 26, 12,
       true, "G", ftGraphic, "G"},
      {"null integer", [](TZELTIMParam& P) { P.SetDataType(ftInteger); }, 6, 0, 4, false,
       std::string(4, '\0'), ftInteger, ""},
      {"null memo", [](TZELTIMParam& P) { P.SetDataType(ftMemo); }, 3, 22, 12, false, "", ftMemo,
       ""},
  };
}

// Gives each test an open database holding a table "t" for the markers to refer to. The table
// stays empty, because the tests prepare their SELECTs and look at the bound markers without
// running them.
class ParamMarshal : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    FDatabase = std::make_unique<TZELTIMDatabase>(nullptr);
    FDatabase->SetDatabaseName("params");
    FDatabase->SetDirectory(FDir.Path());
    FDatabase->Open();
    // The statements the parameters are bound to read this table: preparing a SELECT opens it.
    auto* create = new TQueryStatement(FDatabase->Handle());
    create->PrepareStatement("CREATE TABLE t (a INTEGER, b INTEGER, c INTEGER)", 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    create->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  }
  // Undoes SetUp in reverse: the database goes first, then what the base class set up.
  void TearDown() override {
    FDatabase.reset();
    ComponentsTest::TearDown();
  }

  std::unique_ptr<TZELTIMDatabase> FDatabase;
};

// Marshals all cases into one buffer, binds that buffer to a statement, then loads it into a
// second collection. The BLOB slots hold addresses of the copies in form.BlobCopies, so form must
// outlive every use of its buffer.
TEST_F(ParamMarshal, EachTypeByteForByteThroughTheStatementAndBack) {
  const std::vector<TMarshalCase> cases = Cases();
  TZELTIMParams params;
  for (const TMarshalCase& c : cases) c.Set(*params.CreateParam(ftUnknown, c.Label));
  TEngineParameters form;
  // Ends the test on a wrong count, because the loops below index the definitions by case number.
  ASSERT_EQ(params.MarshalToEngine(form), cases.size());

  // The buffer, parameter by parameter: a flag byte, then the value or the BLOB slot.
  std::string expected;
  // Pairs each present BLOB with its copy in order. "600", "memo", "blob" and "graphic" take
  // copies 0 to 3; "null memo" has none and must not move the count.
  size_t blobs = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TMarshalCase& c = cases[i];
    const TFieldDefinition& d = form.Definitions[i];
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(d.FieldNum, i + 1);
    EXPECT_EQ(d.FieldName, c.Label);
    EXPECT_EQ(d.DataType, c.DataType);
    EXPECT_EQ(d.SubType, c.SubType);
    EXPECT_EQ(d.DataSize, c.DataSize);
    // Only the BCD carries decimals. The "currency" row goes as a double and has 0 here.
    EXPECT_EQ(d.DataDecimals, c.DataType == 8 ? 4 : 0);
    // The offset is that of the flag byte, not of the value. "string" starts at 0 and takes 1 + 7
    // bytes, "blank" starts at 8 and takes 1 + 4, so "fixed" starts at 13.
    EXPECT_EQ(d.Offset, expected.size());
    expected += c.Present ? '\1' : '\0';
    if (c.DataType == 3) {
      int32_t length = -1;
      const uint8_t* bytes = nullptr;
      ReadParamBlobSlot(form.ValueBuffer.data() + d.Offset + 1, length, bytes);
      if (c.Present) {
        // The slot must point at the copy itself. This is asserted before the next line reads
        // through the pointer with the slot's length.
        ASSERT_EQ(bytes, form.BlobCopies[blobs++].get());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size_t(length)), c.Value);
        // The slot's bytes are taken from the buffer under test, since the address in them changes
        // from run to run; its length and pointer were checked just above.
        expected +=
            std::string(reinterpret_cast<const char*>(form.ValueBuffer.data() + d.Offset + 1),
                        PARAM_BLOB_SLOT_SIZE);
      } else {
        expected += std::string(PARAM_BLOB_SLOT_SIZE, '\0');
      }
    } else {
      expected += c.Value;
    }
  }
  EXPECT_EQ(form.BlobCopies.size(), blobs);
  // Comparing the whole buffer at once also finds stray bytes after the last value, which the
  // checks by offset would miss.
  EXPECT_EQ(std::string(form.ValueBuffer.begin(), form.ValueBuffer.end()), expected);

  // Bound to as many markers of a prepared statement.
  std::string sql = "SELECT * FROM t WHERE a = ?";
  // Starts at 1 because the text already holds the first marker. All markers stand against the
  // INTEGER column "a", yet each must take the type of the value bound to it.
  for (size_t i = 1; i < cases.size(); ++i) sql += " AND a = ?";
  auto* statement = new TQueryStatement(FDatabase->Handle());
  statement->PrepareStatement(sql, 1, 1);
  std::vector<TFieldDefinition*> list = form.DefinitionList();
  statement->SetStatementParameters(uint16_t(list.size()), list.data(), form.ValueBuffer.data());
  for (size_t i = 0; i < cases.size(); ++i) {
    const TMarshalCase& c = cases[i];
    const TExpToken& marker = *statement->ConstantParameters().at(i);
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(marker.DataType(), c.DataType);
    EXPECT_EQ(marker.SubType(), c.SubType);
    EXPECT_EQ(marker.IsNull(), !c.Present);
    if (!c.Present) continue;
    std::string value(reinterpret_cast<const char*>(marker.Value()), size_t(marker.DataSize()));
    // A bound memo gains a closing zero that its DataSize counts, so the 600 characters arrive as
    // 601 bytes. "blob" and "graphic" arrive without one.
    EXPECT_EQ(value, c.SubType == 22 ? c.Value + '\0' : c.Value);
  }

  // Read back. Bytes have no reading, so they are left out here.
  std::vector<const TFieldDefinition*> readable;
  // Kept in step with readable: once rows are skipped, positions no longer match those in cases.
  std::vector<const TMarshalCase*> readCases;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].ReadType == ftBytes || cases[i].ReadType == ftVarBytes) continue;
    readable.push_back(list[i]);
    readCases.push_back(&cases[i]);
  }
  TZELTIMParams back;
  // The original buffer serves although two parameters are left out, because each definition
  // carries its own offset.
  back.LoadFromEngine(uint16_t(readable.size()), readable.data(), form.ValueBuffer.data());
  ASSERT_EQ(back.Count(), int(readable.size()));
  for (size_t i = 0; i < readCases.size(); ++i) {
    const TMarshalCase& c = *readCases[i];
    const TZELTIMParam& p = *back.Items(int(i));
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(p.Name(), c.Label);
    EXPECT_EQ(p.DataType(), c.ReadType);
    EXPECT_EQ(p.IsNull(), !c.Present);
    if (c.ReadType == ftDate || c.ReadType == ftTime || c.ReadType == ftDateTime) {
      const TDateTime expected = c.ReadType == ftDate   ? EncodeDate(2024, 2, 29)
                                 : c.ReadType == ftTime ? EncodeTime(13, 45, 30, 250)
                                                        : kWhen;
      // The date row comes back at midnight and the time row without a day. The tolerance of 1e-9
      // day is about 0.09 ms, less than the engine's step of one millisecond.
      EXPECT_NEAR(p.AsDateTime(), expected, 1e-9);
    } else if (c.ReadType == ftFloat || c.ReadType == ftCurrency || c.ReadType == ftBCD) {
      // Numbers compare as numbers: their text follows the process's decimal separator.
      const TCurrency expected = c.ReadType == ftFloat ? 15000
                                 : c.ReadType == ftBCD ? -123400
                                                       : 123456;
      // Both sides are in ten-thousandths, so the float 1.5 must read as 15000.
      EXPECT_EQ(p.AsCurrency(), expected);
    } else if (c.ReadType == ftBlob) {
      // AsBlob gives the stored bytes without converting them to UTF-8, so it is compared with
      // Value rather than ReadText.
      EXPECT_EQ(p.AsBlob(), c.Value);
    } else {
      EXPECT_EQ(p.AsString(), c.ReadText);
    }
  }
  // Row 20 is "bytes"; the assertion below stops the test if a row added earlier has shifted it.
  const TFieldDefinition* bytesDefinition = list[20];
  ASSERT_EQ(bytesDefinition->DataType, 9);
  EXPECT_EQ(
      DatabaseErrorOf([&] { back.LoadFromEngine(1, &bytesDefinition, form.ValueBuffer.data()); }),
      "Field 'bytes' is of an unsupported type");
  // The refused load has also dropped the parameters of the successful load before it.
  EXPECT_EQ(back.Count(), 0);
}

// The long name has 61 characters, 59 plain ones and two "ğ". The engine's form keeps 60, so one
// "ğ" stays, as the single byte F0, and no character is split.
TEST_F(ParamMarshal, RepeatedNamesCarryTheFirstValueAndNamesAreCutInCharacters) {
  TZELTIMParams params;
  size_t pos = 1;
  int32_t line = 1, column = 1, stmtLine = 0, stmtColumn = 0;
  std::string statement;
  const std::string longName = std::string(59, 'n') + "ğğ";
  params.ScanStatement("SELECT * FROM t WHERE a = :v AND b = :V AND c = :\"" + longName + "\"", pos,
                       line, column, stmtLine, stmtColumn, true, statement);
  ASSERT_EQ(params.Count(), 3);
  // ":v" and ":V" are one name, so this one write must reach both markers.
  params.ParamByName("v")->SetAsInteger(42);
  params.ParamByName(longName)->SetAsInteger(1);
  TEngineParameters form;
  ASSERT_EQ(params.MarshalToEngine(form), 3);
  EXPECT_EQ(form.Definitions[0].FieldName, "v");
  // Only the value is shared; each marker keeps the spelling it has in the statement.
  EXPECT_EQ(form.Definitions[1].FieldName, "V");
  EXPECT_EQ(form.Definitions[2].FieldName, std::string(59, 'n') + "\xF0");
  auto* query = new TQueryStatement(FDatabase->Handle());
  // Prepares the text that the scan returned, not the one with the named markers.
  query->PrepareStatement(statement, 1, 1);
  std::vector<TFieldDefinition*> list = form.DefinitionList();
  query->SetStatementParameters(3, list.data(), form.ValueBuffer.data());
  for (int i = 0; i < 2; ++i) {
    const TExpToken& marker = *query->ConstantParameters().at(size_t(i));
    EXPECT_FALSE(marker.IsNull());
    EXPECT_EQ(GetNativeValue<int32_t>(marker.Value()), 42);
  }
}

// Drives MarshalToEngine up to 1024 parameters and 65535 buffer bytes, then one past each.
TEST_F(ParamMarshal, LimitsAndOnePastThem) {
  TComponent owner;
  // The owner has a name, but the messages expected below come without it, unlike the range errors
  // of a single parameter.
  owner.SetName("Q");
  // Works on a fresh collection each time and returns the error's text, or "" on success. Count is
  // reset first, so it stays 0 after a failure.
  const auto marshal = [&](const std::function<void(TZELTIMParams&)>& Fill, uint16_t& Count) {
    TZELTIMParams params(&owner);
    Fill(params);
    TEngineParameters form;
    form.ValueBuffer = {9};  // a failure leaves the target alone
    Count = 0;
    const std::string error = DatabaseErrorOf([&] { Count = params.MarshalToEngine(form); });
    if (!error.empty()) {
      EXPECT_EQ(form.ValueBuffer, std::vector<uint8_t>{9});
    }
    return error;
  };
  // The parameters are typed but NULL and have distinct names. At 5 bytes each, 1024 of them take
  // only 5120 bytes, so the size limit cannot be what refuses 1025.
  const auto integers = [](int N) {
    return [N](TZELTIMParams& P) {
      for (int i = 0; i < N; ++i) P.CreateParam(ftInteger, "p" + std::to_string(i));
    };
  };
  // One bytes parameter of N value bytes takes N + 1 bytes in all.
  const auto bytes = [](size_t N) {
    return [N](TZELTIMParams& P) {
      TZELTIMParam* p = P.CreateParam(ftBytes, "b");
      p->SetValue(TBytes(N, 1));
    };
  };
  uint16_t count = 0;
  // An empty collection is no error; it marshals to a count of 0.
  EXPECT_EQ(marshal(integers(0), count), "");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(marshal(integers(1024), count), "");
  EXPECT_EQ(count, 1024);
  EXPECT_EQ(marshal(integers(1025), count), "Too many parameters for one statement");
  // With its flag byte this value fills 65535 bytes, the most a 16-bit size can express; the next
  // one needs 65536.
  EXPECT_EQ(marshal(bytes(65534), count), "");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(marshal(bytes(65535), count), "Parameter values too large for one statement");
  // Types are checked before sizes.
  EXPECT_EQ(marshal(
                [&](TZELTIMParams& P) {
                  // The oversized parameter comes first, yet the error names the untyped one after
                  // it, so all types are looked at before any size is refused.
                  bytes(70000)(P);
                  P.CreateParam(ftUnknown, "u");
                },
                count),
            "No parameter type for parameter 'u'");
  // ftVariant has a name in the framework but maps to engine type 0, as ftUnknown does, and so is
  // refused alike.
  EXPECT_EQ(marshal([&](TZELTIMParams& P) { P.CreateParam(ftVariant, "v"); }, count),
            "No parameter type for parameter 'v'");
}

}  // namespace
}  // namespace zeltim::test
