// A process that dies at each write of an insert's flush, as a kill or a power cut leaves it:
// after a repair the table holds every row it held before, whole, and the new row at most as
// far as its writes reached. Never a row nobody wrote: a file grown ahead of its contents
// shows a repair zeros it then counts as a record.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "platform/win/os_fault.h"
#include "tests/engine/sql/changes/changes_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {
namespace {

constexpr int32_t SETTLED_ROWS = 12;
constexpr int32_t NEW_KEY = 100;
constexpr int NOT_KILLED = 1;

// A session of this process on the folder.
class TFolderSession {
 public:
  explicit TFolderSession(const std::string& Folder) {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    engine.StartDataSession(FSession);
    FDirectory = FSession->OpenDataDirectory("Main", Folder, false, false, true);
  }
  ~TFolderSession() { GetDataEngine()->CloseDataSession(FSession); }
  TFolderSession(const TFolderSession&) = delete;
  TFolderSession& operator=(const TFolderSession&) = delete;

  void Change(const std::string& Text) {
    std::unique_ptr<TQueryStatement> statement(new TQueryStatement(FDirectory));
    statement->PrepareStatement(Text, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  }

  std::vector<std::string> Rows() {
    std::unique_ptr<TQueryStatement> statement(new TQueryStatement(FDirectory));
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement("SELECT k, s, m FROM t ORDER BY k", 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    return TResultRows::ResultRows(*result);
  }

  void Repair() {
    TDataCursor cursor(FDirectory);
    cursor.SetTableName("t");
    cursor.SetExclusive(true);
    cursor.RepairTable(false, false, false, false, false, false);
  }

 private:
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
};

std::string Row(int32_t K, const std::string& S, const std::string& M) {
  return std::to_string(K) + "|" + S + "|" + M;
}

// The rows' keys, for a short message.
std::string Keys(const std::vector<std::string>& Rows) {
  std::string keys;
  for (const std::string& row : Rows) keys += row.substr(0, row.find('|')) + " ";
  return keys;
}

std::string NewRowMemo() { return MemoText(NEW_KEY, 1700); }

std::string InsertNewRow() {
  return "INSERT INTO t VALUES (" + std::to_string(NEW_KEY) + ", 'new', '" + NewRowMemo() + "')";
}

// The table with SETTLED_ROWS rows, each with a memo of several BLOB blocks; the rows as read.
std::vector<std::string> MakeTable(const std::string& Folder) {
  TFolderSession session(Folder);
  session.Change(
      "CREATE TABLE t (k INTEGER, s VARCHAR(20), m MEMO, PRIMARY KEY (k) "
      "INDEX PAGE SIZE 1024 BLOB BLOCK SIZE 512)");
  for (int32_t k = 1; k <= SETTLED_ROWS; ++k) {
    session.Change("INSERT INTO t VALUES (" + std::to_string(k) + ", 'row " + std::to_string(k) +
                   "', '" + MemoText(k, 300 + 97 * k) + "')");
  }
  return session.Rows();
}

// Inserts the new row in a process of its own that kills itself at the Strike-th write;
// NOT_KILLED when it lived. With Strike 0 it lives and answers the writes the insert made.
int InsertInOwnProcess(const std::string& Folder, int64_t Strike) {
  return RunInChildProcess([&] {
    zplat::DisarmOSFault();
    ForgetInheritedFiles();
    TFolderSession session(Folder);
    zplat::TOSFaultPlan plan;
    plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write);
    plan.Strike = Strike;
    plan.Action = [](zplat::TOSFaultCall) { kill(getpid(), SIGKILL); };
    zplat::ArmOSFault(plan);
    session.Change(InsertNewRow());
    const int64_t writes = zplat::OSFaultCallCount();
    zplat::DisarmOSFault();
    return Strike == 0 ? static_cast<int>(writes) : NOT_KILLED;
  });
}

TEST(KilledFlushTest, ARepairAfterAKillAtAnyWriteOfAnInsertKeepsEveryRowAndInventsNone) {
  int64_t writes = 0;
  {
    TTempDir folder;
    MakeTable(folder.Path());
    writes = InsertInOwnProcess(folder.Path(), 0);
  }
  ASSERT_GT(writes, 2);
  for (int64_t strike = 1; strike <= writes; ++strike) {
    SCOPED_TRACE("killed at write " + std::to_string(strike) + " of " + std::to_string(writes));
    TTempDir folder;
    const std::vector<std::string> before = MakeTable(folder.Path());
    ASSERT_EQ(before.size(), size_t{SETTLED_ROWS});
    EXPECT_NE(InsertInOwnProcess(folder.Path(), strike), NOT_KILLED);

    TFolderSession session(folder.Path());
    session.Repair();
    std::vector<std::string> after = session.Rows();
    // The new row as far as its writes reached: whole, or without the memo whose blocks
    // were not yet written.
    const std::set<std::string> newRow = {Row(NEW_KEY, "new", NewRowMemo()),
                                          Row(NEW_KEY, "new", "N")};
    if (!after.empty() && newRow.contains(after.back())) after.pop_back();
    EXPECT_TRUE(after == before) << "keys after the repair: " << Keys(after);
  }
}

}  // namespace
}  // namespace zeltim::test
