// The execution frame: the plan's exact text with its head, wrapped text and footer, the
// execution time measured across a wrap of the tick counter, the plan of queries that own
// sub-queries and operands as far as it was written before an executor failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "platform/rtl/float_text.h"
#include "tests/engine/sql/exec/statement_fixture.h"
#include "tests/support/decimal_separator.h"

namespace zeltim::test {
namespace {

// The readings the scripted clock answers, one per call.
std::vector<uint32_t> ClockReadings;
size_t NextClockReading = 0;

uint32_t ScriptedClock() { return ClockReadings.at(NextClockReading++); }

void ScriptClock(std::vector<uint32_t> Readings) {
  ClockReadings = std::move(Readings);
  NextClockReading = 0;
}

void CountStatement(void* ClientData, TDataSession*, TDataDirectory*, uint8_t, const std::string&,
                    double, int32_t) {
  ++*static_cast<int*>(ClientData);
}

const std::string EQUALS(80, '=');
const std::string DASHES(80, '-');
const std::string BANNER = "SQL statement (Executed with 4.40 Build 1)";

class SqlExecutionFrame : public SqlStatementTest {
 protected:
  void SetUp() override {
    SqlStatementTest::SetUp();
    CreateThrough(FDirectory, "a");
  }
};

TEST_F(SqlExecutionFrame, PlanOfATransactionStatementIsExact) {
  const TDecimalSeparator separator(',');
  TQueryStatement* statement = NewStatement();
  statement->SetTickClock(ScriptedClock);
  // Started 256 ms before the counter wrapped, ended 256 ms after it.
  ScriptClock({0xFFFFFF00u, 0x100u});
  const std::string plan = Run(*statement, "START TRANSACTION WITH a   \r\n  ");
  EXPECT_DOUBLE_EQ(statement->ExecutionTime(), 0.512);
  const std::string seconds = zplat::FloatToStr(statement->ExecutionTime());
  EXPECT_EQ(seconds, "0,512");
  EXPECT_EQ(plan, EQUALS + "\r\n" + BANNER + "\r\n" + EQUALS + "\r\n\r\n" +
                      "START TRANSACTION WITH a\r\n\r\n" + EQUALS +
                      "\r\n>>>>> 0 rows affected in " + seconds + " seconds\r\n" + EQUALS + "\r\n");
  EXPECT_EQ(statement->Plan()->Count(), 9);

  // Without a plan wished for, nothing is written, whatever the last run wrote.
  TQueryStatement* rollback = NewStatement();
  rollback->PrepareStatement("ROLLBACK", 1, 1);
  EXPECT_FALSE(Execute(*rollback, true).empty());
  Run("START TRANSACTION");
  EXPECT_EQ(Execute(*rollback, false), "");
  EXPECT_EQ(rollback->Plan()->Count(), 0);
  EXPECT_FALSE(rollback->GeneratePlan());
}

TEST_F(SqlExecutionFrame, ExecutionTimeIsTheModularDifferenceOfTheTicks) {
  const struct {
    uint32_t Start, End;
    double Seconds;
  } cases[] = {
      {1000, 1000, 0},                          // within one tick
      {5, 1505, 1.5},                           // plain
      {0xFFFFFFFFu, 0, 0.001},                  // the counter wrapped at once
      {0xFFFFFC18u, 0x3E8u, 2.0},               // one second either side of the wrap
      {0x80000000u, 0x7FFFFFFFu, 4294967.295},  // the longest time the counter can tell
  };
  TQueryStatement* statement = NewStatement();
  statement->SetTickClock(ScriptedClock);
  statement->PrepareStatement("START TRANSACTION", 1, 1);
  TQueryStatement* rollback = NewStatement();
  rollback->PrepareStatement("ROLLBACK", 1, 1);
  for (const auto& c : cases) {
    ScriptClock({c.Start, c.End});
    Execute(*statement, false);
    EXPECT_DOUBLE_EQ(statement->ExecutionTime(), c.Seconds) << c.Start << " " << c.End;
    Execute(*rollback, false);
  }
}

TEST_F(SqlExecutionFrame, QueriesOfAQueryRunFirstUnderTheirOwnHeads) {
  const struct {
    std::string Text;
    std::vector<std::string> Plan;
  } cases[] = {
      {"SELECT * FROM t WHERE x IN (SELECT y FROM u)",
       {EQUALS, BANNER, EQUALS, "", "SELECT * FROM t WHERE x IN (SELECT y FROM u)", "", DASHES,
        "Sub-query", DASHES, "", "SELECT y FROM u", ""}},
      {"SELECT a FROM t UNION ALL SELECT b FROM u ",
       {EQUALS, BANNER, EQUALS, "", "SELECT a FROM t UNION ALL SELECT b FROM u", "", DASHES,
        "UNION ALL query", DASHES, "", "SELECT b FROM u", ""}},
      {"INSERT INTO t (a) SELECT b FROM u",
       {EQUALS, BANNER, EQUALS, "", "INSERT INTO t (a) SELECT b FROM u", "", DASHES, "Sub-query",
        DASHES, "", "SELECT b FROM u", ""}},
  };
  // Preparing a SELECT opens the tables it reads.
  Run("CREATE TABLE t (x INTEGER, a INTEGER)", false);
  Run("CREATE TABLE u (y INTEGER, b INTEGER)", false);
  int triggers = 0;
  GetDataEngine()->SetSQLTriggerCallback(&triggers, CountStatement);
  for (const auto& c : cases) {
    TQueryStatement* statement = NewStatement();
    statement->PrepareStatement(c.Text, 1, 1);
    std::string plan = "untouched";
    TDataCursor* result = nullptr;
    // The query's head, then the head of the query it owns, which runs first.
    const auto error = EngineErrorOf(
        [&] { statement->ExecuteStatement(result, 0, nullptr, nullptr, true, plan); });
    ASSERT_FALSE(error.has_value()) << c.Text;
    std::vector<std::string> lines;
    for (int i = 0; i < statement->Plan()->Count() && lines.size() < c.Plan.size(); ++i) {
      lines.push_back((*statement->Plan())[i]);
    }
    EXPECT_EQ(lines, c.Plan) << c.Text;
    EXPECT_EQ((*statement->Plan())[static_cast<int>(c.Plan.size())], "Tables Involved") << c.Text;
  }
  GetDataEngine()->SetSQLTriggerCallback(nullptr, nullptr);
  // Each statement ran to its end.
  EXPECT_EQ(triggers, 3);
}

}  // namespace
}  // namespace zeltim::test
