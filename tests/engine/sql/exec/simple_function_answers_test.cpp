// A lone COUNT(*), MIN or MAX is answered from the driver cursor's count or an index end; a
// WHERE condition left to the row scan (no index serves it) must still decide which rows count.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/sql/changes/changes_fixture.h"

namespace zeltim::test {
namespace {

class SimpleFunctionAnswersTest : public ChangeStatementTest {};

TEST_F(SimpleFunctionAnswersTest, WhereConditionsOfTheRowScanAreHonoured) {
  Change("CREATE TABLE p (x INTEGER, y INTEGER)");
  Change("CREATE INDEX px ON p (x)");
  for (int i = -5; i < 5; ++i) {
    Change("INSERT INTO p VALUES (" + std::to_string(i) + ", " + std::to_string(i * i) + ")");
  }
  const struct {
    const char* Sql;
    const char* Expected;
  } cases[] = {
      {"SELECT COUNT(*) FROM p", "10"},
      {"SELECT COUNT(*) FROM p WHERE x > 0", "4"},
      {"SELECT COUNT(*) FROM p WHERE y > 3", "7"},
      {"SELECT COUNT(*) FROM p WHERE y > 3 AND x > 0", "3"},
      {"SELECT MIN(x) FROM p WHERE y < 5", "-2"},
      {"SELECT MAX(x) FROM p WHERE y < 5", "2"},
      {"SELECT MAX(x) FROM p", "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Rows(c.Sql).at(0), c.Expected);
  }
}

}  // namespace
}  // namespace zeltim::test
