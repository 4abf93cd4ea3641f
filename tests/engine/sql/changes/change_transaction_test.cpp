// The transaction INSERT ... SELECT, UPDATE and DELETE run in: interval commits that outlive
// an abort or an error, the count of rows affected they leave, an outer transaction the
// statement neither commits nor rolls back, and the progress reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/engine/sql/changes/changes_fixture.h"

namespace zeltim::test {
namespace {

struct TAbortWatch {
  uint16_t AbortAt = 101;
  std::vector<uint16_t> Reports;
};

void WatchProgress(void* ClientData, uint16_t PercentDone, bool& Abort) {
  auto& watch = *static_cast<TAbortWatch*>(ClientData);
  watch.Reports.push_back(PercentDone);
  if (PercentDone >= watch.AbortAt) Abort = true;
}

class ChangeTransactionTest : public ChangeStatementTest {
 protected:
  void TearDown() override {
    GetDataEngine()->SetMaxDataBufferCount(8192);
    ChangeStatementTest::TearDown();
  }

  int32_t Watched(const std::string& Text, TAbortWatch& Watch) {
    TQueryStatement* statement = NewStatement();
    statement->SetAbortProgressCallback(&Watch, WatchProgress);
    statement->PrepareStatement(Text, 1, 1);
    const int32_t rows = ExecuteChange(*statement);
    delete statement;
    return rows;
  }

  std::string Count(const std::string& Table) {
    return Rows("SELECT COUNT(*), MIN(k) FROM " + Table).at(0);
  }
};

TEST_F(ChangeTransactionTest, AbortKeepsTheIntervalCommits) {
  std::vector<TSelectRow> rows;
  for (int64_t k = 1; k <= 10000; ++k) rows.push_back({k});
  MakeTable("CREATE TABLE d (k INTEGER)", "d", rows);
  // The record size gives an interval far above 1,000; the buffer count caps it there.
  GetDataEngine()->SetMaxDataBufferCount(1000);

  TAbortWatch watch;
  watch.AbortAt = 25;
  EXPECT_EQ(Watched("DELETE FROM d", watch), 2000);
  EXPECT_EQ(Count("d"), "8000|2001");
  EXPECT_EQ(watch.Reports, (std::vector<uint16_t>{5, 10, 15, 20, 25}));

  // Inside an outer transaction nothing is committed; ROLLBACK brings every row back.
  Change("START TRANSACTION");
  TAbortWatch all;
  EXPECT_EQ(Watched("DELETE FROM d", all), 8000);
  EXPECT_EQ(all.Reports.back(), 100);
  EXPECT_EQ(Count("d"), "0|N");
  Change("ROLLBACK");
  EXPECT_EQ(Count("d"), "8000|2001");

  // Aborted inside an outer transaction: the rows so far stay changed in it.
  Change("START TRANSACTION");
  TAbortWatch half;
  half.AbortAt = 50;
  EXPECT_EQ(Watched("UPDATE d SET k = k + 100000", half), 4000);
  Change("COMMIT");
  EXPECT_EQ(Count("d"), "8000|6001");
}

TEST_F(ChangeTransactionTest, AnErrorKeepsOnlyTheIntervalCommits) {
  // The fifth row's new value is taken: rows 1 to 4 change before the error.
  struct TCase {
    std::string Statement;
    std::string Interval;
    bool Outer;
    std::string Expected;  // COUNT(*) and MIN(a) of the changed rows (a > 100) after it
  };
  const std::vector<TCase> cases = {
      {"UPDATE e SET a = a + 100 WHERE k < 10", "", false, "1|105"},
      {"UPDATE e SET a = a + 100 WHERE k < 10", " COMMIT INTERVAL 2", false, "5|101"},
      {"UPDATE e SET a = a + 100 WHERE k < 10", " COMMIT INTERVAL 3", false, "4|101"},
      {"INSERT INTO e SELECT k + 100, a + 100 FROM e WHERE k < 10", "", false, "1|105"},
      {"INSERT INTO e SELECT k + 100, a + 100 FROM e WHERE k < 10", " COMMIT INTERVAL 2", false,
       "5|101"},
      {"UPDATE e SET a = a + 100 WHERE k < 10", "", true, "5|101"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Statement + test.Interval + (test.Outer ? " (outer)" : ""));
    Change("DROP TABLE IF EXISTS e");
    Change("CREATE TABLE e (k INTEGER, a INTEGER UNIQUE, PRIMARY KEY (k))");
    for (int k = 1; k <= 9; ++k) {
      Change("INSERT INTO e VALUES (" + std::to_string(k) + ", " + std::to_string(k) + ")");
    }
    Change("INSERT INTO e VALUES (10, 105)");
    if (test.Outer) Change("START TRANSACTION");
    const auto error = EngineErrorOf([&] { Change(test.Statement + test.Interval); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->ErrorCode(), ZELTIM_KEYVIOL);
    if (test.Outer) {
      // The outer transaction holds the rows changed so far until it ends.
      EXPECT_EQ(Rows("SELECT COUNT(*), MIN(a) FROM e WHERE a > 100").at(0), test.Expected);
      Change("ROLLBACK");
      EXPECT_EQ(Rows("SELECT COUNT(*), MIN(a) FROM e WHERE a > 100").at(0), "1|105");
      continue;
    }
    EXPECT_EQ(Rows("SELECT COUNT(*), MIN(a) FROM e WHERE a > 100").at(0), test.Expected);
  }
}

TEST_F(ChangeTransactionTest, EmptyInsertSelectReportsAllDone) {
  MakeTable("CREATE TABLE s (k INTEGER)", "s", {});
  MakeTable("CREATE TABLE g (k INTEGER)", "g", {{int64_t{1}}});
  TAbortWatch watch;
  EXPECT_EQ(Watched("INSERT INTO g SELECT k FROM s", watch), 0);
  EXPECT_EQ(watch.Reports, (std::vector<uint16_t>{100}));
  EXPECT_EQ(Count("g"), "1|1");
  // The transaction is over: a transaction of the caller's starts.
  Change("START TRANSACTION");
  Change("COMMIT");
  TAbortWatch one;
  EXPECT_EQ(Watched("INSERT INTO g VALUES (2)", one), 1);
  EXPECT_TRUE(one.Reports.empty());
}

}  // namespace
}  // namespace zeltim::test
