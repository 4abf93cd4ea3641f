// Binding parameter values to the "?" markers by position, read back through the markers
// themselves: each engine type with its NULL flag, memos with their terminating zero, BLOBs,
// fewer and more values than markers, and runs with new values and with none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/param_blob_slot.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/field_sizes.h"
#include "tests/engine/sql/exec/statement_fixture.h"

namespace zeltim::test {
namespace {

// Parameter values laid out like a record: a flag byte at each definition's offset, then
// the value, or the length and address of a BLOB's bytes.
class TParamBuffer {
 public:
  // Value holds the value's bytes, or a BLOB's whole value; nothing stands for NULL.
  void Add(uint8_t DataType, uint8_t SubType, uint16_t Length,
           const std::optional<std::string>& Value, uint8_t DataDecimals = 0) {
    TFieldDefinition definition;
    definition.DataType = DataType;
    definition.SubType = SubType;
    definition.Length = Length;
    CalcFieldDataSize(definition);
    definition.DataDecimals = DataDecimals;
    definition.Offset = static_cast<uint16_t>(FBytes.size());
    const size_t size = DataType == dtBlob ? PARAM_BLOB_SLOT_SIZE : definition.DataSize;
    FBytes.resize(FBytes.size() + 1 + size, 0xEE);
    FBytes[definition.Offset] = Value.has_value() ? 1 : 0;
    FValues.push_back(Value.value_or(""));
    FDefinitions.push_back(definition);
  }
  // A NULL BLOB whose slot holds a length and an address that must not be read.
  void AddNullBlobWithBadSlot(uint8_t SubType) {
    Add(dtBlob, SubType, 0, std::nullopt);
    WriteParamBlobSlot(FBytes.data() + FDefinitions.back().Offset + 1, 0x7FFFFFFF,
                       reinterpret_cast<const void*>(uintptr_t{16}));
    FBadSlots.push_back(FDefinitions.size() - 1);
  }
  // The definitions and the buffer, with the BLOB slots pointing at the kept values.
  TFieldDefinition* const* Definitions() {
    FPointers.clear();
    for (size_t i = 0; i < FDefinitions.size(); ++i) {
      TFieldDefinition& definition = FDefinitions[i];
      uint8_t* slot = FBytes.data() + definition.Offset + 1;
      if (definition.DataType == dtBlob) {
        if (std::find(FBadSlots.begin(), FBadSlots.end(), i) == FBadSlots.end()) {
          WriteParamBlobSlot(slot, static_cast<int32_t>(FValues[i].size()), FValues[i].data());
        }
      } else {
        std::memcpy(slot, FValues[i].data(),
                    std::min<size_t>(FValues[i].size(), definition.DataSize));
      }
      FPointers.push_back(&definition);
    }
    return FPointers.data();
  }
  const void* Data() const { return FBytes.data(); }
  uint16_t Count() const { return static_cast<uint16_t>(FDefinitions.size()); }

 private:
  std::vector<TFieldDefinition> FDefinitions;
  std::vector<TFieldDefinition*> FPointers;
  std::vector<std::string> FValues;
  std::vector<uint8_t> FBytes;
  std::vector<size_t> FBadSlots;
};

std::string Bytes(size_t Size, char First) {
  std::string bytes;
  for (size_t i = 0; i < Size; ++i) bytes += static_cast<char>(First + i);
  return bytes;
}

std::string ValueOf(const TExpToken& Token) {
  return std::string(reinterpret_cast<const char*>(Token.Value()),
                     static_cast<size_t>(Token.DataSize()));
}

std::string Int32Bytes(int32_t Value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(Value) >> (8 * i));
  return bytes;
}

class SqlStatementParameters : public SqlStatementTest {
 protected:
  // The tables the statements read; preparing a SELECT opens them.
  void SetUp() override {
    SqlStatementTest::SetUp();
    Run("CREATE TABLE t (a INTEGER, b INTEGER, e INTEGER)", false);
    Run("CREATE TABLE u (c INTEGER, d INTEGER)", false);
  }

  // Binds through an execution; the statement kind has no executor yet, which is the only
  // failure accepted.
  static void ExecuteWith(TQueryStatement& Statement, TParamBuffer& Buffer, uint16_t Count) {
    TFieldDefinition* const* definitions = Buffer.Definitions();
    TDataCursor* result = nullptr;
    std::string plan;
    const auto error = EngineErrorOf([&] {
      Statement.ExecuteStatement(result, Count, definitions, Buffer.Data(), false, plan);
    });
    if (error.has_value()) {
      EXPECT_EQ(error->ErrorCode(), ZELTIM_SQLEXEC);
      EXPECT_EQ(error->ErrorMessage(), "SELECT statements cannot be executed yet");
    }
  }

  // The markers' value bytes, "null" for a NULL.
  static std::vector<std::string> IntegersOf(TQueryStatement& Statement) {
    std::vector<std::string> values;
    for (const TExpToken* marker : Statement.ConstantParameters()) {
      values.push_back(marker->IsNull() ? "null" : ValueOf(*marker));
    }
    return values;
  }
};

TEST_F(SqlStatementParameters, MarkersTakeValuesByPositionSubSelectsIncluded) {
  TQueryStatement* statement = NewStatement();
  statement->PrepareStatement(
      "SELECT * FROM t WHERE a = ? AND b IN (SELECT c FROM u WHERE d = ?) AND e = ?", 1, 1);
  ASSERT_EQ(statement->ParametersCount(), 3);
  // In the order of the text.
  EXPECT_EQ(statement->ConstantParameters()[0]->Column(), 27);
  EXPECT_EQ(statement->ConstantParameters()[1]->Column(), 65);
  EXPECT_EQ(statement->ConstantParameters()[2]->Column(), 76);

  const auto run = [&](std::vector<std::optional<int32_t>> Values, uint16_t Count) {
    TParamBuffer buffer;
    for (const auto& value : Values) {
      buffer.Add(dtInteger, 0, 0,
                 value.has_value() ? std::optional<std::string>(Int32Bytes(*value)) : std::nullopt);
    }
    ExecuteWith(*statement, buffer, Count);
    return IntegersOf(*statement);
  };
  const std::string v11 = Int32Bytes(11), v22 = Int32Bytes(22), v33 = Int32Bytes(33),
                    v44 = Int32Bytes(44), v55 = Int32Bytes(55);
  // Fewer values than markers: the third stays NULL.
  EXPECT_EQ(run({11, 22}, 2), (std::vector<std::string>{v11, v22, "null"}));
  // More values than markers: the extra ones are ignored.
  EXPECT_EQ(run({33, 44, 55, 66, 77}, 5), (std::vector<std::string>{v33, v44, v55}));
  // No values: every marker keeps what it had.
  EXPECT_EQ(run({}, 0), (std::vector<std::string>{v33, v44, v55}));
  // A NULL flag among fewer values.
  EXPECT_EQ(run({std::nullopt}, 1), (std::vector<std::string>{"null", v44, v55}));
}

TEST_F(SqlStatementParameters, EachTypeIsCopiedWithItsSizeDecimalsAndNullFlag) {
  const struct {
    uint8_t DataType, SubType;
    uint16_t Length;
    uint8_t DataDecimals;
  } cases[] = {
      {dtString, 0, 12, 0},  {dtString, stFixedChar, 3, 0},
      {dtDate, 0, 0, 0},     {dtBoolean, 0, 0, 0},
      {dtSmallInt, 0, 0, 0}, {dtInteger, 0, 0, 0},
      {dtFloat, 0, 0, 0},    {dtFloat, stCurrency, 0, 2},
      {dtBCD, 0, 4, 4},      {dtBytes, 0, 5, 0},
      {dtTime, 0, 0, 0},     {dtTimestamp, 0, 0, 0},
      {dtWord, 0, 0, 0},     {dtVarBytes, 0, 6, 0},
      {dtLargeInt, 0, 0, 0},
  };
  TQueryStatement* statement = NewStatement();
  statement->PrepareStatement("SELECT * FROM t WHERE a = ?", 1, 1);
  TExpToken& marker = *statement->ConstantParameters().at(0);
  for (const auto& c : cases) {
    for (const bool isNull : {false, true}) {
      TParamBuffer buffer;
      TFieldDefinition probe;
      probe.DataType = c.DataType;
      probe.Length = c.Length;
      CalcFieldDataSize(probe);
      const std::string value = Bytes(probe.DataSize, isNull ? 'a' : 'A');
      buffer.Add(c.DataType, c.SubType, c.Length,
                 isNull ? std::nullopt : std::optional<std::string>(value), c.DataDecimals);
      TFieldDefinition* const* definitions = buffer.Definitions();
      // The bytes stand in the buffer whatever the flag says.
      std::memcpy(static_cast<uint8_t*>(const_cast<void*>(buffer.Data())) + 1, value.data(),
                  value.size());
      statement->SetStatementParameters(1, definitions, buffer.Data());
      const std::string label = std::to_string(c.DataType) + "/" + std::to_string(c.SubType);
      EXPECT_EQ(marker.DataType(), c.DataType) << label;
      EXPECT_EQ(marker.SubType(), c.SubType) << label;
      EXPECT_EQ(marker.DataSize(), probe.DataSize) << label;
      EXPECT_EQ(marker.DataDecimals(), c.DataDecimals) << label;
      EXPECT_EQ(marker.IsNull(), isNull) << label;
      EXPECT_EQ(ValueOf(marker), value) << label;
    }
  }
}

TEST_F(SqlStatementParameters, MemosEndInAZeroAndNullBlobsAreNotRead) {
  TQueryStatement* statement = NewStatement();
  statement->PrepareStatement("SELECT * FROM t WHERE a = ? AND b = ?", 1, 1);
  TExpToken& memo = *statement->ConstantParameters().at(0);
  TExpToken& blob = *statement->ConstantParameters().at(1);
  const struct {
    std::optional<std::string> Memo, Blob;
  } runs[] = {
      {"hello world", std::string("\x00\x01\x02\x03", 4)},
      // A shorter memo shows nothing of the longer one before it.
      {"hi", std::string("\xFF", 1)},
      {"", ""},
      {std::nullopt, std::nullopt},
      {std::string(5000, 'm'), std::string(3000, '\0')},
  };
  for (const auto& run : runs) {
    TParamBuffer buffer;
    if (run.Memo.has_value()) {
      buffer.Add(dtBlob, stMemo, 0, run.Memo);
    } else {
      buffer.AddNullBlobWithBadSlot(stMemo);
    }
    if (run.Blob.has_value()) {
      buffer.Add(dtBlob, stGraphic, 0, run.Blob);
    } else {
      buffer.AddNullBlobWithBadSlot(stGraphic);
    }
    statement->SetStatementParameters(2, buffer.Definitions(), buffer.Data());
    const std::string memoText = run.Memo.value_or("");
    EXPECT_EQ(memo.IsNull(), !run.Memo.has_value());
    EXPECT_EQ(memo.DataType(), dtBlob);
    EXPECT_EQ(memo.SubType(), stMemo);
    EXPECT_EQ(memo.DataDecimals(), 0);
    EXPECT_EQ(ValueOf(memo), memoText + '\0') << memoText.substr(0, 20);
    EXPECT_EQ(blob.IsNull(), !run.Blob.has_value());
    EXPECT_EQ(blob.SubType(), stGraphic);
    EXPECT_EQ(ValueOf(blob), run.Blob.value_or(""));
  }

  // A length no value can have is refused before anything is copied.
  TParamBuffer bad;
  bad.Add(dtBlob, stMemo, 0, "x");
  TFieldDefinition* const* definitions = bad.Definitions();
  WriteParamBlobSlot(static_cast<uint8_t*>(const_cast<void*>(bad.Data())) + 1, -2, "x");
  const auto error =
      EngineErrorOf([&] { statement->SetStatementParameters(1, definitions, bad.Data()); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->ErrorCode(), ZELTIM_SQLEXEC);
  EXPECT_EQ(error->ErrorDatabaseName(), DatabaseName());
}

}  // namespace
}  // namespace zeltim::test
