// Where a SELECT without INTO makes its result: a temporary table of the session's private
// folder, in the directory the session keeps for it, under a name no file there has yet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/sql/exec/statement_fixture.h"
#include "tests/support/file_contents.h"

namespace zeltim::test {
namespace {

class SqlPrivateResults : public SqlStatementTest {
 protected:
  void SetUp() override {
    SqlStatementTest::SetUp();
    FPrivate = FDir.Path() + "private/";
    std::filesystem::create_directories(FPrivate);
    Session().SetPrivateDirectory(FPrivate);
    Run("CREATE TABLE t (K INTEGER, W VARCHAR(8))", false);
    for (const char* row : {"1, 'a'", "2, 'b'", "3, 'c'"}) {
      Run(std::string("INSERT INTO t VALUES (") + row + ")", false);
    }
  }

  TDataSession& Session() const { return *FDirectory->DataSession(); }

  // Runs Sql on a new statement and hands the statement and its canned result to Check
  // before the statement goes.
  template <typename TCheck>
  void Select(const std::string& Sql, TCheck&& Check) {
    TQueryStatement* statement = NewStatement();
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(Sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    ASSERT_NE(result, nullptr);
    Check(*result);
    delete statement;
  }

  static int RowCount(TDataCursor& Result) {
    std::vector<uint8_t> buffer(Result.RecordSize());
    int rows = 0;
    Result.SetToBegin();
    while (Result.GetNextRecord(buffer.data()) == 0) ++rows;
    return rows;
  }

  // The temporary table name a statement of this thread tries first, without extension.
  static std::string TempPrefix() {
    return std::to_string(std::llabs(static_cast<long long>(CurrentThreadNumber()))).substr(0, 5);
  }

  std::string FPrivate;
};

TEST_F(SqlPrivateResults, StatementsShareTheKeptDirectoryAndAUserOpenGetsItsOwn) {
  TDataDirectory* kept = nullptr;
  Select("SELECT MAX(K) FROM t", [&](TDataCursor& Result) {
    kept = Result.DataDirectory();
    EXPECT_TRUE(kept->SessionPrivate());
    EXPECT_EQ(kept->Directory(), FPrivate);
  });
  ASSERT_NE(kept, nullptr);
  // The session's own use stays when the statement is gone.
  EXPECT_EQ(kept->UseCount(), 1);

  TDataDirectory* user = Session().OpenDataDirectory(FPrivate, FPrivate, true, false, false);
  EXPECT_NE(user, kept);
  EXPECT_TRUE(user->KeepTablesOpen());
  Select("SELECT K FROM t WHERE K > 1", [&](TDataCursor& Result) {
    EXPECT_EQ(Result.DataDirectory(), kept);
    EXPECT_EQ(RowCount(Result), 2);
    EXPECT_EQ(kept->UseCount(), 2);
  });
  EXPECT_FALSE(user->HasOpenTables());
  Session().CloseDataDirectory(user, false);

  // A new private folder: the next result is made there.
  const std::string second = FDir.Path() + "second/";
  std::filesystem::create_directories(second);
  Session().SetPrivateDirectory(second);
  Select("SELECT MAX(K) FROM t", [&](TDataCursor& Result) {
    EXPECT_EQ(Result.DataDirectory()->Directory(), second);
    EXPECT_EQ(RowCount(Result), 1);
  });
}

// Files a killed process left under the names a statement would try are neither used nor
// touched: in any letter case, a data file makes the name taken; an index file alone is
// replaced, as before.
TEST_F(SqlPrivateResults, LeftoverTemporaryFilesAreAvoided) {
  FDir.SkipTableCensus();
  const std::string prefix = TempPrefix();
  const std::string leftovers[] = {prefix + "0.dat", prefix + "1.DAT", prefix + "2.Dat"};
  for (const std::string& name : leftovers) {
    WriteFileContents(FPrivate + name, "left by a killed process");
  }
  WriteFileContents(FPrivate + prefix + "3.idx", "a lone index");

  for (int run = 0; run < 2; ++run) {
    Select("SELECT K, W FROM t ORDER BY W DESC", [&](TDataCursor& Result) {
      EXPECT_EQ(Result.TableName(), prefix + "3");
      EXPECT_EQ(RowCount(Result), 3);
    });
  }
  for (const std::string& name : leftovers) {
    EXPECT_EQ(ReadFileContents(FPrivate + name), "left by a killed process") << name;
  }
}

}  // namespace
}  // namespace zeltim::test
