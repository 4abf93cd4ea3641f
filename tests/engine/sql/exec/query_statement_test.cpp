// A statement's life on its directory, its callbacks, and what preparation tells about it:
// kind, table, row-limit and live-result wishes, locale, parse errors at the script's
// positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/sql/exec/statement_fixture.h"

namespace zeltim::test {
namespace {

using TCallLog = std::vector<std::string>;

TCallLog* LogOf(void* ClientData) { return static_cast<TCallLog*>(ClientData); }

void OnAbortProgress(void* ClientData, uint16_t PercentDone, bool& Abort) {
  LogOf(ClientData)->push_back("abort " + std::to_string(PercentDone));
  Abort = true;
}
void OnProgress(void* ClientData, uint16_t PercentDone) {
  LogOf(ClientData)->push_back("progress " + std::to_string(PercentDone));
}
void OnSteppedProgress(void* ClientData, const std::string& Step, uint16_t PercentDone) {
  LogOf(ClientData)->push_back("step " + Step + " " + std::to_string(PercentDone));
}
void OnDataLost(void* ClientData, uint8_t Cause, const std::string& ContextInfo, bool& Continue,
                bool& StopAsking) {
  LogOf(ClientData)->push_back("lost " + std::to_string(Cause) + " " + ContextInfo);
  Continue = false;
  StopAsking = true;
}
void OnLog(void* ClientData, const std::string& LogMessage) {
  LogOf(ClientData)->push_back("log " + LogMessage);
}

// Calls each Do operation once and notes the var arguments it got back.
void CallEveryCallback(TQueryStatement& Statement, TCallLog& Results) {
  bool abort = false;
  Statement.DoAbortProgress(10, abort);
  bool keepGoing = true, stopAsking = false;
  Statement.DoProgress(20);
  Statement.DoSteppedProgress("Index", 30);
  Statement.DoDataLost(dlKeyViolation, "Primary", keepGoing, stopAsking);
  Statement.DoLog("line");
  Results.push_back(std::string(abort ? "abort" : "-") + (keepGoing ? " continue" : " stop") +
                    (stopAsking ? " silent" : " ask"));
}

using SqlQueryStatement = SqlStatementTest;

TEST_F(SqlQueryStatement, CallbacksReachTheirClientAndNoneLeavesTheArgumentsAlone) {
  TQueryStatement* statement = NewStatement();
  TCallLog first, second, results;
  CallEveryCallback(*statement, results);
  EXPECT_EQ(results, TCallLog{"- continue ask"});

  statement->SetAbortProgressCallback(&first, OnAbortProgress);
  statement->SetProgressCallback(&first, OnProgress);
  statement->SetSteppedProgressCallback(&first, OnSteppedProgress);
  statement->SetDataLostCallback(&first, OnDataLost);
  statement->SetLogCallback(&first, nullptr);  // a client without a procedure
  CallEveryCallback(*statement, results);
  EXPECT_EQ(first, (TCallLog{"abort 10", "progress 20", "step Index 30", "lost 1 Primary"}));
  EXPECT_EQ(results[1], "abort stop silent");

  // The directory hands every statement a new client; the pair without a procedure keeps
  // its own, so installing one later still reaches the first client.
  FDirectory->CheckCallbacks(&second);
  CallEveryCallback(*statement, results);
  statement->SetLogCallback(LogOf(&first), OnLog);
  statement->DoLog("late");
  EXPECT_EQ(second, (TCallLog{"abort 10", "progress 20", "step Index 30", "lost 1 Primary"}));
  EXPECT_EQ(first.back(), "log late");
}

TEST_F(SqlQueryStatement, PreparationTellsKindTableAndResultWishes) {
  const struct {
    std::string Text;
    uint8_t Kind;
    std::string TableName;
    bool SelectWishes;  // the query takes the statement's live-result and row-limit wishes
  } cases[] = {
      {"SELECT * FROM orders", qtSelect, "", true},
      {"INSERT INTO orders VALUES (1, 'x')", qtInsert, "orders", false},
      {"UPDATE giden SET Id = 1", qtUpdate, "giden", false},
      {"DELETE FROM gelen WHERE Id = 2", qtDelete, "gelen", false},
      {"DROP TABLE eski", qtDropTable, "eski", false},
      {"START TRANSACTION WITH orders", qtStartTransaction, "", false},
      {"COMMIT", qtCommit, "", false},
  };
  // Preparing a SELECT, INSERT, UPDATE or DELETE opens the tables it reads and changes.
  for (const char* name : {"orders", "giden", "gelen"}) CreateThrough(FDirectory, name);
  for (const auto& c : cases) {
    TQueryStatement* statement = NewStatement();
    EXPECT_EQ(statement->MaxNumOfRows(), 0);
    statement->SetWantLiveResult(false);
    statement->SetMaxNumOfRows(25);
    EXPECT_EQ(statement->DataQuery()->MaxNumOfRows(), 25);
    statement->PrepareStatement(c.Text, 1, 1);
    EXPECT_EQ(statement->StatementType(), c.Kind) << c.Text;
    EXPECT_EQ(statement->TableName(), c.TableName) << c.Text;
    EXPECT_EQ(statement->DataQuery()->WantLiveResult(), !c.SelectWishes) << c.Text;
    EXPECT_EQ(statement->DataQuery()->MaxNumOfRows(), c.SelectWishes ? 25 : -1) << c.Text;
    EXPECT_EQ(statement->SQLText(), c.Text);
    // Only a SELECT's result table has a locale to tell.
    EXPECT_EQ(statement->LocaleID(), 0) << c.Text;
  }
}

TEST_F(SqlQueryStatement, ParseErrorsCountFromTheScriptAndNameTheDirectory) {
  TQueryStatement* statement = NewStatement();
  const auto error = EngineErrorOf([&] { statement->PrepareStatement("DELETE orders", 7, 3); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->ErrorCode(), ZELTIM_SQLPARSE);
  EXPECT_EQ(error->ErrorDatabaseName(), DatabaseName());
  EXPECT_EQ(error->ErrorLine(), 7);
  EXPECT_EQ(error->ErrorColumn(), 10);

  // An execution error of a statement names its directory and no table.
  const auto execution = EngineErrorOf([&] { statement->ExecuteError("failed"); });
  ASSERT_TRUE(execution.has_value());
  EXPECT_EQ(execution->ErrorCode(), ZELTIM_SQLEXEC);
  EXPECT_EQ(execution->ErrorText(), "SQL execution error - failed");
  EXPECT_EQ(execution->ErrorDatabaseName(), DatabaseName());
  EXPECT_EQ(execution->ErrorTableName(), "");
}

}  // namespace
}  // namespace zeltim::test
