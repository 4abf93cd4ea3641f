// The plans of DELETE and UPDATE with a WHERE clause and of INSERT ... SELECT, line by line,
// each with the tables it involves; only the seconds and the costs may vary.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/sql/changes/changes_fixture.h"

namespace zeltim::test {
namespace {

class ChangePlansTest : public ChangeStatementTest {
 protected:
  // The number between Before and After written as Mask.
  static std::string Masked(const std::string& Line, const std::string& Before,
                            const std::string& After, const std::string& Mask) {
    const size_t start = Line.find(Before);
    if (start == std::string::npos) return Line;
    const size_t from = start + Before.size();
    size_t to = from;
    while (to < Line.size() &&
           (std::isdigit(static_cast<unsigned char>(Line[to])) || Line[to] == '.')) {
      ++to;
    }
    if (to == from || Line.compare(to, After.size(), After) != 0) return Line;
    return Line.substr(0, from) + Mask + Line.substr(to);
  }

  // The plan's lines, seconds and costs written as "S" and "C".
  std::vector<std::string> PlanLines(const std::string& Text) {
    std::string plan;
    Change(Text, &plan);
    std::vector<std::string> lines;
    std::istringstream stream(plan);
    std::string line;
    while (std::getline(stream, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(Masked(Masked(line, "in ", " seconds", "S"), "costs ", " bytes", "C"));
    }
    return lines;
  }
};

TEST_F(ChangePlansTest, PlansShowEachStep) {
  const std::string equals(80, '=');
  const std::string dashes(80, '-');
  MakeTable("CREATE TABLE u (k INTEGER, w INTEGER)", "u",
            {{int64_t{1}, int64_t{5}}, {int64_t{1}, int64_t{6}}, {int64_t{3}, int64_t{7}}});
  Change("CREATE INDEX byk ON u (k)");
  MakeTable("CREATE TABLE t (k INTEGER, a INTEGER)", "t", {{int64_t{1}, int64_t{2}}});
  using TLines = std::vector<std::string>;
  const auto tables = [](const std::string& Line) {
    return TLines{"Tables Involved", std::string(15, '-'), "", Line, ""};
  };
  const auto where = [](const std::string& Expression, const std::string& First,
                        const std::string& Second) {
    return TLines{"WHERE Clause Execution",
                  std::string(22, '-'),
                  "",
                  "The expression:",
                  "",
                  Expression,
                  "",
                  First,
                  Second,
                  ""};
  };
  // Between the statement's head and its footer, section by section.
  const struct {
    std::string Text;
    std::vector<TLines> Sections;
    int Rows;
  } cases[] = {
      {"DELETE FROM u WHERE k = 1 AND w + 1 > 2",
       {tables("u (u) table opened shared, has 3 rows"),
        where("k = 1 AND w + 1 > 2",
              "is PARTIALLY-OPTIMIZED, covers 2 rows or index keys, costs C bytes, and will ",
              "be applied to the u table (u) before any joins")},
       2},
      {"UPDATE t SET a = a + 1 WHERE k >= 1",
       {tables("t (t) table opened shared, has 1 rows"),
        where("k >= 1",
              "is UN-OPTIMIZED and will be applied to each candidate row in the t table (t) as ",
              "the result set is generated")},
       1},
      // The SELECT runs first under its own head, then the INSERT shows its target.
      {"INSERT INTO t SELECT k, w FROM u",
       {{dashes, "Sub-query", dashes, "", "SELECT k, w FROM u", ""},
        tables("u (u) table opened shared, has 1 rows"),
        {"Result Set Generation", std::string(21, '-'), "", "Result set will be live", "",
         "Result set will consist of one or more rows", "",
         "Result set will be in physical record order for the table u", "", dashes, ""},
        tables("t (t) table opened shared, has 1 rows")},
       1},
      // INSERT ... VALUES reads no table.
      {"INSERT INTO t VALUES (4, 4)", {}, 1},
  };
  for (const auto& c : cases) {
    TLines expected = {equals, "SQL statement (Executed with 4.40 Build 1)", equals, "", c.Text,
                       ""};
    for (const TLines& section : c.Sections) {
      expected.insert(expected.end(), section.begin(), section.end());
    }
    expected.insert(
        expected.end(),
        {equals, ">>>>> " + std::to_string(c.Rows) + " rows affected in S seconds", equals});
    EXPECT_EQ(PlanLines(c.Text), expected) << c.Text;
  }
}

}  // namespace
}  // namespace zeltim::test
