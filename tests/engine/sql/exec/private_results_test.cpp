// Where a SELECT without INTO makes its result: a temporary table in a folder of the
// process's own in the session's private folder, in the directory the session keeps for it,
// under a name no file there has yet; what a process killed while it held a result left there
// removed by the next start, and a live process's results never.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/tables/data_session.h"
#include "platform/win/os_fault.h"
#include "tests/engine/sql/exec/statement_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"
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

// Processes of their own on the test's tables with the private folder "shared/", which this
// process never makes its own: a start of the engine there is a first one in each child.
class SqlPrivateResultsOfOtherProcesses : public SqlPrivateResults {
 protected:
  void SetUp() override {
    SqlPrivateResults::SetUp();
    FShared = FDir.Path() + "shared/";
    std::filesystem::create_directories(FShared);
  }

  // In a child: a session on the shared private folder and a directory on the tables; Sql
  // prepared and executed on a statement that is never freed, so that a result stays held.
  static void RunHeld(const std::string& Folder, const std::string& Sql) {
    ForgetInheritedFiles();
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    session->SetPrivateDirectory(Folder + "shared/");
    TDataDirectory* directory = session->OpenDataDirectory("Main", Folder, false, false, true);
    auto* statement = new TQueryStatement(directory);
    statement->SetWantLiveResult(false);
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(Sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  }

  // In a child of its own: the engine started on the shared private folder, nothing else done.
  void StartElsewhere() const {
    const std::string shared = FShared;
    EXPECT_EQ(RunInChildProcess([&] {
                ForgetInheritedFiles();
                TDataSession* session = nullptr;
                GetDataEngine()->StartDataSession(session);
                session->SetPrivateDirectory(shared);
                return 0;
              }),
              0);
  }

  // INSERT ... SELECT into a new table t2 in a child killed at its Write-th write: -1001 when
  // it was killed, else the writes it made (the child then ends without freeing its result,
  // which the next start removes all the same).
  int InsertSelectKilledAtWrite(int64_t Write) {
    std::filesystem::remove(FDir.File("t2.dat"));
    std::filesystem::remove(FDir.File("t2.idx"));
    Run("CREATE TABLE t2 (K INTEGER, W VARCHAR(8))", false);
    const std::string folder = FDir.Path();
    return RunInChildProcess([&] {
      zplat::TOSFaultPlan plan;
      plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write);
      plan.Strike = Write;
      plan.Action = [](zplat::TOSFaultCall) { kill(getpid(), SIGKILL); };
      zplat::ArmOSFault(plan);
      RunHeld(folder, "INSERT INTO t2 SELECT K, W FROM t ORDER BY W DESC");
      const auto writes = static_cast<int>(zplat::OSFaultCallCount());
      zplat::DisarmOSFault();
      return writes;
    });
  }

  // Every file under the shared private folder, by its path there.
  std::vector<std::string> SharedFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FShared)) {
      if (entry.is_regular_file()) names.push_back(entry.path().string().substr(FShared.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string FShared;
};

TEST_F(SqlPrivateResults, StatementsShareTheKeptDirectoryAndAUserOpenGetsItsOwn) {
  TDataDirectory* kept = nullptr;
  Select("SELECT MAX(K) FROM t", [&](TDataCursor& Result) {
    kept = Result.DataDirectory();
    EXPECT_TRUE(kept->SessionPrivate());
    // A folder of this process's own in the private folder.
    EXPECT_TRUE(kept->Directory().starts_with(FPrivate + "zeltim-tmp-")) << kept->Directory();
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
    EXPECT_TRUE(Result.DataDirectory()->Directory().starts_with(second + "zeltim-tmp-"));
    EXPECT_EQ(RowCount(Result), 1);
  });
}

// Files under the names a statement would try are neither used nor touched: in any letter
// case, a data file makes the name taken; an index file alone is replaced, as before.
TEST_F(SqlPrivateResults, LeftoverTemporaryFilesAreAvoided) {
  FDir.SkipTableCensus();
  std::string folder;
  Select("SELECT K, W FROM t ORDER BY W",
         [&](TDataCursor& Result) { folder = Result.DataDirectory()->Directory(); });
  const std::string prefix = TempPrefix();
  const std::string leftovers[] = {prefix + "0.dat", prefix + "1.DAT", prefix + "2.Dat"};
  for (const std::string& name : leftovers) {
    WriteFileContents(folder + name, "left by a failed statement");
  }
  WriteFileContents(folder + prefix + "3.idx", "a lone index");

  for (int run = 0; run < 2; ++run) {
    Select("SELECT K, W FROM t ORDER BY W DESC", [&](TDataCursor& Result) {
      EXPECT_EQ(Result.TableName(), prefix + "3");
      EXPECT_EQ(RowCount(Result), 3);
    });
  }
  for (const std::string& name : leftovers) {
    EXPECT_EQ(ReadFileContents(folder + name), "left by a failed statement") << name;
  }
}

TEST_F(SqlPrivateResultsOfOtherProcesses, AKilledProcesssResultsGoAtTheNextStartALiveOnesStay) {
  const std::string folder = FDir.Path();
  const char* const select = "SELECT K, W FROM t ORDER BY W DESC";
  TChildProcess live([&] {
    RunHeld(folder, select);
    return 0;
  });
  ASSERT_EQ(live.Result(), 0);
  const std::vector<std::string> liveFiles = SharedFiles();
  ASSERT_TRUE(std::any_of(liveFiles.begin(), liveFiles.end(), [](const std::string& Name) {
    return Name.ends_with(".dat");
  })) << ::testing::PrintToString(liveFiles);

  EXPECT_EQ(RunInChildProcess([&] {
              RunHeld(folder, select);
              raise(SIGKILL);
              return 0;
            }),
            -1001);
  EXPECT_NE(SharedFiles(), liveFiles);
  StartElsewhere();
  EXPECT_EQ(SharedFiles(), liveFiles);

  // At each write in turn, until one run lives to the end (the lock file's writes make the
  // count vary a little from run to run).
  bool leftResults = false;
  int killed = 0;
  for (int64_t write = 1; InsertSelectKilledAtWrite(write) == -1001; ++write) {
    SCOPED_TRACE("INSERT ... SELECT killed at write " + std::to_string(write));
    ++killed;
    leftResults = leftResults || SharedFiles() != liveFiles;
    StartElsewhere();
    EXPECT_EQ(SharedFiles(), liveFiles);
  }
  EXPECT_GT(killed, 2);
  EXPECT_TRUE(leftResults);
  // The table a kill left half written is no part of this test.
  Run("DROP TABLE t2", false);

  // Once the live process has ended, its results are a dead one's.
  live.Release();
  StartElsewhere();
  EXPECT_EQ(SharedFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zeltim::test
