// IN and NOT IN over a sub-select whose table changes while the outer rows are tested: rows
// go in, go out and change their values between one outer row and the next, through this
// process or another one. A live result (the table's own cursor, in the order of an index on
// the selected column) answers every outer row from the table as it stands when that row is
// tested; a canned one answers from the rows the sub-select found when the statement began.
// The changes are made from inside the evaluator's sub-select count, just before the count it
// was asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/sql/select/select_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"

namespace zeltim::test {
namespace {

constexpr int32_t OUTER_ROWS = 16;

// What happens to u just before an outer value is tested: the SQL of the change, and its
// effect on the (x, y) rows of u.
struct TChange {
  int32_t Before;
  std::string Sql;
  std::function<void(std::multimap<int32_t, int32_t>&)> Apply;
};

// The installed sub-select count, with a step run before each call; the evaluator's hook is a
// plain function, so the step lives here while one test runs.
std::function<void(int32_t)> GBeforeCount;
int32_t (*GInstalledCount)(void*, TExpToken&) = nullptr;

int32_t CountAfterStep(void* SubQuery, TExpToken& InNode) {
  int32_t tested = 0;
  const TExpToken* value = InNode.GetArgumentExpToken(0);
  if (value != nullptr && value->Value() != nullptr && !value->IsNull()) {
    std::memcpy(&tested, value->Value(), sizeof(tested));
  }
  GBeforeCount(tested);
  return GInstalledCount(SubQuery, InNode);
}

// Puts CountAfterStep in front of the installed count while it lives.
class TCountHook {
 public:
  explicit TCountHook(std::function<void(int32_t)> Step) {
    FSaved = EvaluationHooks();
    GInstalledCount = FSaved.SubSelectRecordCount;
    GBeforeCount = std::move(Step);
    TEvaluationHooks hooks = FSaved;
    hooks.SubSelectRecordCount = &CountAfterStep;
    SetEvaluationHooks(hooks);
  }
  ~TCountHook() {
    SetEvaluationHooks(FSaved);
    GBeforeCount = nullptr;
  }
  TCountHook(const TCountHook&) = delete;
  TCountHook& operator=(const TCountHook&) = delete;

 private:
  TEvaluationHooks FSaved;
};

class SubSelectChangesTest : public SelectExecutionTest {
 protected:
  void SetUp() override {
    SelectExecutionTest::SetUp();
    std::vector<TSelectRow> outer;
    for (int32_t a = 1; a <= OUTER_ROWS; ++a) outer.push_back({int64_t{a}});
    MakeTable("CREATE TABLE t (a INTEGER)", "t", outer);
    std::vector<TSelectRow> inner;
    for (int32_t x = 2; x <= OUTER_ROWS; x += 2) inner.push_back({int64_t{x}, int64_t{1}});
    // The same rows twice: u without an index, ui with one on the selected column.
    for (const char* table : {"u", "ui"}) {
      MakeTable(std::string("CREATE TABLE ") + table + " (x INTEGER, y INTEGER)", table, inner);
    }
    Run("CREATE INDEX byx ON ui (x)", false);
    for (const auto& row : inner) FRows.emplace(static_cast<int32_t>(std::get<int64_t>(row[0])), 1);
  }

  // Text with every "{}" replaced by the table's name.
  static std::string Named(std::string Text, const std::string& Table) {
    for (size_t at = Text.find("{}"); at != std::string::npos; at = Text.find("{}", at)) {
      Text.replace(at, 2, Table);
    }
    return Text;
  }

  // Another process that runs each SQL text it is sent, answering 0 when it ran.
  std::unique_ptr<TChildServer> OtherProcess() {
    const std::string folder = FDir.Path();
    TDataDirectory* directory = nullptr;
    return std::make_unique<TChildServer>([folder, directory](const std::string& Sql) mutable {
      if (directory == nullptr) {
        ForgetInheritedFiles();
        TDataSession* session = nullptr;
        GetDataEngine()->StartDataSession(session);
        directory = session->OpenDataDirectory("Main", folder, false, false, true);
      }
      std::unique_ptr<TQueryStatement> statement(new TQueryStatement(directory));
      statement->PrepareStatement(Sql, 1, 1);
      TDataCursor* result = nullptr;
      std::string plan;
      statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
      return 0;
    });
  }

  std::multimap<int32_t, int32_t> FRows;  // the first rows of u and ui, as (x, y)
};

// Rows in, rows out and values changed, each just before the outer value Before is tested;
// some concern a value tested earlier and must not bring it back.
std::vector<TChange> Changes() {
  const auto erase = [](int32_t X) {
    return [X](std::multimap<int32_t, int32_t>& Rows) { Rows.erase(X); };
  };
  const auto eraseAbove = [](int32_t X) {
    return
        [X](std::multimap<int32_t, int32_t>& Rows) { Rows.erase(Rows.upper_bound(X), Rows.end()); };
  };
  const auto insert = [](int32_t X, int32_t Y) {
    return [X, Y](std::multimap<int32_t, int32_t>& Rows) { Rows.emplace(X, Y); };
  };
  const auto move = [](int32_t From, int32_t To) {
    return [From, To](std::multimap<int32_t, int32_t>& Rows) {
      std::vector<int32_t> ys;
      for (auto [at, end] = Rows.equal_range(From); at != end; ++at) ys.push_back(at->second);
      Rows.erase(From);
      for (int32_t y : ys) Rows.emplace(To, y);
    };
  };
  const auto setY = [](int32_t X, int32_t Y) {
    return [X, Y](std::multimap<int32_t, int32_t>& Rows) {
      for (auto [at, end] = Rows.equal_range(X); at != end; ++at) at->second = Y;
    };
  };
  return {
      {3, "INSERT INTO {} VALUES (3, 1)", insert(3, 1)},
      {4, "DELETE FROM {} WHERE x = 4", erase(4)},
      {5, "INSERT INTO {} VALUES (1, 1)", insert(1, 1)},
      {7, "UPDATE {} SET x = 7 WHERE x = 8", move(8, 7)},
      {9, "UPDATE {} SET y = 0 WHERE x = 10", setY(10, 0)},
      {11, "INSERT INTO {} VALUES (11, 0)", insert(11, 0)},
      {12, "UPDATE {} SET y = 1 WHERE x = 11", setY(11, 1)},
      {13, "INSERT INTO {} VALUES (15, 1)", insert(15, 1)},
      {14, "DELETE FROM {} WHERE x > 13", eraseAbove(13)},
  };
}

TEST_F(SubSelectChangesTest, EachOuterRowSeesTheSubSelectTableAsItStandsThen) {
  struct Case {
    const char* Text;
    bool Not;
    bool OnlyPositiveY;
  };
  const std::vector<Case> cases = {
      {"SELECT a FROM t WHERE a IN (SELECT x FROM {})", false, false},
      {"SELECT a FROM t WHERE a NOT IN (SELECT x FROM {})", true, false},
      {"SELECT a FROM t WHERE a IN (SELECT x FROM {} WHERE y > 0)", false, true},
      {"SELECT a FROM t WHERE a NOT IN (SELECT x FROM {} WHERE y > 0)", true, true},
  };
  enum class TWriter { ThisProcess, OtherProcess };
  const std::vector<TChange> changes = Changes();
  for (const std::string table : {"u", "ui"}) {
    const bool live = table == "ui";
    for (const TWriter writer : {TWriter::ThisProcess, TWriter::OtherProcess}) {
      // Another process's change is seen at the next read lock: strict change detection
      // takes it before every read.
      FDirectory->DataSession()->SetStrictChangeDetection(writer == TWriter::OtherProcess);
      const std::unique_ptr<TChildServer> other =
          writer == TWriter::OtherProcess ? OtherProcess() : nullptr;
      for (const Case& c : cases) {
        const std::string text = Named(c.Text, table);
        SCOPED_TRACE(text +
                     (writer == TWriter::OtherProcess ? ", other process" : ", this process"));
        // The same rows before every case: the changes of the last one undone (by rows:
        // emptying the table at once would need it to itself).
        Run(Named("DELETE FROM {} WHERE x >= 0", table), false);
        for (const auto& [x, y] : FRows) {
          Run(Named("INSERT INTO {} VALUES (", table) + std::to_string(x) + ", " +
                  std::to_string(y) + ")",
              false);
        }
        std::multimap<int32_t, int32_t> rows = FRows;
        TQueryStatement* statement = NewStatement();
        statement->SetMaxNumOfRows(-1);
        statement->PrepareStatement(text, 1, 1);
        std::set<int32_t> expected;
        std::set<int32_t> tested;
        {
          TCountHook hook([&](int32_t Tested) {
            tested.insert(Tested);
            for (const TChange& change : changes) {
              if (change.Before != Tested) continue;
              const std::string sql = Named(change.Sql, table);
              if (writer == TWriter::OtherProcess) {
                ASSERT_EQ(other->Ask(sql), 0) << sql;
              } else {
                Run(sql, false);
              }
              change.Apply(rows);
            }
            bool found = false;
            const std::multimap<int32_t, int32_t>& seen = live ? rows : FRows;
            for (auto [at, end] = seen.equal_range(Tested); at != end; ++at) {
              if (!c.OnlyPositiveY || at->second > 0) found = true;
            }
            if (found != c.Not) expected.insert(Tested);
          });
          TDataCursor* result = nullptr;
          std::string plan;
          statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
          ASSERT_NE(result, nullptr);
          std::set<int32_t> found;
          for (const std::string& row : ResultRows(*result)) found.insert(std::stoi(row));
          EXPECT_EQ(found, expected);
        }
        EXPECT_EQ(tested.size(), static_cast<size_t>(OUTER_ROWS));
      }
    }
  }
}

}  // namespace
}  // namespace zeltim::test
