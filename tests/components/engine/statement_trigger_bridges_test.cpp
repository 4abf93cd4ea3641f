// The SQL and transaction trigger bridges: every statement kind reaches SQLTrigger as its
// component kind with its text, a restricted transaction hands its table list, and handler
// failures become the engine's numbered errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/engine/engine_instance.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/components/engine/engine_events_fixture.h"

namespace zeltim::test {
namespace {

using enum TSQLStatementType;

class StatementTriggers : public EngineEventsTest {};

// The statements form one script and depend on their order. Two inserts make the update touch 2
// rows, and the delete then removes 1. The export writes the file that the import reads after the
// table is emptied, the index exists until DROP INDEX, and the final drop uses the new name u.
TEST_F(StatementTriggers, EveryStatementKindReachesSqlTrigger) {
  // The file lies in the fixture's directory, and both the export and the import statement name
  // it.
  const std::string exported = FDir.File("t.txt");
  const struct {
    std::string Sql;
    TSQLStatementType Type;
    // Expected row count; 0 means the count is not checked for that statement.
    int32_t Rows;
  } statements[] = {
      {"CREATE TABLE t (a INTEGER, b VARCHAR(10))", stCreateTable, 0},
      {"INSERT INTO t VALUES (1, 'bir')", stInsert, 1},
      {"INSERT INTO t VALUES (2, 'iki')", stInsert, 1},
      {"SELECT * FROM t", stSelect, 2},
      {"UPDATE t SET b = 'uc'", stUpdate, 2},
      {"DELETE FROM t WHERE a = 2", stDelete, 1},
      {"CREATE INDEX ia ON t (a)", stCreateIndex, 0},
      {"ALTER TABLE t ADD c INTEGER", stAlterTable, 0},
      {"OPTIMIZE TABLE t", stOptimizeTable, 0},
      {"EXPORT TABLE t TO \"" + exported + "\"", stExportTable, 0},
      {"EMPTY TABLE t", stEmptyTable, 0},
      {"IMPORT TABLE t FROM \"" + exported + "\"", stImportTable, 0},
      {"VERIFY TABLE t", stVerifyTable, 0},
      {"REPAIR TABLE t", stRepairTable, 0},
      {"UPGRADE TABLE t", stUpgradeTable, 0},
      {"DROP INDEX t.ia", stDropIndex, 0},
      {"START TRANSACTION", stStartTransaction, 0},
      {"ROLLBACK", stRollbackTransaction, 0},
      {"START TRANSACTION", stStartTransaction, 0},
      {"COMMIT", stCommitTransaction, 0},
      {"RENAME TABLE t TO u", stRenameTable, 0},
      {"DROP TABLE u", stDropTable, 0},
  };
  struct TCall {
    TSQLStatementType Type;
    std::string Sql;
    int32_t Rows;
  };
  // The handler captures this list by reference and records what it was given, so the loop can
  // compare it after the statement has returned.
  std::vector<TCall> calls;
  Instance().SQLTrigger = [&](TZELTIMEngineInstance* Sender, TZELTIMSession* Session,
                              TZELTIMDatabase* Database, TSQLStatementType Type,
                              const std::string& Sql, double ExecutionTime, int32_t Rows) {
    EXPECT_EQ(Sender, &Instance());
    EXPECT_EQ(Session->SessionName(), "Default_-1");
    // Compares the engine handles, not the component objects, so the handler may be given a
    // different component for the same open database.
    EXPECT_EQ(Database->Handle(), FDatabase->Handle());
    // Zero is allowed, as a statement may finish faster than the clock can measure.
    EXPECT_GE(ExecutionTime, 0);
    calls.push_back({Type, Sql, Rows});
  };
  for (const auto& s : statements) {
    SCOPED_TRACE(s.Sql);
    // Emptied before each statement, so the count below proves that one statement fires the
    // trigger exactly once.
    calls.clear();
    Sql(s.Sql);
    // An assertion, not an expectation: the next lines read the first entry, and later statements
    // rely on this one having run.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Type, s.Type);
    EXPECT_EQ(calls[0].Sql, s.Sql);
    if (s.Rows > 0) {
      EXPECT_EQ(calls[0].Rows, s.Rows);
    }
  }
}

// All three handlers append to one list, so the final comparison checks the order of the calls as
// well as their number. A commit that also fired the rollback handler would show up as an extra
// entry.
TEST_F(StatementTriggers, TransactionTriggers) {
  Sql("CREATE TABLE a (x INTEGER)");
  Sql("CREATE TABLE b (x INTEGER)");
  std::vector<std::string> calls;
  Instance().StartTransactionTrigger = [&](TZELTIMEngineInstance* Sender, TZELTIMSession*,
                                           TZELTIMDatabase* Database,
                                           const zplat::TStringList& Tables) {
    EXPECT_EQ(Sender, &Instance());
    EXPECT_EQ(Database->Handle(), FDatabase->Handle());
    // The table names are joined to the word, so a restricted start reads "start a b" and one
    // without a table list stays "start".
    std::string call = "start";
    for (int i = 0; i < Tables.Count(); ++i) call += " " + Tables[i];
    calls.push_back(call);
  };
  Instance().CommitTrigger = [&](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*) {
    calls.push_back("commit");
  };
  Instance().RollbackTrigger = [&](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*) {
    calls.push_back("rollback");
  };
  Sql("START TRANSACTION WITH a, b");
  Sql("COMMIT");
  Sql("START TRANSACTION");
  Sql("ROLLBACK");
  // The same triggers must fire when the transaction is driven by the component's methods and not
  // by SQL.
  FDatabase->StartTransaction();
  FDatabase->Commit();
  EXPECT_EQ(calls, (std::vector<std::string>{"start a b", "commit", "start", "rollback", "start",
                                             "commit"}));
}

// An ordinary exception from a handler is turned into an engine error whose code tells which kind
// of trigger failed, while the handler's message and the database directory travel with it. An
// engine error raised by the handler keeps its own code.
TEST_F(StatementTriggers, HandlerFailuresBecomeEngineErrors) {
  // Read first, as the database name expected in both wrapped errors.
  const std::string directory = Database().Handle()->ProperDataDirectoryName();
  Instance().SQLTrigger = [](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*,
                             TSQLStatementType, const std::string&, double,
                             int32_t) { throw zplat::Exception("Kayit tutulamadi"); };
  TEngineFailure failure = EngineFailureOf([&] { Sql("CREATE TABLE t (a INTEGER)"); });
  EXPECT_EQ(failure.Code, ZELTIM_SQLTRIGGERERROR_CODE);
  EXPECT_EQ(failure.ErrorMessage, "Kayit tutulamadi");
  EXPECT_EQ(failure.DatabaseName, directory);
  // Removed so that only the commit handler can fail in the next part.
  Instance().SQLTrigger = nullptr;

  Instance().CommitTrigger = [](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*) {
    throw zplat::Exception("Onay yok");
  };
  FDatabase->StartTransaction();
  failure = EngineFailureOf([&] { FDatabase->Commit(); });
  EXPECT_EQ(failure.Code, ZELTIM_TRANSTRIGGERERROR_CODE);
  EXPECT_EQ(failure.ErrorMessage, "Onay yok");
  EXPECT_EQ(failure.DatabaseName, directory);
  // An engine error from the handler passes unchanged.
  Instance().CommitTrigger = [](TZELTIMEngineInstance*, TZELTIMSession*, TZELTIMDatabase*) {
    RaiseEngineError(ZELTIM_KEYVIOL);
  };
  // Does not assume whether the failed commit ended the transaction; a new one is started only if
  // none is open.
  if (!FDatabase->InTransaction()) FDatabase->StartTransaction();
  EXPECT_EQ(EngineFailureOf([&] { FDatabase->Commit(); }).Code, ZELTIM_KEYVIOL);
  // The handler is removed before the clean-up, and a transaction still open after the failed
  // commit is then rolled back.
  Instance().CommitTrigger = nullptr;
  if (FDatabase->InTransaction()) FDatabase->Rollback();
}

}  // namespace
}  // namespace zeltim::test
