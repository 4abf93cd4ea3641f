// Random INSERT, UPDATE and DELETE statements (constant rows, WHERE clauses on an indexed
// column, NULLs, a memo, joined updates and deletes, INSERT ... SELECT from the target
// itself) run on the engine and on SQLite holding the same rows; after each statement the
// rows and the count of rows affected must agree. The dialect's rules written into the
// SQLite side: a joined UPDATE or DELETE is written with SQLite's FROM or IN (the joined
// table's key is unique, so each target row meets at most one joined row); NULL compares
// unequal to every value, as in both.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/changes/changes_fixture.h"

namespace zeltim::test {
namespace {

class ChangeSqliteTest : public ChangeStatementTest {
 protected:
  void SetUp() override {
    ChangeStatementTest::SetUp();
    sqlite3_open(":memory:", &FDb);
  }
  void TearDown() override {
    sqlite3_close(FDb);
    ChangeStatementTest::TearDown();
  }

  // Runs Text on SQLite; answers the rows it changed.
  int32_t SqliteChange(const std::string& Text) {
    char* error = nullptr;
    const int code = sqlite3_exec(FDb, Text.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(code, SQLITE_OK) << (error != nullptr ? error : "") << "\n" << Text;
    sqlite3_free(error);
    return sqlite3_changes(FDb);
  }

  std::vector<std::string> SqliteRows(const std::string& Text) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDb, Text.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(FDb);
    std::vector<std::string> rows;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        if (c > 0) row += "|";
        row += sqlite3_column_type(statement, c) == SQLITE_NULL
                   ? "N"
                   : reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::vector<std::string> EngineRows() {
    std::vector<std::string> rows = Rows("SELECT k, a, s, m FROM t");
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  sqlite3* FDb = nullptr;
};

TEST_F(ChangeSqliteTest, RandomChangesAgreeWithSqlite) {
  for (const uint32_t seed : {20261213u, 7u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Change("DROP TABLE IF EXISTS t");
    Change("DROP TABLE IF EXISTS u");
    Change("CREATE TABLE t (k INTEGER, a INTEGER, s VARCHAR(4), m MEMO)");
    Change("CREATE INDEX bya ON t (a)");
    Change("CREATE TABLE u (k INTEGER, w INTEGER)");
    SqliteChange("DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS u;");
    SqliteChange("CREATE TABLE t (k INTEGER, a INTEGER, s TEXT, m TEXT)");
    SqliteChange("CREATE TABLE u (k INTEGER, w INTEGER)");
    for (int k = 0; k < 30; k += 2) {
      const std::string row = "INSERT INTO u VALUES (" + std::to_string(k) + ", " +
                              std::to_string(static_cast<int>(random() % 20)) + ")";
      Change(row);
      SqliteChange(row);
    }
    auto number = [&](int Range) { return std::to_string(static_cast<int>(random() % Range)); };
    auto text = [&]() -> std::string {
      if (random() % 5 == 0) return "NULL";
      const char alphabet[] = "ab_";
      std::string value;
      for (int c = 1 + static_cast<int>(random() % 3); c > 0; --c) value += alphabet[random() % 3];
      return "'" + value + "'";
    };
    // A comparison takes no NULL.
    auto someText = [&]() {
      std::string value;
      do value = text();
      while (value == "NULL");
      return value;
    };
    auto integer = [&]() { return random() % 6 == 0 ? std::string("NULL") : number(20); };
    int nextKey = 0;
    for (int step = 0; step < 70; ++step) {
      std::string engine;
      std::string sqlite;
      switch (random() % 9) {
        case 0:
        case 1:
          engine = "INSERT INTO t VALUES (" + std::to_string(nextKey++) + ", " + integer() + ", " +
                   text() + ", " + text() + ")";
          break;
        case 2:
          engine = "UPDATE t SET a = a + " + number(5) + " WHERE a BETWEEN " + number(10) +
                   " AND " + number(20);
          break;
        case 3:
          engine = "UPDATE t SET s = " + text() + ", m = " + text() + " WHERE k < " + number(30) +
                   " OR s = " + someText();
          break;
        case 4: {
          const std::string limit = number(20);
          engine = "UPDATE t SET a = w FROM t, u WHERE t.k = u.k AND u.w > " + limit;
          sqlite = "UPDATE t SET a = u.w FROM u WHERE t.k = u.k AND u.w > " + limit;
          break;
        }
        case 5:
          engine = "DELETE FROM t WHERE a < " + number(8) + " OR s = " + someText();
          break;
        case 6: {
          const std::string limit = number(20);
          engine = "DELETE FROM t, u WHERE t.k = u.k AND u.w < " + limit;
          sqlite = "DELETE FROM t WHERE k IN (SELECT k FROM u WHERE w < " + limit + ")";
          break;
        }
        case 7:
          engine = "INSERT INTO t SELECT k + 100, a, s, m FROM t WHERE a > " + number(20);
          break;
        default:
          engine = "UPDATE t SET a = NULL, m = s WHERE k = " + number(30) + " COMMIT INTERVAL " +
                   number(3);
          sqlite = engine.substr(0, engine.find(" COMMIT"));
          break;
      }
      if (sqlite.empty()) sqlite = engine;
      SCOPED_TRACE(engine);
      int32_t engineRows = -1;
      const auto error = EngineErrorOf([&] { engineRows = Change(engine); });
      ASSERT_FALSE(error.has_value()) << error->what();
      EXPECT_EQ(engineRows, SqliteChange(sqlite));
      ASSERT_EQ(EngineRows(), SqliteRows("SELECT k, a, s, m FROM t"));
    }
  }
}

}  // namespace
}  // namespace zeltim::test
