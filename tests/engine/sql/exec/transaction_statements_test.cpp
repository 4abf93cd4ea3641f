// START TRANSACTION, ROLLBACK and COMMIT run through statement objects: the transaction is
// the directory's, so another statement ends it; another process sees the tables it holds
// locked and the others free; the statement errors name the directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/sql/exec/statement_fixture.h"

namespace zeltim::test {
namespace {

using TTransactionLog = std::vector<std::string>;

// The number comes first, then the table names split by spaces, so a start with a and b reads "0 a
// b". A null Tables leaves the number alone.
void LogTransaction(void* ClientData, uint8_t TriggerType, TDataSession*, TDataDirectory*,
                    const std::vector<std::string>* Tables) {
  std::string entry = std::to_string(TriggerType);
  if (Tables != nullptr) {
    for (const std::string& name : *Tables) entry += " " + name;
  }
  static_cast<TTransactionLog*>(ClientData)->push_back(entry);
}

// Shares the log with LogTransaction, so the order of the entries shows which trigger ran first.
// The "sql" prefix tells the two kinds apart, and the last number is the rows affected, as in "sql
// 19 ROLLBACK 0".
void LogStatement(void* ClientData, TDataSession*, TDataDirectory*, uint8_t StatementType,
                  const std::string& SQL, double, int32_t RowsAffected) {
  static_cast<TTransactionLog*>(ClientData)
      ->push_back("sql " + std::to_string(StatementType) + " " + SQL + " " +
                  std::to_string(RowsAffected));
}

// What another process finds in the folder's table Name: the engine code of taking its write
// lock (0 when it could write), and after that the Ids of its records.
struct TOtherView {
  // -1 stands for "not filled in"; ViewFromOtherProcess always overwrites it.
  int WriteCode = -1;
  std::vector<int32_t> Ids;
  bool operator==(const TOtherView&) const = default;
};

// The child packs its whole finding into one integer: a lock digit, two decimal digits for each
// Id, then the record count as the last digit. A free table with the single Id 8 gives 0, then 8,
// then 81; a locked empty one gives 1, then 10. This holds for at most three records with Ids from
// 0 to 99.
TOtherView ViewFromOtherProcess(const std::string& Folder, const std::string& Name) {
  TOtherView view;
  // Each record's Id travels back as one byte of the child's answer.
  const int answer = RunInChildProcess([&] {
    ForgetInheritedFiles();
    // The child's own engine work must not reach the test's logger.
    GetDataEngine()->SetTransactionTriggerCallback(nullptr, nullptr);
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    // Few retries and a short wait make a refused lock fail soon instead of holding up the test.
    session->SetLockRetries(2);
    session->SetLockWait(1);
    TDataTable table(session->OpenDataDirectory("Main", Folder, false, false, true));
    table.SetTableName(Name);
    table.OpenTable(false, true);
    // The unlock sits in the same lambda, so it is reached only when the lock was granted.
    const uint16_t code = ErrorCodeOf([&] {
      table.WriteLockTable();
      table.WriteUnlockTable();
    });
    // 1 means the lock was refused as held by another, 2 any other error, which the parent turns
    // into -2 so that it matches no expected code.
    int result = code == 0 ? 0 : code == ZELTIM_WRITELOCK ? 1 : 2;
    // The records are read even when the write lock was refused, which is how the test sees that
    // uncommitted rows stay hidden.
    table.ReadLockTable();
    const int32_t count = table.RecordCount();
    for (int32_t number = 1; number <= count && number <= 3; ++number) {
      result = result * 100 + IdOf(table, number);
    }
    table.ReadUnlockTable();
    return result * 10 + count;
  });
  const int count = answer % 10;
  int rest = answer / 10;
  // The last Id comes off first, so each goes in at the front to restore record order. What is
  // left in rest is the lock digit.
  for (int i = 0; i < count; ++i, rest /= 100) view.Ids.insert(view.Ids.begin(), rest % 100);
  view.WriteCode = rest == 0 ? 0 : rest == 1 ? ZELTIM_WRITELOCK : -rest;
  return view;
}

// Both triggers write to the one FLog. They are set after the tables are created and removed
// before the base class tears down, since the engine holds a plain pointer to the log.
class SqlTransactionStatements : public SqlStatementTest {
 protected:
  void SetUp() override {
    SqlStatementTest::SetUp();
    for (const char* name : {"a", "b", "c"}) CreateThrough(FDirectory, name);
    GetDataEngine()->SetTransactionTriggerCallback(&FLog, LogTransaction);
    GetDataEngine()->SetSQLTriggerCallback(&FLog, LogStatement);
  }
  void TearDown() override {
    GetDataEngine()->SetTransactionTriggerCallback(nullptr, nullptr);
    GetDataEngine()->SetSQLTriggerCallback(nullptr, nullptr);
    SqlStatementTest::TearDown();
  }

  // Finds the table object the transaction itself holds, so that a record appended through it
  // belongs to the transaction. ADD_FAILURE does not stop the test, so an unknown name falls back
  // to the first table, and the list must not be empty.
  TDataTable& TransactionTable(const std::string& Name) {
    for (TDataTable* table : FDirectory->TransactionDataTableList()) {
      if (table->TableName() == Name) return *table;
    }
    ADD_FAILURE() << Name << " is in no transaction";
    return *FDirectory->TransactionDataTableList().front();
  }

  TTransactionLog FLog;
};

TEST_F(SqlTransactionStatements, TransactionOfOneStatementEndsThroughAnother) {
  FDir.SkipTableCensus();  // the records are written without keys
  TQueryStatement* starter = NewStatement();
  TQueryStatement* ender = NewStatement();
  const std::string folder = FDir.Path();

  Run(*starter, "START TRANSACTION WITH a, b");
  EXPECT_EQ(starter->StatementType(), qtStartTransaction);
  EXPECT_TRUE(FDirectory->InTransaction());
  EXPECT_TRUE(FDirectory->RestrictedTransaction());
  // Another process writes c at once, but not a while the transaction holds it.
  EXPECT_EQ(ViewFromOtherProcess(folder, "c"), (TOtherView{0, {}}));
  EXPECT_EQ(ViewFromOtherProcess(folder, "a"), (TOtherView{ZELTIM_WRITELOCK, {}}));
  AppendRecord(TransactionTable("a"), 7);
  Run(*ender, "ROLLBACK");
  EXPECT_FALSE(FDirectory->InTransaction());
  // Record 7 went with the rollback, and the write lock is free again.
  EXPECT_EQ(ViewFromOtherProcess(folder, "a"), (TOtherView{0, {}}));

  // The same statement object starts again; COMMIT WORK FLUSH publishes.
  Run(*starter, "START TRANSACTION WITH a, b");
  AppendRecord(TransactionTable("a"), 8);
  // Record 8 is already appended, yet the other process counts no records until the commit.
  EXPECT_EQ(ViewFromOtherProcess(folder, "a"), (TOtherView{ZELTIM_WRITELOCK, {}}));
  Run(*ender, "COMMIT WORK FLUSH");
  EXPECT_FALSE(FDirectory->InTransaction());
  EXPECT_EQ(ViewFromOtherProcess(folder, "a"), (TOtherView{0, {8}}));

  // Without WITH the transaction covers every table.
  Run("START TRANSACTION");
  EXPECT_FALSE(FDirectory->RestrictedTransaction());
  EXPECT_EQ(ViewFromOtherProcess(folder, "c").WriteCode, ZELTIM_WRITELOCK);
  Run(*ender, "COMMIT");

  // Each transaction trigger comes before the SQL trigger of the statement that caused it. Types
  // 0, 1 and 2 are start, commit and rollback, and only the restricted starts list tables.
  EXPECT_EQ(FLog,
            (TTransactionLog{"0 a b", "sql 18 START TRANSACTION WITH a, b 0", "2",
                             "sql 19 ROLLBACK 0", "0 a b", "sql 18 START TRANSACTION WITH a, b 0",
                             "1", "sql 20 COMMIT WORK FLUSH 0", "0", "sql 18 START TRANSACTION 0",
                             "1", "sql 20 COMMIT 0"}));
}

TEST_F(SqlTransactionStatements, StatementsOutOfTurnFailNamingTheDirectory) {
  const std::string database = DatabaseName();
  const struct {
    std::vector<std::string> Before;
    std::string Statement;
    std::string Message;
  } cases[] = {
      {{"START TRANSACTION WITH a"},
       "START TRANSACTION",
       "Transaction already in progress for " + database + " database"},
      {{}, "COMMIT", "No transaction in progress for " + database + " database"},
      {{}, "ROLLBACK WORK", "No transaction in progress for " + database + " database"},
      {{"START TRANSACTION", "ROLLBACK"},
       "COMMIT",
       "No transaction in progress for " + database + " database"},
  };
  for (const auto& c : cases) {
    for (const std::string& text : c.Before) Run(text);
    // Taken after the Before statements, because only the first case is still inside a transaction
    // here.
    const bool wasInTransaction = FDirectory->InTransaction();
    FLog.clear();
    TQueryStatement* statement = NewStatement();
    // Preparing stays outside EngineErrorOf: these statements must parse, and fail only when
    // executed.
    statement->PrepareStatement(c.Statement, 1, 1);
    const auto error = EngineErrorOf([&] { Execute(*statement); });
    ASSERT_TRUE(error.has_value()) << c.Statement;
    EXPECT_EQ(error->ErrorCode(), ZELTIM_SQLEXEC);
    EXPECT_EQ(error->ErrorText(), "SQL execution error - " + c.Message);
    EXPECT_EQ(error->ErrorDatabaseName(), database);
    EXPECT_EQ(error->ErrorTableName(), "");
    EXPECT_EQ(error->ErrorLine(), 0);
    EXPECT_EQ(error->ErrorColumn(), 0);
    // Neither trigger ran, and the directory is as it was.
    EXPECT_EQ(FLog, TTransactionLog{}) << c.Statement;
    EXPECT_EQ(FDirectory->InTransaction(), wasInTransaction);
    // Ends the transaction the first case leaves open, so that the next case starts outside one.
    if (FDirectory->InTransaction()) Run("ROLLBACK");
  }
}

TEST_F(SqlTransactionStatements, ClosingTheDirectoryResetsItsStatementsAndEndsTheTransaction) {
  const std::string folder = FDir.Path();
  // A session and directory of its own, so that resetting and closing leave the fixture's
  // FDirectory alone.
  TDataSession* session = NewSession();
  TDataDirectory* directory = OpenDirectory(session);
  auto* statement = new TQueryStatement(directory);
  // Constructing a statement is enough to enter it in the directory's list, and Reset must cope
  // with one that has no query.
  new TQueryStatement(directory);  // never prepared
  ASSERT_EQ(directory->QueryStatementList().Count(), 2u);
  Run(*statement, "START TRANSACTION WITH a");
  AppendRecord(*directory->TransactionDataTableList().front(), 5);

  // Reset drops the query and plan of the statements and rolls back record 5, but keeps the
  // statement objects listed.
  directory->Reset(false);
  EXPECT_FALSE(directory->InTransaction());
  EXPECT_EQ(statement->DataQuery(), nullptr);
  EXPECT_EQ(statement->Plan(), nullptr);
  EXPECT_EQ(directory->QueryStatementList().Count(), 2u);
  EXPECT_EQ(ViewFromOtherProcess(folder, "a"), (TOtherView{0, {}}));

  // A statement freed by its caller leaves the directory's list; the rest go with it.
  delete statement;
  EXPECT_EQ(directory->QueryStatementList().Count(), 1u);
  Run(*new TQueryStatement(directory), "START TRANSACTION WITH a");
  AppendRecord(*directory->TransactionDataTableList().front(), 6);
  // Closes with the transaction still open: record 6 is discarded and the lock on a released.
  session->CloseDataDirectory(directory, false);
  EXPECT_EQ(ViewFromOtherProcess(folder, "a"), (TOtherView{0, {}}));
}

}  // namespace
}  // namespace zeltim::test
