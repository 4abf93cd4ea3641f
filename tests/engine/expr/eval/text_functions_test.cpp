// The text, full-text and identity functions through the parser and the type checker: a table
// of expression texts with their results, the faults that once wrapped, wiped or overran, and
// the data-source seam served by a fake cursor.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/expr/eval/text_function_harness.h"
#include "tests/platform/win/locale_ids.h"

namespace zeltim::test {
namespace {

using zplat::test::TURKISH;

struct TTextCase {
  const char* Text;
  const char* Expected;
};

TEST(TextFunctions, EdgeCases) {
  static const TTextCase CASES[] = {
      {"SUBSTRING('abcdef' FROM 3 FOR 2)", "'cd'"},
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "'ab'"},
      {"SUBSTRING('abcdef' FROM -5)", "'abcdef'"},
      {"SUBSTRING('abc' FROM 5)", "NULL"},
      {"SUBSTRING('abc' FROM 4)", "NULL"},
      {"SUBSTRING('abc' FROM 2 FOR -1)", "NULL"},
      {"SUBSTRING('abcdef', 2, 3)", "'bcd'"},
      {"LEFT('abc', 5)", "'abc'"},
      {"LEFT('abc', 0)", "NULL"},
      {"LEFT('abc', -2)", "NULL"},
      {"LEFT('abc', 2)", "'ab'"},
      {"RIGHT('abc', 5)", "'abc'"},
      {"RIGHT('abc', 2)", "'bc'"},
      {"RIGHT('abc', -1)", "NULL"},
      {"LEFT(NULL, 3)", "NULL"},
      {"LEFT('x', 2147483647)", "'x'"},
      // A count past 32 bits saturates: not the low 32 bits (1), nor a negative count.
      {"LEFT('abc', 4294967297)", "'abc'"},
      {"RIGHT('abc', 4294967297)", "'abc'"},
      {"LEFT('abc', -4294967295)", "NULL"},
      {"SUBSTRING('abcdef' FROM 4294967298)", "NULL"},
      {"SUBSTRING('abcdef' FROM 2 FOR 4294967296)", "'bcdef'"},
      {"REPEAT('ab', 4294967297)", "error 11016"},
      {"LENGTH(NULL)", "0"},
      {"LENGTH('abc')", "3"},
      {"POSITION('c' IN 'abc')", "3"},
      {"POSITION('x' IN 'abc')", "0"},
      {"POSITION('c' IN NULL)", "0"},
      {"POSITION(NULL IN 'abc')", "0"},
      {"POS('na', 'banana')", "3"},
      {"OCCURS('a' IN 'banana')", "3"},
      {"OCCURS('aa' IN 'aaaaa')", "2"},
      {"OCCURS('a' IN NULL)", "0"},
      {"TRIM(BOTH '*' FROM '**ab**')", "'ab'"},
      {"TRIM(LEADING '*' FROM '**ab**')", "'ab**'"},
      {"TRIM(TRAILING '*' FROM '**ab**')", "'**ab'"},
      {"TRIM(LEADING 'a' FROM 'aaa')", "NULL"},
      {"RTRIM('ab  ')", "'ab'"},
      {"LTRIM('  ab ')", "'ab '"},
      {"ALLTRIM('  a b  ')", "'a b'"},
      {"ALLTRIM(NULL)", "NULL"},
      {"REPLACE('a' WITH 'xy' IN 'banana')", "'bxynxynxy'"},
      {"REPLACE('an' WITH '' IN 'banana')", "'ba'"},
      {"REPLACE('b' WITH '' IN 'bb')", "NULL"},
      {"REPLACE('' WITH 'x' IN 'abc')", "'abc'"},
      {"REPLACE('aa' WITH 'b' IN 'aaaaa')", "'bba'"},
      {"REPLACE('a' WITH 'b' IN NULL)", "NULL"},
      {"REPEAT('ab', 3)", "'ababab'"},
      {"REPEAT('ab', 0)", "NULL"},
      {"REPEAT('ab', -3)", "NULL"},
      {"REPEAT(NULL, 3)", "NULL"},
      {"REPEAT('x', 2000000000)", "error 11016"},
      {"REPEAT(NULL, 2000000000)", "NULL"},
      {"CONCAT('ab', 'cd')", "'abcd'"},
      // As 'ab' + NULL: the NULL of no type is not a text.
      {"CONCAT('ab', NULL)", "NULL"},
      {"UPPER('abc')", "'ABC'"},
      {"LOWER('ABC')", "'abc'"},
      {"UPPER(NULL)", "NULL"},
      {"UCASE(LEFT('abc', 0))", "NULL"},
      {"LENGTH(REPEAT('abc', 5000))", "15000"},
      // A result sized in 64 bits: ten thousand a's each made ten thousand b's is 100 MB.
      {"REPLACE('a' WITH REPEAT('b', 10000) IN REPEAT('a', 10000))", "error 11016"},
      {"LENGTH(REPLACE('a' WITH REPEAT('b', 1000) IN REPEAT('a', 1000)))", "1000000"},
      {"TEXTSEARCH('ab' IN Name)", "FALSE"},
      {"TEXTOCCURS('ab' IN Name)", "0"},
      {"LASTAUTOINC('Gelen')", "0"},
      {"IDENT_CURRENT('Gelen')", "0"},
  };
  TFunctionRun run;
  run.SetText("Name", "ab cd");
  for (const TTextCase& c : CASES) EXPECT_EQ(run.Eval(c.Text), c.Expected) << c.Text;
}

TEST(TextFunctions, ResultSizes) {
  static const struct {
    const char* Text;
    int32_t DataSize;
  } CASES[] = {
      {"REPLACE('a' WITH 'xy' IN 'banana')", 10},
      // LEFT sized by what it copies, not by the count: no 2 GB buffer for one character.
      {"LEFT('x', 2147483647)", 2},
      {"RIGHT('abc', 2147483647)", 4},
      {"REPEAT('ab', 3)", 7},
      {"SUBSTRING('abcdef' FROM 3 FOR 2)", 3},
  };
  TFunctionRun run;
  for (const auto& c : CASES) {
    run.Eval(c.Text);
    EXPECT_EQ(run.Tree().DataSize(), c.DataSize) << c.Text;
    EXPECT_LE(run.Tree().ValueBufferSize(), DEFAULT_VALUE_BUFFER_SIZE) << c.Text;
  }
}

// Fields whose record buffer still holds an earlier, longer row after the terminator.
TEST(TextFunctions, FieldsReadOnlyTheirText) {
  TFunctionRun run;
  run.SetText("Name", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  run.SetText("Name", "ab");
  static const TTextCase CASES[] = {
      // RIGHT of a code shorter than the count keeps the code: an UPDATE setting
      // Code = RIGHT(Code, 5) must not wipe the short ones.
      {"RIGHT(Name, 5)", "'ab'"},
      {"RIGHT(Name, 1)", "'b'"},
      {"SUBSTRING(Name FROM 2)", "'b'"},
      {"REPEAT(Name, 2)", "'abab'"},
      {"LENGTH(Name)", "2"},
      {"UPPER(Name)", "'AB'"},
      {"CONCAT(Name, Name)", "'abab'"},
  };
  for (const TTextCase& c : CASES) EXPECT_EQ(run.Eval(c.Text), c.Expected) << c.Text;
  // UPPER and LOWER keep the argument's NULL flag: a NULL stays NULL with zeroed bytes, an
  // empty result of the others is NULL too.
  run.SetText("Name", std::nullopt);
  EXPECT_EQ(run.Eval("UPPER(Name)"), "NULL");
  EXPECT_EQ(run.Eval("LOWER(Name)"), "NULL");
  EXPECT_EQ(run.Eval("LENGTH(Name)"), "0");
  EXPECT_EQ(run.Eval("CONCAT(Name, 'x')"), "'x'");
}

TEST(TextFunctions, CaseFollowsTheCallsLocale) {
  TFunctionRun run;
  run.SetText("Name", "istanbul");
  EXPECT_EQ(run.Eval("UPPER(Name)", TURKISH), "'\xDDSTANBUL'");
  EXPECT_EQ(run.Eval("UPPER(Name)", 0), "'ISTANBUL'");
  run.SetText("Name", "IRMAK");
  EXPECT_EQ(run.Eval("LOWER(Name)", TURKISH), "'\xFDrmak'");
  EXPECT_EQ(run.Eval("LOWER(Name)", 0), "'irmak'");
}

// A search that backs up over a long partial match at every step would take about
// 4,000,000 × 5,000 steps here; a linear one takes a few million.
TEST(TextFunctions, CraftedTextsSearchInLinearTime) {
  TFunctionRun run;
  const std::string needle = "CONCAT(REPEAT('a', 5000), 'b')";
  const std::string haystack = "REPEAT('a', 4000000)";
  EXPECT_EQ(run.Eval("POSITION(" + needle + " IN " + haystack + ")"), "0");
  EXPECT_EQ(run.Eval("OCCURS(" + needle + " IN " + haystack + ")"), "0");
  EXPECT_EQ(run.Eval("LENGTH(REPLACE(" + needle + " WITH 'x' IN " + haystack + "))"), "4000000");
}

int32_t CountWord(std::string_view Word, std::string_view Value) {
  int32_t count = 0;
  size_t at = 0;
  while (at < Value.size()) {
    const size_t end = std::min(Value.find(' ', at), Value.size());
    count += Value.substr(at, end - at) == Word;
    at = end + 1;
  }
  return count;
}

// The cursor behind a column: a value holds the search words when each is one of its words;
// it records what it was asked.
class TFakeCursor final : public TExpDataSource {
 public:
  int32_t LastAutoIncID = 0;
  std::string FieldName;
  uint16_t FieldNumber = 0;
  std::string Words, Value;

  std::string DataSourceTableName() const override { return "Gelen"; }
  int32_t DataSourceTextOccurs(uint16_t Number, const std::string& Name,
                               std::string_view SearchWords, std::string_view Text) override {
    FieldNumber = Number;
    FieldName = Name;
    Words = std::string(SearchWords);
    Value = std::string(Text);
    int32_t total = 0;
    size_t at = 0;
    while (at < SearchWords.size()) {
      const size_t end = std::min(SearchWords.find(' ', at), SearchWords.size());
      total += CountWord(SearchWords.substr(at, end - at), Text);
      at = end + 1;
    }
    return total;
  }
  bool DataSourceTextSearch(uint16_t Number, const std::string& Name, std::string_view SearchWords,
                            std::string_view Text) override {
    DataSourceTextOccurs(Number, Name, SearchWords, Text);
    size_t at = 0;
    while (at < SearchWords.size()) {
      const size_t end = std::min(SearchWords.find(' ', at), SearchWords.size());
      if (CountWord(SearchWords.substr(at, end - at), Text) == 0) return false;
      at = end + 1;
    }
    return true;
  }
  int32_t DataSourceLastAutoIncID() override { return LastAutoIncID; }
};

class DataSourceFunctions : public ::testing::Test {
 protected:
  TFakeCursor FCursor;
};

TEST_F(DataSourceFunctions, TextSearchAsksTheColumnsCursorWithTheTextAlone) {
  TFunctionRun run;
  run.SetFieldDataSource(&FCursor);
  // The record buffer holds an earlier row's words past the terminator.
  run.SetText("Name", "old words here to find");
  run.SetText("Name", "kira to");
  EXPECT_EQ(run.Eval("TEXTSEARCH('kira' IN Name)"), "TRUE");
  EXPECT_EQ(FCursor.Value, "kira to");
  EXPECT_EQ(FCursor.Words, "kira");
  EXPECT_EQ(FCursor.FieldName, "Name");
  EXPECT_EQ(FCursor.FieldNumber, 1);
  EXPECT_EQ(run.Eval("TEXTSEARCH('find' IN Name)"), "FALSE");
  EXPECT_EQ(run.Eval("TEXTSEARCH('kira to' IN Name)"), "TRUE");
  EXPECT_EQ(run.Eval("TEXTOCCURS('to kira' IN Name)"), "2");
  EXPECT_EQ(run.Eval("TEXTOCCURS('words' IN Name)"), "0");
  // NULL flags are not consulted: a NULL value is the empty text.
  run.SetText("Name", std::nullopt);
  EXPECT_EQ(run.Eval("TEXTOCCURS('kira' IN Name)"), "0");
  EXPECT_EQ(FCursor.Value, "");
}

TEST_F(DataSourceFunctions, WithoutDataSourceFalseAndZero) {
  TFunctionRun run;
  run.SetText("Name", "kira");
  EXPECT_EQ(run.Eval("TEXTSEARCH('kira' IN Name)"), "FALSE");
  EXPECT_EQ(run.Eval("TEXTOCCURS('kira' IN Name)"), "0");
  EXPECT_EQ(FCursor.Value, "");
}

TEST_F(DataSourceFunctions, LastAutoIncOfAQuerySourceTable) {
  FCursor.LastAutoIncID = 41;
  // A cursor filter has no source table: 0.
  TFunctionRun filter;
  EXPECT_EQ(filter.Eval("LASTAUTOINC('Gelen')"), "0");
  // In SQL the type checker gives the node a new source table of the query by that name,
  // which answers through its cursor once the query opens it (0 before).
  TFunctionRun sql(SQL_SET_UP);
  for (const char* text : {"IDENT_CURRENT('Gelen')", "LASTAUTOINC('Gelen')"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(sql.Eval(text), "0");
    ASSERT_NE(sql.Tree().DataSource(), nullptr);
    EXPECT_EQ(sql.Tree().DataSource()->DataSourceTableName(), "Gelen");
  }
  // The node asks whatever data source it has.
  sql.Tree().SetDataSource(&FCursor);
  EXPECT_EQ(sql.Eval("LASTAUTOINC('Gelen')"), "41");
}

}  // namespace
}  // namespace zeltim::test
