// The register program's use of queries: its table scripts, SQL error positions within a
// script, titles made into SQL literals by concatenation, and a detail query that follows
// its master through a parameter.
#include <random>
#include <string>
#include <vector>

#include "components/table/zeltim_table.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "platform/db/dataset/data_source.h"
#include "platform/win/code_page.h"
#include "tests/components/query/query_fixture.h"

namespace zeltim::query_test {
namespace {

using namespace zplat;

class QueryRegisterTest : public QueryTest {};

// The register's literal: the eight characters % ' " ; * ^ ! & removed, then quoted.
std::string RegisterLiteral(std::string Text) {
  for (char c : std::string("%'\";*^!&")) std::erase(Text, c);
  return "'" + Text + "'";
}

std::string DoubledLiteral(const std::string& Text) {
  std::string literal = "'";
  for (char c : Text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

// A title of code-page characters (no NUL, no line break), SQL's special texts frequent.
std::string RandomTitle(std::mt19937& Random) {
  static const std::vector<std::string> specials = {"'",  "''", "\"", ";", ":", ":ID", "[", "]",
                                                    "--", "/*", "*/", "%", "&", "\\",  " "};
  std::string ansi;
  std::uniform_int_distribution<int> kind(0, 2), length(1, 24), byte(1, 255);
  std::uniform_int_distribution<size_t> special(0, specials.size() - 1);
  const int parts = length(Random);
  for (int i = 0; i < parts; ++i) {
    if (kind(Random) == 0) {
      ansi += Utf8ToAnsi(specials[special(Random)]);
      continue;
    }
    const char c = char(byte(Random));
    // Only characters the code page holds, so the text comes back as it went in.
    if (c == '\r' || c == '\n' || Utf8ToAnsi(AnsiToUtf8(std::string(1, c))) != std::string(1, c))
      continue;
    ansi += c;
  }
  // Trailing blanks are not part of a stored text.
  while (!ansi.empty() && ansi.back() == ' ') ansi.pop_back();
  if (ansi.empty()) ansi = "x";
  return AnsiToUtf8(ansi);
}

void CountStatements(void* ClientData, TDataSession*, TDataDirectory*, uint8_t, const std::string&,
                     double, int32_t) {
  ++*static_cast<int*>(ClientData);
}

TEST_F(QueryRegisterTest, TitlesAreInsertedAsLiterals) {
  RunLines(GgFilesScript());
  int statements = 0;
  GetDataEngine()->SetSQLTriggerCallback(&statements, &CountStatements);
  std::mt19937 random(20260917);
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    const std::string title = RandomTitle(random);
    const bool registerRule = i % 2 == 0;
    const std::string literal = registerRule ? RegisterLiteral(title) : DoubledLiteral(title);
    const int before = statements;
    auto query = NewQuery();
    query->SQL().SetText("insert into ggFiles (MASTER_ID,ORJ_FILE_NAME,EXTENSION,GE1_GI2) Values(" +
                         std::to_string(i) + "," + literal + "," + RegisterLiteral(".p;df") +
                         ",1)");
    try {
      query->ExecSQL();
    } catch (const Exception& E) {
      ADD_FAILURE() << literal << ": " << E.what();
    }
    EXPECT_EQ(statements - before, 1) << literal;
    EXPECT_EQ(query->RowsAffected(), 1) << literal;
    expected.push_back(std::to_string(i) + "|" +
                       (registerRule ? literal.substr(1, literal.size() - 2) : title) + "|.pdf");
  }
  GetDataEngine()->SetSQLTriggerCallback(nullptr, nullptr);
  EXPECT_EQ(Rows("select MASTER_ID, ORJ_FILE_NAME, EXTENSION from ggFiles order by MASTER_ID"),
            expected);
}

// A misspelt word on the second line of a script's third statement: the engine's parse error
// names the script's line and column, not the statement's.
TEST_F(QueryRegisterTest, ParseErrorNamesScriptPosition) {
  auto query = NewQuery();
  query->SQL().Add("create table a (x integer);");
  query->SQL().Add("create table b (y integer); insert into a (x)");
  query->SQL().Add("  valuse (1);");
  try {
    query->ExecSQL();
    ADD_FAILURE() << "the misspelt statement ran";
  } catch (const EZELTIMEngineError& E) {
    EXPECT_EQ(E.ErrorCode(), 11949) << E.what();
    EXPECT_EQ(E.ErrorLine(), 3) << E.what();
    EXPECT_EQ(E.ErrorColumn(), 3) << E.what();
  }
  // The two tables before it were made.
  EXPECT_EQ(Rows("select count(*) from b"), std::vector<std::string>{"0"});
}

// A detail query follows its master table row by row through :MASTER_ID; the parameter the
// caller bound keeps its value.
TEST_F(QueryRegisterTest, DetailQueryFollowsMaster) {
  RunLines(GgFilesScript());
  Exec("create table Kayit (MASTER_ID integer, AD varchar(20), primary key (MASTER_ID))");
  for (int id = 1; id <= 4; ++id) {
    Exec("insert into Kayit (MASTER_ID, AD) values (" + std::to_string(id) + ", 'k')");
    for (int file = 0; file < id; ++file)
      for (int g = 1; g <= 2; ++g)
        Exec("insert into ggFiles (MASTER_ID,ORJ_FILE_NAME,EXTENSION,GE1_GI2) Values(" +
             std::to_string(id) + ",'f" + std::to_string(id) + "_" + std::to_string(file) + "_" +
             std::to_string(g) + "','.rtf'," + std::to_string(g) + ")");
  }
  TZELTIMTable master;
  master.SetDatabaseName(FFolder);
  master.SetTableName("Kayit");
  TDataSource source;
  source.SetDataSet(&master);
  auto detail = NewQuery();
  detail->SQL().SetText(
      "select * from ggFiles where (MASTER_ID = :MASTER_ID) and (GE1_GI2 = :G) Order By REF_ID "
      "asc");
  detail->ParamByName("G")->SetAsInteger(2);
  detail->SetDataSource(&source);
  EXPECT_EQ(test::DatabaseErrorOf([&] {
              TDataSource own;
              own.SetDataSet(detail.get());
              detail->SetDataSource(&own);
            }),
            "Circular data links are not allowed");
  master.Open();
  detail->Open();
  for (int id = 1; id <= 4; ++id, master.Next()) {
    SCOPED_TRACE(id);
    ASSERT_EQ(master.FieldByName("MASTER_ID")->AsInteger(), id);
    std::vector<std::string> files;
    for (detail->First(); !detail->Eof(); detail->Next())
      files.push_back(detail->FieldByName("ORJ_FILE_NAME")->AsString());
    std::vector<std::string> want;
    for (int file = 0; file < id; ++file)
      want.push_back("f" + std::to_string(id) + "_" + std::to_string(file) + "_2");
    EXPECT_EQ(files, want);
    EXPECT_FALSE(detail->ParamByName("MASTER_ID")->Bound());
    EXPECT_TRUE(detail->ParamByName("G")->Bound());
    EXPECT_EQ(detail->ParamByName("G")->AsInteger(), 2);
  }
  std::vector<TField*> masterFields, detailFields;
  detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0], master.FieldByName("MASTER_ID"));
  ASSERT_EQ(detailFields.size(), 1u);
  EXPECT_EQ(detailFields[0], detail->FieldByName("MASTER_ID"));
  detail->Close();
  master.Close();
}

}  // namespace
}  // namespace zeltim::query_test
