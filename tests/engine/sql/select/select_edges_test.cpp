// SELECT execution end to end on small tables: the aggregates' edge cases,
// ordering and TOP, DISTINCT, grouping with HAVING and RUNSUM, row limits,
// progress and abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/sql/select/select_fixture.h"

namespace zeltim::test {
namespace {

using TRowList = std::vector<std::string>;

class SelectEdgesTest : public SelectExecutionTest {
 protected:
  void SetUp() override {
    SelectExecutionTest::SetUp();
    // g groups; x with NULLs; f floats with a negative zero; s short texts.
    MakeTable("CREATE TABLE t (g INTEGER, x INTEGER, f FLOAT, s VARCHAR(10))", "t",
              {{int64_t{1}, {}, 1.0, std::string("a")},
               {int64_t{1}, int64_t{-5}, 2.0, std::string("b")},
               {int64_t{1}, int64_t{-3}, -0.0, {}},
               {int64_t{2}, {}, 0.0, std::string("c")},
               {int64_t{3}, int64_t{7}, 4.0, std::string("d")},
               {int64_t{3}, int64_t{1}, 4.0, std::string("e")}});
    MakeTable("CREATE TABLE empty (x INTEGER)", "empty", {});
  }
};

TEST_F(SelectEdgesTest, AggregateEdgeCases) {
  struct Case {
    const char *Text;
    TRowList Expected;
  };
  const std::vector<Case> cases = {
      {"SELECT COUNT(*) FROM empty", {"0"}},
      {"SELECT SUM(x) FROM empty", {"N"}},
      {"SELECT COUNT(x), MIN(x) FROM empty", {"0|N"}},
      {"SELECT g, MAX(x) FROM t GROUP BY g ORDER BY g", {"1|-3", "2|N", "3|7"}},
      // A group whose only row has x NULL counts 0 and keeps NULL elsewhere.
      {"SELECT g, COUNT(x), SUM(x), COUNT(*) FROM t GROUP BY g ORDER BY g",
       {"1|2|-8|3", "2|0|N|1", "3|2|8|2"}},
      {"SELECT g, AVG(x), AVG(f) FROM t GROUP BY g ORDER BY g", {"1|-4|1", "2|N|0", "3|4|4"}},
      {"SELECT g, STDDEV(f) FROM t GROUP BY g ORDER BY g", {"1|1", "2|0", "3|0"}},
      // No separator before a group's first value, whatever came before it.
      {"SELECT g, LIST(s) FROM t GROUP BY g ORDER BY g", {"1|a,b", "2|c", "3|d,e"}},
      {"SELECT g, LIST(s, '; ') FROM t GROUP BY g ORDER BY g", {"1|a; b", "2|c", "3|d; e"}},
      {"SELECT g, RUNSUM(x) FROM t GROUP BY g ORDER BY g", {"1|-8", "2|-8", "3|0"}},
      {"SELECT g, SUM(x) FROM t GROUP BY g HAVING g > 5", {}},
      {"SELECT g, SUM(x) FROM t GROUP BY g HAVING g <> 2 ORDER BY g", {"1|-8", "3|8"}},
      // HAVING names aggregates of the select list, COUNT(*) among them, plain or inside an
      // expression.
      {"SELECT g, COUNT(*) + 1 FROM t GROUP BY g HAVING COUNT(*) > 2 ORDER BY g", {"1|4"}},
      {"SELECT g, SUM(x) * 2 FROM t GROUP BY g HAVING SUM(x) > 0 ORDER BY g", {"3|16"}},
      {"SELECT g, COUNT(*) FROM t GROUP BY g HAVING COUNT(*) > 2 ORDER BY g", {"1|3"}},
      {"SELECT t.g, SUM(t.x) FROM t GROUP BY g HAVING SUM(x) > 0 ORDER BY g", {"3|8"}},
      {"SELECT g, SUM(x) AS s FROM t GROUP BY g HAVING SUM(x) > 0 ORDER BY g", {"3|8"}},
      // -0.0 and 0.0 are one value.
      {"SELECT DISTINCT f FROM t ORDER BY f", {"0", "1", "2", "4"}},
      {"SELECT DISTINCT g, f FROM t WHERE g = 3", {"3|4"}},
      {"SELECT x FROM t ORDER BY x TOP 3", {"N", "N", "-5"}},
      {"SELECT x FROM t ORDER BY x DESC TOP 2", {"7", "1"}},
      {"SELECT COUNT(*) + 1, SUM(x) * 2 FROM t", {"7|0"}},
      {"SELECT x + 1 FROM t WHERE g = 3 ORDER BY 1", {"2", "8"}},
  };
  for (const Case &c : cases) {
    try {
      EXPECT_EQ(Select(c.Text), c.Expected) << c.Text;
    } catch (const EZELTIMEngineError &E) {
      ADD_FAILURE() << c.Text << ": " << E.what();
    }
  }
}

TEST_F(SelectEdgesTest, DeviationAndAverageOfLargeSeries) {
  MakeTable("CREATE TABLE v (a INTEGER, f FLOAT, t TIME)", "v", {});
  std::vector<TSelectRow> rows;
  const double values[] = {2, 4, 4, 4, 5, 5, 7, 9};
  for (double value : values) rows.push_back({int64_t(value), value, int64_t{72000000}});
  MakeTable("CREATE TABLE w (a INTEGER, f FLOAT, t TIME)", "w", rows);
  const TRowList stddev = Select("SELECT STDDEV(f), STDDEV(a) FROM w");
  ASSERT_EQ(stddev.size(), 1u);
  EXPECT_EQ(stddev[0].substr(0, 7), "2.13808");
  // Three equal values deviate by nothing, large or small.
  MakeTable("CREATE TABLE big (f FLOAT)", "big", {{100000000.1}, {100000000.1}, {100000000.1}, {}});
  MakeTable("CREATE TABLE tiny (f FLOAT)", "tiny", {{0.1}, {0.1}, {0.1}});
  EXPECT_EQ(Select("SELECT STDDEV(f) FROM big"), TRowList{"0"});
  EXPECT_EQ(Select("SELECT STDDEV(f) FROM tiny"), TRowList{"0"});
  // Thirty times 20:00 averages to 20:00; the integer average truncates.
  std::vector<TSelectRow> times(30, TSelectRow{int64_t{1}, 1.0, int64_t{72000000}});
  times.push_back({int64_t{2}, 2.0, {}});
  MakeTable("CREATE TABLE times (a INTEGER, f FLOAT, t TIME)", "times", times);
  EXPECT_EQ(Select("SELECT AVG(t) FROM times"), TRowList{"72000000"});
  EXPECT_EQ(Select("SELECT AVG(a), AVG(f) FROM v"), TRowList{"N|N"});
  MakeTable("CREATE TABLE pair (a INTEGER, f FLOAT)", "pair",
            {{int64_t{1}, 1.0}, {int64_t{2}, 2.0}});
  EXPECT_EQ(Select("SELECT AVG(a), AVG(f) FROM pair"), TRowList{"1|1.5"});
}

// A sum, average, deviation or running sum that leaves its type fails and names the column:
// an integer past its range, a floating value past the largest finite one.
TEST_F(SelectEdgesTest, AggregateLeavingItsTypeNamesTheColumn) {
  MakeTable("CREATE TABLE huge (n LARGEINT)", "huge",
            {{int64_t{9223372036854775807}}, {int64_t{1}}});
  MakeTable("CREATE TABLE hugef (g INTEGER, f FLOAT)", "hugef",
            {{int64_t{1}, 1e308},
             {int64_t{1}, 1e308},
             {int64_t{2}, -1.7e308},
             {int64_t{3}, 1.7e308},
             {int64_t{4}, 1e308}});
  for (const char *text : {
           "SELECT SUM(n) AS total FROM huge",
           "SELECT SUM(f) AS total FROM hugef WHERE g = 1",
           "SELECT g, SUM(f) AS total FROM hugef GROUP BY g",
           "SELECT AVG(f) AS total FROM hugef WHERE g = 1",
           "SELECT g, AVG(f) AS total FROM hugef GROUP BY g",
           "SELECT STDDEV(f) AS total FROM hugef WHERE g IN (2, 3)",
           "SELECT g, RUNSUM(f) AS total FROM hugef WHERE g >= 3 GROUP BY g",
       }) {
    SCOPED_TRACE(text);
    const auto error = EngineErrorOf([&] { Select(text); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->ErrorCode(), 11950);
    EXPECT_NE(std::string(error->what()).find("total"), std::string::npos) << error->what();
  }
  // Large values that stay in range.
  EXPECT_EQ(Select("SELECT SUM(f), AVG(f) FROM hugef WHERE g IN (2, 3)"), TRowList{"0|0"});
}

// More groups of wide rows than are kept in memory at once: the groups met after the first
// ones went to the result table find them there, and groups of equal order keys stay in the
// order they first appeared.
TEST_F(SelectEdgesTest, ManyWideGroupsKeepTheirSumsAndFirstAppearanceOrder) {
  constexpr int64_t GROUPS = 3000;
  auto wide = [](int64_t G) { return std::string(440, 'w') + std::to_string(G); };
  std::vector<TSelectRow> rows;
  // Every group twice: first from the highest down, then from the lowest up.
  for (int64_t i = 0; i < GROUPS; ++i) {
    const int64_t g = GROUPS - 1 - i;
    rows.push_back({g, wide(g), wide(g), i});
  }
  for (int64_t g = 0; g < GROUPS; ++g) rows.push_back({g, wide(g), wide(g), GROUPS + g});
  MakeTable("CREATE TABLE w (g INTEGER, s VARCHAR(450), t VARCHAR(450), k INTEGER)", "w", rows);
  const TRowList result =
      Select("SELECT g, COUNT(*), SUM(k), MIN(k), s, t FROM w GROUP BY g, s, t ORDER BY 2");
  TRowList expected;
  for (int64_t g = GROUPS - 1; g >= 0; --g) {
    expected.push_back(std::to_string(g) + "|2|" + std::to_string(2 * GROUPS - 1) + "|" +
                       std::to_string(GROUPS - 1 - g) + "|" + wide(g) + "|" + wide(g));
  }
  EXPECT_EQ(result, expected);
}

TEST_F(SelectEdgesTest, IndexAnswersMinAndMax) {
  MakeTable("CREATE TABLE nulls (n INTEGER, PRIMARY KEY (n)) ", "nulls", {});
  MakeTable("CREATE TABLE k (n INTEGER, m INTEGER)", "k",
            {{{}, int64_t{1}}, {int64_t{4}, {}}, {int64_t{-2}, {}}, {{}, {}}});
  Run("CREATE INDEX byn ON k (n)", false);
  Run("CREATE INDEX bym ON k (m DESC)", false);
  EXPECT_EQ(Select("SELECT MAX(n) FROM k"), TRowList{"4"});
  EXPECT_EQ(Select("SELECT MIN(n) FROM k"), TRowList{"-2"});
  EXPECT_EQ(Select("SELECT MIN(m) FROM k"), TRowList{"1"});
  EXPECT_EQ(Select("SELECT COUNT(*) FROM k WHERE n > 0"), TRowList{"1"});
  MakeTable("CREATE TABLE allnull (n INTEGER)", "allnull", {{}, {}});
  Run("CREATE INDEX byn ON allnull (n)", false);
  EXPECT_EQ(Select("SELECT MAX(n) FROM allnull"), TRowList{"N"});
}

TEST_F(SelectEdgesTest, RowLimits) {
  std::vector<TSelectRow> rows;
  for (int64_t i = 0; i < 40; ++i) rows.push_back({i % 20, (i * 7) % 40});
  MakeTable("CREATE TABLE many (g INTEGER, x INTEGER)", "many", rows);
  // Groups are counted from every row; only the result is cut.
  TRowList grouped = Select("SELECT g, COUNT(*) FROM many GROUP BY g", 10);
  ASSERT_EQ(grouped.size(), 10u);
  for (const std::string &row : grouped) EXPECT_EQ(row.substr(row.find('|')), "|2") << row;
  EXPECT_EQ(Select("SELECT * FROM many", 0).size(), 0u);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM many", 0).size(), 0u);
  EXPECT_EQ(Select("SELECT x FROM many ORDER BY x", 3), (TRowList{"0", "1", "2"}));
  EXPECT_EQ(Select("SELECT x FROM many ORDER BY x DESC TOP 5", 2), (TRowList{"39", "38"}));
  EXPECT_EQ(Select("SELECT DISTINCT g FROM many ORDER BY g", 4), (TRowList{"0", "1", "2", "3"}));
  // A row arriving with a key above every kept one is dropped.
  MakeTable("CREATE TABLE order3 (x INTEGER)", "order3",
            {{int64_t{5}}, {int64_t{1}}, {int64_t{9}}, {int64_t{3}}, {int64_t{9}}});
  EXPECT_EQ(Select("SELECT x FROM order3 ORDER BY x TOP 2"), (TRowList{"1", "3"}));
  EXPECT_EQ(Select("SELECT x FROM order3 ORDER BY x TOP 1"), (TRowList{"1"}));
}

// Progress stays within 0..100 (an empty table divides by nothing); an abort
// leaves the rows gathered for plain results and none of an unfinished grouped
// one.
TEST_F(SelectEdgesTest, ProgressAndAbort) {
  struct Probe {
    std::vector<uint16_t> Seen;
    int AbortAt = -1;
  };
  auto callback = [](void *ClientData, uint16_t PercentDone, bool &Abort) {
    auto *probe = static_cast<Probe *>(ClientData);
    probe->Seen.push_back(PercentDone);
    Abort = probe->AbortAt >= 0 && static_cast<int>(probe->Seen.size()) > probe->AbortAt;
  };
  auto run = [&](const std::string &Text, Probe &P) {
    TQueryStatement *statement = NewStatement();
    statement->SetMaxNumOfRows(-1);
    statement->SetAbortProgressCallback(&P, callback);
    statement->PrepareStatement(Text, 1, 1);
    TDataCursor *result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    return result != nullptr ? ResultRows(*result) : TRowList{};
  };
  Probe empty;
  EXPECT_EQ(run("SELECT g, COUNT(*) FROM t WHERE g > 100 GROUP BY g", empty), TRowList{});
  Probe whole;
  EXPECT_EQ(run("SELECT x FROM t", whole).size(), 6u);
  for (const auto *probe : {&empty, &whole}) {
    ASSERT_FALSE(probe->Seen.empty());
    EXPECT_EQ(probe->Seen.back(), 100);
    for (uint16_t percent : probe->Seen) EXPECT_LE(percent, 100);
  }
  Probe plain{{}, 2};
  const TRowList partial = run("SELECT x FROM t", plain);
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), 6u);
  Probe grouped{{}, 2};
  EXPECT_EQ(run("SELECT g, AVG(x) FROM t GROUP BY g", grouped), TRowList{});
}

}  // namespace
}  // namespace zeltim::test
