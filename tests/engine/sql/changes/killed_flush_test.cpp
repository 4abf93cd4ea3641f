// A process that dies at each write of a change's flush, as a kill leaves it: the next process
// takes the unfinished flush back, so with no repair the table verifies valid and holds every
// row as before the change or every row as after it. Never a row nobody wrote (a file grown
// ahead of its contents), nor a memo made of the blocks of two values (a value rewritten over
// its own chain and cut short halfway), nor a row without its memo.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <ostream>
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

// The table's rows in key order.
std::vector<std::string> Rows(TFolderSession& Session) {
  return Session.Rows("SELECT k, s, m FROM t ORDER BY k");
}

bool VerifiesValid(TFolderSession& Session) {
  TDataCursor cursor(&Session.Directory());
  cursor.SetTableName("t");
  cursor.SetExclusive(true);
  return cursor.RepairTable(true, false, false, false, false, false);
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

// The table with SETTLED_ROWS rows, each with a memo of several BLOB blocks, and the statements
// of Setup run on it; the rows as read.
std::vector<std::string> MakeTable(const std::string& Folder,
                                   const std::vector<std::string>& Setup) {
  TFolderSession session(Folder);
  session.Change(
      "CREATE TABLE t (k INTEGER, s VARCHAR(20), m MEMO, PRIMARY KEY (k) "
      "INDEX PAGE SIZE 1024 BLOB BLOCK SIZE 512)");
  for (int32_t k = 1; k <= SETTLED_ROWS; ++k) {
    session.Change("INSERT INTO t VALUES (" + std::to_string(k) + ", 'row " + std::to_string(k) +
                   "', '" + MemoText(k, 300 + 97 * k) + "')");
  }
  for (const std::string& statement : Setup) session.Change(statement);
  return Rows(session);
}

// Runs Statement in a process of its own that kills itself at the Strike-th write; NOT_KILLED
// when it lived. With Strike 0 it lives and answers the writes the statement made.
int ChangeInOwnProcess(const std::string& Folder, const std::string& Statement, int64_t Strike) {
  return RunInChildProcess([&] {
    zplat::DisarmOSFault();
    ForgetInheritedFiles();
    TFolderSession session(Folder);
    zplat::TOSFaultPlan plan;
    plan.Calls = zplat::OSFaultBit(zplat::TOSFaultCall::Write);
    plan.Strike = Strike;
    plan.Action = [](zplat::TOSFaultCall) { kill(getpid(), SIGKILL); };
    zplat::ArmOSFault(plan);
    session.Change(Statement);
    const int64_t writes = zplat::OSFaultCallCount();
    zplat::DisarmOSFault();
    return Strike == 0 ? static_cast<int>(writes) : NOT_KILLED;
  });
}

// One change of one row (Key), killed at each of its writes.
struct TKilledChange {
  const char* Name;
  std::vector<std::string> Setup;
  std::string Statement;
  int32_t Key;
  friend void PrintTo(const TKilledChange& Change, std::ostream* Out) { *Out << Change.Name; }
};

class KilledFlushTest : public ::testing::TestWithParam<TKilledChange> {};

// With no repair the table is valid and holds every row as before the change or as after it.
TEST_P(KilledFlushTest, AKillAtAnyWriteLeavesTheTableAsBeforeOrAsAfter) {
  const TKilledChange& change = GetParam();
  int64_t writes = 0;
  std::vector<std::string> changed;
  {
    TTempDir folder;
    MakeTable(folder.Path(), change.Setup);
    writes = ChangeInOwnProcess(folder.Path(), change.Statement, 0);
    TFolderSession session(folder.Path());
    changed = Rows(session);
  }
  ASSERT_GT(writes, 2);
  for (int64_t strike = 1; strike <= writes; ++strike) {
    SCOPED_TRACE("killed at write " + std::to_string(strike) + " of " + std::to_string(writes));
    TTempDir folder;
    const std::vector<std::string> before = MakeTable(folder.Path(), change.Setup);
    ASSERT_EQ(before.size() + (changed.size() > before.size() ? 1 : 0), changed.size());
    EXPECT_NE(ChangeInOwnProcess(folder.Path(), change.Statement, strike), NOT_KILLED);

    TFolderSession session(folder.Path());
    const std::vector<std::string> after = Rows(session);
    EXPECT_TRUE(after == before || after == changed) << "keys after the kill: " << Keys(after);
    EXPECT_TRUE(VerifiesValid(session));
  }
}

std::vector<TKilledChange> KilledChanges() {
  return {
      {"insert", {}, InsertNewRow(), NEW_KEY},
      // The new row takes the deleted row's place and writes its memo over that row's chain.
      {"insert into a deleted row's place", {"DELETE FROM t WHERE k = 9"}, InsertNewRow(), NEW_KEY},
      // A memo no longer than the one stored is written over its own chain.
      {"update of a memo over its chain",
       {},
       "UPDATE t SET m = '" + MemoText(50, 300 + 97 * 8) + "' WHERE k = 8",
       8},
      {"update of a memo to a shorter one", {}, "UPDATE t SET m = 'short' WHERE k = 8", 8},
  };
}

INSTANTIATE_TEST_SUITE_P(Changes, KilledFlushTest, ::testing::ValuesIn(KilledChanges()),
                         [](const ::testing::TestParamInfo<TKilledChange>& Info) {
                           return ParamName(Info.param.Name);
                         });

}  // namespace
}  // namespace zeltim::test
