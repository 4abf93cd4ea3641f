// What another process sees of a statement that failed halfway: rows of interval commits
// only, nothing of an outer transaction until it commits, and the table free for its own
// change as soon as the statement (or the outer transaction) ended.
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/sql/changes/changes_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"

namespace zeltim::test {
namespace {

class ChangeAtomicityTest : public ChangeStatementTest {
 public:
  // In another process: the count of changed rows (a > 100) times 10, plus 1 when that
  // process could change a row at once; -1 when it failed.
  int WatchElsewhere() {
    const std::string folder = FDir.Path();
    return RunInChildProcess([folder] {
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      // The process ends without closing its statement: its result goes with the test's folder.
      session->SetPrivateDirectory(folder);
      session->SetLockRetries(0);
      session->SetLockWait(1);
      TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
      try {
        auto* count = new TQueryStatement(directory);
        count->SetMaxNumOfRows(-1);
        count->PrepareStatement("SELECT COUNT(*) FROM e WHERE a > 100", 1, 1);
        TDataCursor* result = nullptr;
        std::string plan;
        count->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
        const int changed = std::stoi(ResultRows(*result).at(0));
        auto* update = new TQueryStatement(directory);
        update->PrepareStatement("UPDATE e SET a = a WHERE k = 10", 1, 1);
        const bool updated = [&] {
          try {
            update->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
            return update->RowsAffected() == 1;
          } catch (const EZELTIMEngineError&) {
            return false;
          }
        }();
        return changed * 10 + (updated ? 1 : 0);
      } catch (const EZELTIMEngineError&) {
        return -1;
      }
    });
  }

  // In another process: the count of changed rows (a > 1000).
  int WatchCount() {
    const std::string folder = FDir.Path();
    return RunInChildProcess([folder] {
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      // The process ends without closing its statement: its result goes with the test's folder.
      session->SetPrivateDirectory(folder);
      session->SetLockRetries(0);
      session->SetLockWait(1);
      TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
      try {
        auto* count = new TQueryStatement(directory);
        count->SetMaxNumOfRows(-1);
        count->PrepareStatement("SELECT COUNT(*) FROM e WHERE a > 1000", 1, 1);
        TDataCursor* result = nullptr;
        std::string plan;
        count->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
        return std::stoi(ResultRows(*result).at(0));
      } catch (const EZELTIMEngineError&) {
        return -1;
      }
    });
  }

  void MakeRows() {
    Change("DROP TABLE IF EXISTS e");
    Change("CREATE TABLE e (k INTEGER, a INTEGER UNIQUE, PRIMARY KEY (k))");
    for (int k = 1; k <= 9; ++k) {
      Change("INSERT INTO e VALUES (" + std::to_string(k) + ", " + std::to_string(k) + ")");
    }
    Change("INSERT INTO e VALUES (10, 105)");
  }

  void FailAtRowFive(const std::string& Suffix) {
    const auto error =
        EngineErrorOf([&] { Change("UPDATE e SET a = a + 100 WHERE k < 10" + Suffix); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->ErrorCode(), ZELTIM_KEYVIOL);
  }
};

TEST_F(ChangeAtomicityTest, AnotherProcessSeesOnlyCommittedRows) {
  MakeRows();
  FailAtRowFive("");
  EXPECT_EQ(WatchElsewhere(), 11);
  MakeRows();
  FailAtRowFive(" COMMIT INTERVAL 2");
  EXPECT_EQ(WatchElsewhere(), 51);

  MakeRows();
  Change("START TRANSACTION");
  FailAtRowFive("");
  // Unseen until COMMIT; the transaction keeps the other process's change out meanwhile.
  EXPECT_EQ(WatchElsewhere(), 10);
  Change("COMMIT");
  // The four rows changed before the failure belong to the outer transaction.
  EXPECT_EQ(WatchElsewhere(), 51);
}

struct TPausedWatch {
  ChangeAtomicityTest* Test = nullptr;
  int Seen = -2;
};

// A statement paused in its progress callback: the other process sees the interval commits.
TEST_F(ChangeAtomicityTest, PausedStatementShowsOnlyIntervalCommits) {
  MakeRows();
  TPausedWatch watch;
  watch.Test = this;
  auto* statement = NewStatement();
  statement->SetAbortProgressCallback(&watch, [](void* ClientData, uint16_t Percent, bool& Abort) {
    auto& paused = *static_cast<TPausedWatch*>(ClientData);
    // At the fifth of ten rows, before it changes: rows 1 to 4 went in two commits of two.
    if (Percent == 50) paused.Seen = paused.Test->WatchCount();
    Abort = Percent == 50;
  });
  statement->PrepareStatement("UPDATE e SET a = a + 1000 COMMIT INTERVAL 2", 1, 1);
  EXPECT_EQ(ExecuteChange(*statement), 4);
  EXPECT_EQ(watch.Seen, 4);
  // The aborted row went back with the rolled-back rest.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM e WHERE a > 1000").at(0), "4");
}

}  // namespace
}  // namespace zeltim::test
