#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "components/database/zeltim_database.h"
#include "components/params/zeltim_params.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_text_conversion.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/win/code_page.h"
#include "tests/components/functions/functions_fixture.h"
#include "tests/support/blob_value.h"

namespace zeltim::test {
namespace {

using namespace zplat;

// One column of the echo table per supported type, and the function declared for it.
struct TEchoColumn {
  const char* Name;
  const char* SqlType;
  TFieldType Type;
};

const TEchoColumn kColumns[] = {
    {"CS", "VARCHAR(512)", ftString}, {"CF", "CHAR(10)", ftFixedChar},
    {"CG", "GUID", ftGuid},           {"CM", "MEMO", ftMemo},
    {"CSI", "SMALLINT", ftSmallint},  {"CI", "INTEGER", ftInteger},
    {"CW", "WORD", ftWord},           {"CB", "BOOLEAN", ftBoolean},
    {"CFL", "FLOAT", ftFloat},        {"CC", "MONEY", ftCurrency},
    {"CBC", "DECIMAL(18,4)", ftBCD},  {"CD", "DATE", ftDate},
    {"CT", "TIME", ftTime},           {"CTS", "TIMESTAMP", ftDateTime},
    {"CL", "LARGEINT", ftLargeint},
};

std::string EchoName(const TEchoColumn& Column) { return std::string("ECHO_") + Column.Name; }

// Random SQL literals of each column's type (UTF-8), a fifth of them NULL.
class TEchoValues {
 public:
  explicit TEchoValues(uint32_t Seed) : FRandom(Seed) {}

  std::string Literal(const TEchoColumn& Column) {
    if (Pick(5) == 0) return "NULL";
    switch (Column.Type) {
      case ftString:
        return Quoted(Text(Pick(2) ? 512 : 40));
      case ftFixedChar:
        return Quoted(Text(10));
      case ftGuid: {
        static const char kHex[] = "0123456789ABCDEF";
        std::string guid = "{";
        for (int i = 0; i < 32; ++i) {
          if (i == 8 || i == 12 || i == 16 || i == 20) guid += '-';
          guid += kHex[Pick(16)];
        }
        return Quoted(guid + "}");
      }
      case ftMemo:
        return Quoted(Text(900));
      case ftSmallint:
        return std::to_string(int(Pick(65536)) - 32768);
      case ftInteger:
        return std::to_string(int32_t(FRandom()));
      case ftWord:
        return std::to_string(Pick(65536));
      case ftBoolean:
        return Pick(2) ? "TRUE" : "FALSE";
      case ftFloat: {
        const double value = std::uniform_real_distribution<double>(-1e9, 1e9)(FRandom);
        char text[40];
        return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
      }
      case ftCurrency:
      case ftBCD:
        // Up to 15 digits, which a float holds exactly enough to come back the same.
        return Scaled(int64_t(Wide() % 2000000000000000ULL) - 1000000000000000LL);
      case ftDate:
        return "'" + Date() + "'";
      case ftTime:
        return "'" + Time() + "'";
      case ftDateTime:
        return "'" + Date() + " " + Time() + "'";
      case ftLargeint:
        return std::to_string(int64_t(Wide()));
      default:
        return "NULL";
    }
  }

 private:
  uint32_t Pick(uint32_t Count) { return FRandom() % Count; }
  uint64_t Wide() { return uint64_t(FRandom()) << 32 | FRandom(); }

  // Up to MaxLength characters.
  std::string Text(uint32_t MaxLength) { return TextOf(Pick(MaxLength + 1)); }
  // Letters, Turkish ones among them, and blanks, at times at the end.
  std::string TextOf(uint32_t Length) {
    static const char* const kLetters[] = {"a", "Z", "ç", "ğ", "ı", "ö", "ş", "ü",
                                           "Ç", "Ğ", "İ", "Ö", "Ş", "Ü", " ", "7"};
    std::string text;
    for (uint32_t i = 0; i < Length; ++i) text += kLetters[Pick(16)];
    return text;
  }
  static std::string Quoted(const std::string& Text) { return "'" + Text + "'"; }
  // A value with four decimals, in the currency range.
  static std::string Scaled(int64_t TenThousandths) {
    const uint64_t magnitude = uint64_t(TenThousandths < 0 ? -TenThousandths : TenThousandths);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%04llu", TenThousandths < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000),
                  static_cast<unsigned long long>(magnitude % 10000));
    return text;
  }
  std::string Date() {
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", 1900 + Pick(200), 1 + Pick(12),
                  1 + Pick(28));
    return text;
  }
  std::string Time() {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", Pick(24), Pick(60), Pick(60),
                  Pick(1000));
    return text;
  }

  std::mt19937 FRandom;
};

class FunctionEchoTest : public FunctionsTest {
 protected:
  void TearDown() override {
    FDatabase.reset();
    Engine().SetOnCustomFunction(nullptr);
    FunctionsTest::TearDown();
  }

  // Declares ECHO_<column> T -> T for every column with a handler that answers its argument, then
  // opens the database, which activates the engine.
  void DeclareAndOpen() {
    for (const TEchoColumn& column : kColumns) {
      Functions()
          .CreateFunction(column.Type, EchoName(column))
          ->Params()
          .CreateFunctionParam(column.Type);
    }
    Engine().SetOnCustomFunction([this](TZELTIMEngineInstance*, const std::string&,
                                        TZELTIMParams* Params, TVariant& Result) {
      ++FCalls;
      Result = ItemAs<TZELTIMParam>(*Params, 0)->Value();
    });
    FDatabase = std::make_unique<TZELTIMDatabase>(nullptr);
    FDatabase->SetDatabaseName("echo");
    FDatabase->SetDirectory(FDir.Path());
    FDatabase->Open();
  }

  // Runs a statement (UTF-8); a SELECT answers its rows, each cell rendered by Cell.
  std::vector<std::vector<std::string>> Sql(const std::string& Text) {
    auto* statement = new TQueryStatement(FDatabase->Handle());
    std::vector<std::vector<std::string>> rows;
    try {
      statement->SetMaxNumOfRows(-1);
      statement->PrepareStatement(Utf8ToAnsi(Text), 1, 1);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      if (result) rows = Rows(*result);
    } catch (...) {
      delete statement;
      throw;
    }
    delete statement;
    return rows;
  }

  // The rows a cursor over r keeps under Filter (code-page text).
  int32_t FilteredCount(const std::string& Filter) {
    TDataCursor cursor(FDatabase->Handle());
    cursor.SetTableName("r");
    cursor.OpenCursor(false);
    int32_t handle = 0;
    cursor.AddFilter(nullptr, Filter.c_str(), nullptr, true, nullptr, false, true, false, false,
                     handle);
    cursor.ActivateFilter(handle);
    const int32_t count = cursor.RecordCount();
    cursor.CloseCursor(false);
    return count;
  }

  static std::vector<std::vector<std::string>> Rows(TDataCursor& Cursor) {
    std::vector<std::vector<std::string>> rows;
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(buffer.data()) == 0) {
      std::vector<std::string> row;
      for (uint16_t i = 1; i <= Cursor.FieldCount(); ++i) {
        const TFieldDefinition* field = Cursor.GetFieldDefinition(i);
        if (field && !field->Hidden) row.push_back(Cell(Cursor, i, *field, buffer.data()));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // "N" for NULL; texts as their bytes; numbers exactly.
  static std::string Cell(TDataCursor& Cursor, uint16_t Field, const TFieldDefinition& Def,
                          uint8_t* Buffer) {
    bool blank = true;
    Cursor.GetField(Field, Buffer, nullptr, blank);
    if (blank) return "N";
    if (Def.DataType == dtBlob) {
      return "t" + BlobValueOf(Cursor, Field, Buffer);
    }
    std::vector<uint8_t> value(size_t{Def.DataSize} + 64, 0);
    Cursor.GetField(Field, Buffer, value.data(), blank);
    const uint8_t* v = value.data();
    char text[64];
    switch (Def.DataType) {
      case dtString:
        return "t" + std::string(reinterpret_cast<const char*>(v));
      case dtSmallInt:
        return std::to_string(GetNativeValue<int16_t>(v));
      case dtWord:
      case dtBoolean:
        return std::to_string(GetNativeValue<uint16_t>(v));
      case dtLargeInt:
        return std::to_string(GetNativeValue<int64_t>(v));
      case dtFloat:
      case dtTimestamp:
        return std::string(text,
                           std::to_chars(text, text + sizeof text, GetNativeValue<double>(v)).ptr);
      case dtBCD:
        NativeNumberToFormattedText(std::span<uint8_t>(value), dtBCD, '.');
        return "d" + std::string(reinterpret_cast<const char*>(v));
      default:
        return std::to_string(GetNativeValue<int32_t>(v));
    }
  }

  // How a value reaches the handler: a string other than fixed-length text loses its trailing
  // blanks, and an empty string is NULL; memos and other types pass as they are.
  static std::string AsPassed(std::string Cell, TFieldType Type) {
    if (Type != ftString && Type != ftGuid && Type != ftFixedChar) return Cell;
    if (Cell.empty() || Cell[0] != 't') return Cell;
    if (Type != ftFixedChar) {
      while (Cell.size() > 1 && Cell.back() == ' ') Cell.pop_back();
    }
    return Cell.size() == 1 ? "N" : Cell;
  }

  std::unique_ptr<TZELTIMDatabase> FDatabase;
  int FCalls = 0;
};

// Each supported type goes to the handler and back unchanged: a function that answers its argument
// gives the column's own values, and as a filter against the column keeps every row that has a
// value.
TEST_F(FunctionEchoTest, EveryTypeComesBackAsItWent) {
  DeclareAndOpen();
  std::string create = "CREATE TABLE r (";
  for (const TEchoColumn& column : kColumns) {
    create += std::string(&column == kColumns ? "" : ", ") + column.Name + " " + column.SqlType;
  }
  Sql(create + ")");
  TEchoValues values(20261213);
  constexpr int kRows = 40;
  for (int row = 0; row < kRows; ++row) {
    std::string insert = "INSERT INTO r VALUES (";
    for (const TEchoColumn& column : kColumns) {
      insert += std::string(&column == kColumns ? "" : ", ") + values.Literal(column);
    }
    Sql(insert + ")");
  }

  for (const TEchoColumn& column : kColumns) {
    SCOPED_TRACE(column.Name);
    const auto stored = Sql(std::string("SELECT ") + column.Name + " FROM r");
    ASSERT_EQ(stored.size(), size_t(kRows));
    FCalls = 0;
    const auto echoed = Sql("SELECT " + EchoName(column) + "(" + column.Name + ") FROM r");
    ASSERT_EQ(echoed.size(), size_t(kRows));
    EXPECT_EQ(FCalls, kRows);
    int withValue = 0;
    for (int row = 0; row < kRows; ++row) {
      const std::string expected = AsPassed(stored[size_t(row)][0], column.Type);
      EXPECT_EQ(echoed[size_t(row)][0], expected) << "row " << row;
      if (expected != "N") ++withValue;
    }
    if (column.Type == ftMemo) continue;  // memos do not compare with "="
    // The filter keeps every row with a value; a row without one compares as the column
    // compares with itself, since the echo of NULL is NULL.
    const int32_t kept = FilteredCount(EchoName(column) + "(" + column.Name + ") = " + column.Name);
    EXPECT_EQ(kept, FilteredCount(std::string(column.Name) + " = " + column.Name));
    EXPECT_GE(kept, withValue);
  }
}

// A declaration the engine refused is called once it is mended.
TEST_F(FunctionEchoTest, MendedDeclarationIsCalledAtTheNextActivation) {
  TZELTIMFunction* twice = Functions().CreateFunction(ftUnknown, "Twice");
  twice->Params().CreateFunctionParam(ftInteger);
  Engine().SetOnCustomFunction(
      [](TZELTIMEngineInstance*, const std::string& Name, TZELTIMParams* Params, TVariant& Result) {
        EXPECT_EQ(Name, "TWICE");
        Result = TVariant(int32_t(2 * ItemAs<TZELTIMParam>(*Params, 0)->Value().AsInteger()));
      });
  FDatabase = std::make_unique<TZELTIMDatabase>(nullptr);
  FDatabase->SetDatabaseName("echo");
  FDatabase->SetDirectory(FDir.Path());
  EXPECT_EQ(DatabaseErrorOf([&] { FDatabase->Open(); }),
            "No function result type for function 'Twice'");
  EXPECT_FALSE(Engine().Active());
  twice->SetResultType(ftInteger);
  FDatabase->Open();
  Sql("CREATE TABLE r (X INTEGER)");
  Sql("INSERT INTO r VALUES (21)");
  EXPECT_EQ(Sql("SELECT Twice(X) FROM r"), (std::vector<std::vector<std::string>>{{"42"}}));
}

// A column argument reaches the handler named after its table (not the correlation name),
// its column and its position, from a statement and from a cursor's filter alike; any other
// argument by its position alone.
TEST_F(FunctionEchoTest, ColumnArgumentsAreNamedAfterTheirTable) {
  Functions().CreateFunction(ftInteger, "Twice")->Params().CreateFunctionParam(ftInteger);
  std::vector<std::string> names;
  Engine().SetOnCustomFunction(
      [&](TZELTIMEngineInstance*, const std::string&, TZELTIMParams* Params, TVariant& Result) {
        names.push_back(ItemAs<TZELTIMParam>(*Params, 0)->Name());
        Result = TVariant(int32_t(2 * ItemAs<TZELTIMParam>(*Params, 0)->Value().AsInteger()));
      });
  FDatabase = std::make_unique<TZELTIMDatabase>(nullptr);
  FDatabase->SetDatabaseName("echo");
  FDatabase->SetDirectory(FDir.Path());
  FDatabase->Open();
  Sql("CREATE TABLE r (X INTEGER)");
  Sql("INSERT INTO r VALUES (21)");
  const auto namesOf = [&](const std::function<void()>& Action) {
    names.clear();
    Action();
    return std::set<std::string>(names.begin(), names.end());
  };
  using TNames = std::set<std::string>;
  EXPECT_EQ(namesOf([&] { Sql("SELECT Twice(q.X) FROM r q"); }), TNames{"r_X_1"});
  EXPECT_EQ(namesOf([&] { Sql("SELECT Twice(X + 0) FROM r"); }), TNames{"Param_1"});
  EXPECT_EQ(namesOf([&] { EXPECT_EQ(FilteredCount("Twice(X) = 42"), 1); }), TNames{"r_X_1"});
}

}  // namespace
}  // namespace zeltim::test
