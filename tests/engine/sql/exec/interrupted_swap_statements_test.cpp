// Statements that name a closed table right after a process was killed between the two
// renames of the table's data file in a swap (a restore, an optimise, an alter): each acts on
// the table the swap made, as an open would, and leaves no file of the old one behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/table_swap.h"
#include "tests/engine/sql/exec/definition_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/result_rows.h"

namespace zeltim::test {
namespace {

// The data file whose absence marks the moment between its two renames.
std::string GSwappedDataFile;

void KillWhileDataFileIsAway(TSwapStep Step) {
  if (Step == TSwapStep::Move && !std::filesystem::exists(GSwappedDataFile)) raise(SIGKILL);
}

// An operation that swaps the files of the table "k", run on a directory of its folder.
struct TSwapOperation {
  const char* Name;
  std::function<void(TDataDirectory&)> Run;
  // A query on the table (its name as "@") and the one row it answers on the swapped table.
  const char* Check;
  const char* Row;
};

class InterruptedSwapStatements : public SqlDefinitionTest {
 protected:
  void SetUp() override {
    SqlDefinitionTest::SetUp();
    std::filesystem::create_directories(FDir.Path() + "private");
    std::filesystem::create_directories(FDir.Path() + "backups");
  }

  // "k" with five rows, each with a memo, backed up after the third: a restore brings back
  // the three.
  void MakeTable() {
    ASSERT_EQ(Exec("CREATE TABLE k (a INTEGER, m MEMO)"), 0);
    for (int i = 1; i <= 5; ++i) {
      if (i == 4) {
        ASSERT_TRUE(FDirectory->Backup(BackupName(), "k", 1, {"k"}, false, false));
      }
      ASSERT_EQ(Exec("INSERT INTO k VALUES (" + std::to_string(i) + ", 'memo " + std::to_string(i) +
                     "')"),
                0);
    }
  }

  // The engine code Text raises, 0 when it succeeds; the statement goes at once, so that it
  // holds no table open for the process killed next.
  uint16_t Exec(const std::string& Text) {
    TQueryStatement* statement = NewStatement();
    const auto error = EngineErrorOf([&] { Run(*statement, Text, false); });
    delete statement;
    return error ? error->ErrorCode() : 0;
  }

  std::string BackupName() const { return FDir.Path() + "backups/k.zbk"; }

  // Operation in a child process killed between the renames of k's data file: true when it
  // was killed there.
  bool RunKilledBetweenDataRenames(const TSwapOperation& Operation) {
    const std::string folder = FDir.Path();
    const int outcome = RunInChildProcess([&] {
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      session->SetPrivateDirectory(folder + "private/");
      TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
      GSwappedDataFile = folder + "k.dat";
      SetSwapStepHook(KillWhileDataFileIsAway);
      Operation.Run(*directory);
      return 0;
    });
    return outcome == -1001 && !std::filesystem::exists(FDir.File("k.dat"));
  }

  // The files of the table folder whose names begin with Table and a dot.
  std::vector<std::string> FilesOf(const std::string& Table) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(Table + ".", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> Rows(const std::string& Query, const std::string& Table) {
    std::string sql = Query;
    sql.replace(sql.find('@'), 1, Table);
    TQueryStatement* statement = NewStatement();
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    std::vector<std::string> rows =
        result != nullptr ? ResultRows(*result) : std::vector<std::string>{};
    delete statement;
    return rows;
  }
};

TEST_F(InterruptedSwapStatements, StatementsOnTheTableActOnTheSwapFinished) {
  const TSwapOperation operations[] = {
      {"restore",
       [this](TDataDirectory& Directory) { Directory.Restore(BackupName(), {"k"}, false, false); },
       "SELECT COUNT(*), MAX(a) FROM @", "3|3"},
      {"optimise",
       [](TDataDirectory& Directory) {
         auto* statement = new TQueryStatement(&Directory);
         Run(*statement, "OPTIMIZE TABLE k NOBACKUP", false);
       },
       "SELECT COUNT(*), MAX(a) FROM @", "5|5"},
      {"alter",
       [](TDataDirectory& Directory) {
         auto* statement = new TQueryStatement(&Directory);
         Run(*statement, "ALTER TABLE k ADD extra INTEGER", false);
       },
       "SELECT COUNT(*), COUNT(extra) FROM @", "5|0"},
  };
  // What is asked first after the kill, and what is checked of its outcome.
  const struct {
    const char* Name;
    std::function<void(const TSwapOperation&)> AskAndCheck;
  } firsts[] = {
      {"drop",
       [&](const TSwapOperation&) {
         EXPECT_EQ(Exec("DROP TABLE k"), 0);
         // The old files kept as backups by an alter stay; the table's own files are gone.
         for (const std::string& name : FilesOf("k")) {
           EXPECT_TRUE(name.ends_with(".dbk") || name.ends_with(".ibk") || name.ends_with(".bbk"))
               << name;
         }
       }},
      {"rename",
       [&](const TSwapOperation& Operation) {
         EXPECT_EQ(Exec("RENAME TABLE k TO k2"), 0);
         EXPECT_EQ(Rows(Operation.Check, "k2"), std::vector<std::string>{Operation.Row});
         EXPECT_EQ(FilesOf("k2"), (std::vector<std::string>{"k2.blb", "k2.dat", "k2.idx"}));
       }},
      {"information",
       [&](const TSwapOperation& Operation) {
         // Read from the closed table's header, then from the open table.
         TDataCursor& cursor = Cursor("k");
         std::string closed;
         EXPECT_FALSE(EngineErrorOf(
             [&] { closed = cursor.VersionNum() + "|" + std::to_string(cursor.LastAutoIncID()); }));
         cursor.OpenCursor(false);
         EXPECT_EQ(closed, cursor.VersionNum() + "|" + std::to_string(cursor.LastAutoIncID()));
         cursor.CloseCursor(false);
         EXPECT_EQ(Rows(Operation.Check, "k"), std::vector<std::string>{Operation.Row});
       }},
      {"list",
       [&](const TSwapOperation& Operation) {
         std::vector<std::string> names;
         FDirectory->ListTableNames(names, false);
         EXPECT_EQ(names, std::vector<std::string>{"k"});
         EXPECT_EQ(Rows(Operation.Check, "k"), std::vector<std::string>{Operation.Row});
       }},
  };
  for (const TSwapOperation& operation : operations) {
    for (const auto& first : firsts) {
      SCOPED_TRACE(std::string(operation.Name) + ", then " + first.Name);
      MakeTable();
      ASSERT_TRUE(RunKilledBetweenDataRenames(operation));
      first.AskAndCheck(operation);
      // The name is free for a new table once the old one is gone.
      Exec("DROP TABLE IF EXISTS k");
      Exec("DROP TABLE IF EXISTS k2");
      EXPECT_EQ(Exec("CREATE TABLE k (b INTEGER)"), 0);
      EXPECT_EQ(Rows("SELECT COUNT(*) FROM @", "k"), std::vector<std::string>{"0"});
      EXPECT_EQ(Exec("DROP TABLE k"), 0);
      for (const std::string& name : FilesOf("k")) std::filesystem::remove(FDir.File(name));
      FCursors.clear();
    }
  }
}

}  // namespace
}  // namespace zeltim::test
