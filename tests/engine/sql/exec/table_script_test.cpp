// The register program's table scripts: run twice the second run changes no byte; two
// processes running the incoming register's script at once leave one table with one index and
// meet no failure but the other holding the table; the file-number column turned into text
// keeps every value.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/data/creation_scripts.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/sql/exec/definition_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_error_code.h"

namespace zeltim::test {
namespace {

// The statements of a script in order: its lines joined by line breaks, a statement ending
// with the line that ends in ";".
std::vector<std::string> ScriptStatements(const std::vector<std::string>& Lines) {
  std::vector<std::string> statements;
  std::string statement;
  for (const std::string& line : Lines) {
    if (!statement.empty()) statement += "\n";
    statement += line;
    if (!line.empty() && line.back() == ';') {
      statements.push_back(statement);
      statement.clear();
    }
  }
  if (!statement.empty()) statements.push_back(statement);
  return statements;
}

// Each script: the statements one query runs in order.
const std::vector<std::string> DONEM = ScriptStatements(korvadin::PeriodsTableScript());

std::vector<std::string> RegisterScript(const std::string& Name) {
  return ScriptStatements(korvadin::RegisterTableScript(Name));
}

const std::vector<std::string> GGFILES = ScriptStatements(korvadin::AttachmentsTableScript());

// Runs the script's statements in order on Directory; answers the first engine code raised.
uint16_t RunScript(TDataDirectory* Directory, const std::vector<std::string>& Script) {
  for (const std::string& text : Script) {
    const uint16_t code = ErrorCodeOf([&] {
      TQueryStatement statement(Directory);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.PrepareStatement(text, 1, 1);
      statement.ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    });
    if (code != 0) return code;
  }
  return 0;
}

class TableScripts : public SqlDefinitionTest {};

TEST_F(TableScripts, RunTwiceTheSecondRunChangesNothing) {
  const std::vector<std::vector<std::string>> scripts = {DONEM, RegisterScript("Gelen"),
                                                         RegisterScript("Giden"), GGFILES};
  for (const auto& script : scripts) ASSERT_EQ(RunScript(FDirectory, script), 0);
  std::vector<std::string> before;
  for (const char* name : {"Donem", "Gelen", "Giden", "ggFiles"}) {
    for (const char* extension : {".dat", ".idx"}) {
      before.push_back(ReadFileContents(FilePath(std::string(name) + extension)));
    }
  }
  for (const auto& script : scripts) ASSERT_EQ(RunScript(FDirectory, script), 0);
  std::vector<std::string> after;
  for (const char* name : {"Donem", "Gelen", "Giden", "ggFiles"}) {
    for (const char* extension : {".dat", ".idx"}) {
      after.push_back(ReadFileContents(FilePath(std::string(name) + extension)));
    }
  }
  EXPECT_EQ(after, before);
  TDataCursor& cursor = Cursor("Gelen");
  cursor.OpenCursor(false);
  EXPECT_EQ(cursor.IndexCount(), 1);
  EXPECT_EQ(cursor.GetIndexDefinition(1)->IndexName, "SNX");
  EXPECT_TRUE(cursor.GetIndexDefinition(1)->KeyUnique);
  EXPECT_EQ(cursor.FieldCount(), 12);
  cursor.CloseCursor(false);
}

TEST_F(TableScripts, TwoProcessesRunTheRegisterScriptAtOnce) {
  const std::vector<std::string> script = RegisterScript("Gelen");
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string folder = FDir.File("round" + std::to_string(round));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    auto body = [&] {
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      session->SetLockRetries(2);
      session->SetLockWait(1);
      return int(RunScript(session->OpenDataDirectory("Main", folder, false, false, true), script));
    };
    int first = 0;
    int second = 0;
    {
      TChildProcess one(body);
      TChildProcess two(body);
      first = one.Result();
      second = two.Result();
    }
    // The loser meets the other's hold on the table's files (11013), or waits out its few
    // retries for the other's flush in progress, whose rollback file it finds held (10241).
    for (int code : {first, second}) {
      EXPECT_TRUE(code == 0 || code == ZELTIM_OSEACCES || code == ZELTIM_LOCKED) << code;
    }
    TDataDirectory* directory = NewSession()->OpenDataDirectory("Main", folder, false, false, true);
    {
      TDataCursor cursor(directory);
      cursor.SetTableName("Gelen");
      cursor.OpenCursor(false);
      EXPECT_LE(cursor.IndexCount(), 1);
      if (cursor.IndexCount() == 1) {
        EXPECT_EQ(cursor.GetIndexDefinition(1)->IndexName, "SNX");
      }
      cursor.CloseCursor(false);
    }
    // A process that met the other holding the table runs its script once more, as the
    // program would at its next start.
    ASSERT_EQ(RunScript(directory, script), 0);
    TDataCursor cursor(directory);
    cursor.SetTableName("Gelen");
    cursor.OpenCursor(false);
    EXPECT_EQ(cursor.IndexCount(), 1);
    EXPECT_EQ(cursor.GetIndexDefinition(1)->IndexName, "SNX");
    cursor.CloseCursor(false);
  }
}

TEST_F(TableScripts, FileNumberColumnTurnedIntoTextKeepsItsValues) {
  std::vector<std::string> script = RegisterScript("Gelen");
  const size_t dno = script[0].find("\"DNO\" VARCHAR(50)");
  script[0].replace(dno, 17, "\"DNO\" INTEGER");
  ASSERT_EQ(RunScript(FDirectory, script), 0);
  ASSERT_EQ(Load("Gelen", "SN,DNO\n1,17\n2,-40000\n3,\n4,2147483647\n"), 4);
  const std::string before = Rows("Gelen");
  ASSERT_EQ(RunCode("ALTER TABLE Gelen REDEFINE DNO VARCHAR(50)"), 0);
  TDataCursor& cursor = Cursor("Gelen");
  cursor.OpenCursor(false);
  EXPECT_EQ(cursor.GetFieldDefinitionByName("DNO")->DataType, dtString);
  cursor.CloseCursor(false);
  // The same texts, now as strings: only their quotes may differ.
  std::string after = Rows("Gelen");
  std::string unquoted;
  for (char c : after) {
    if (c != '"') unquoted += c;
  }
  std::string plain;
  for (char c : before) {
    if (c != '"') plain += c;
  }
  EXPECT_EQ(unquoted, plain);
  EXPECT_NE(plain.find("-40000"), std::string::npos);
  EXPECT_NE(plain.find("2147483647"), std::string::npos);
}

}  // namespace
}  // namespace zeltim::test
