// SELECT execution against SQLite: random small tables (integers, floats with a negative
// zero, dates, short texts of a small alphabet with '_', NULLs, an indexed column) and random
// SELECTs with grouping, aggregates, HAVING, DISTINCT, ordering both ways, TOP and IN over a
// sub-select of the indexed column, run canned and live in the engine and in SQLite, compared row
// by row. The dialect's rules are written into the SQLite side: NULL sorts lowest (SQLite's
// default, first ascending and last descending); NULL is unequal to every value; -0.0 equals 0.0;
// dates are day numbers; an average of integers is their sum divided by their count, truncated;
// floating sums agree within a relative 1e-9.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/select/select_fixture.h"

namespace zeltim::test {
namespace {

struct TModelRow {
  int64_t K = 0;
  std::optional<int64_t> G;
  std::optional<int64_t> X;
  std::optional<double> F;
  std::optional<int64_t> D;
  std::optional<std::string> S;
};

class SelectSqliteTest : public SelectExecutionTest {
 protected:
  void SetUp() override {
    SelectExecutionTest::SetUp();
    sqlite3_open(":memory:", &FDb);
  }
  void TearDown() override {
    sqlite3_close(FDb);
    SelectExecutionTest::TearDown();
  }

  void MakeTables(std::mt19937& Random, const std::string& Name) {
    std::vector<TModelRow> rows;
    const int count = 20 + static_cast<int>(Random() % 25);
    const char alphabet[] = "aB_b";
    auto maybe = [&](int PercentNull) { return static_cast<int>(Random() % 100) >= PercentNull; };
    for (int i = 0; i < count; ++i) {
      TModelRow row;
      row.K = i;
      if (maybe(10)) row.G = static_cast<int64_t>(Random() % 5);
      if (maybe(20)) row.X = static_cast<int64_t>(Random() % 21) - 10;
      if (maybe(15)) {
        const double choices[] = {-0.0, 0.0, 1.5, -2.25, 1e6 + 0.125, 3.0};
        row.F = choices[Random() % 6];
      }
      if (maybe(15)) row.D = 739000 + static_cast<int64_t>(Random() % 30);
      if (maybe(15)) {
        std::string text;
        const int length = 1 + static_cast<int>(Random() % 3);
        for (int c = 0; c < length; ++c) text += alphabet[Random() % 4];
        row.S = text;
      }
      rows.push_back(row);
    }
    std::vector<TSelectRow> cells;
    Exec("CREATE TABLE " + Name + " (k INTEGER, g INTEGER, x INTEGER, f REAL, d INTEGER, s TEXT)");
    for (const TModelRow& row : rows) {
      auto cell = [](const auto& Value) -> TSelectCell {
        if (!Value) return std::monostate{};
        return *Value;
      };
      cells.push_back({row.K, cell(row.G), cell(row.X), cell(row.F), cell(row.D), cell(row.S)});
      auto sql = [](const auto& Value) -> std::string {
        if (!Value) return "NULL";
        if constexpr (std::is_same_v<std::decay_t<decltype(*Value)>, std::string>) {
          return "'" + *Value + "'";
        } else if constexpr (std::is_same_v<std::decay_t<decltype(*Value)>, double>) {
          return ResultFloatText(*Value);
        } else {
          return std::to_string(*Value);
        }
      };
      Exec("INSERT INTO " + Name + " VALUES(" + std::to_string(row.K) + "," + sql(row.G) + "," +
           sql(row.X) + "," + sql(row.F) + "," + sql(row.D) + "," + sql(row.S) + ")");
    }
    MakeTable("CREATE TABLE " + Name +
                  " (k INTEGER, g INTEGER, x INTEGER, f FLOAT, d DATE, s VARCHAR(4))",
              Name, cells);
    Run("CREATE INDEX byx ON " + Name + " (x)", false);
  }

  void Exec(const std::string& Text) {
    ASSERT_EQ(sqlite3_exec(FDb, Text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << Text;
  }

  std::vector<std::string> SqliteRows(const std::string& Text) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDb, Text.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(FDb) << " " << Text;
    std::vector<std::string> rows;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        if (c > 0) row += "|";
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_NULL:
            row += "N";
            break;
          case SQLITE_INTEGER:
            row += std::to_string(sqlite3_column_int64(statement, c));
            break;
          case SQLITE_FLOAT: {
            const double value = sqlite3_column_double(statement, c);
            row += ResultFloatText(value == 0 ? 0.0 : value);
            break;
          }
          default:
            row += reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        }
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

  // Cells equal as texts, or as numbers within a relative 1e-9 when either is fractional.
  static bool SameRow(const std::string& Left, const std::string& Right) {
    if (Left == Right) return true;
    auto cells = [](const std::string& Row) {
      std::vector<std::string> out(1);
      for (char c : Row) {
        if (c == '|') {
          out.emplace_back();
        } else {
          out.back().push_back(c);
        }
      }
      return out;
    };
    const auto left = cells(Left);
    const auto right = cells(Right);
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
      if (left[i] == right[i]) continue;
      double a = 0, b = 0;
      const auto ra = std::from_chars(left[i].data(), left[i].data() + left[i].size(), a);
      const auto rb = std::from_chars(right[i].data(), right[i].data() + right[i].size(), b);
      if (ra.ec != std::errc() || rb.ec != std::errc()) return false;
      if (std::fabs(a - b) > 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)})) return false;
    }
    return true;
  }

  sqlite3* FDb = nullptr;
};

TEST_F(SelectSqliteTest, RandomSelectsAgreeWithSqlite) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 4; ++round) {
    // Each round its own table: the statements of a round keep theirs open.
    const std::string table = "r" + std::to_string(round);
    MakeTables(random, table);
    const std::string from = " FROM " + table;
    for (int q = 0; q < 12; ++q) {
      const int low = static_cast<int>(random() % 11) - 6;
      const std::string condition = "x >= " + std::to_string(low) + " OR f > 1";
      const std::string where = " WHERE " + condition;
      const bool desc = random() % 2 == 0;
      const std::string dir = desc ? " DESC" : "";
      const int top = 1 + static_cast<int>(random() % 6);
      struct TPair {
        std::string Engine;
        std::string Sqlite;
        bool Ordered;
      };
      // IN looks the outer value up as an equality in the sub-select's result, and an equality
      // with NULL finds the NULLs: a NULL outer value is among the sub-select's values when one
      // of them is NULL.
      const auto nullAmong = [&](const std::string& Condition) {
        return " OR (x IS NULL AND EXISTS (SELECT 1" + from + " AS sub WHERE (" + Condition +
               ") AND sub.x IS NULL))";
      };
      const std::string n = std::to_string(top % 5);
      const std::string limit = std::to_string(top);
      const std::vector<TPair> pairs = {
          {"SELECT g, COUNT(*), COUNT(x), SUM(x), MIN(x), MAX(x), MIN(s), MAX(d)" + from + where +
               " GROUP BY g ORDER BY g" + dir,
           "SELECT g, COUNT(*), COUNT(x), SUM(x), MIN(x), MAX(x), MIN(s), MAX(d)" + from + where +
               " GROUP BY g ORDER BY g" + dir,
           true},
          {"SELECT g, AVG(x), SUM(f), AVG(f), MIN(f)" + from + " GROUP BY g HAVING g <> " + n +
               " ORDER BY g" + dir,
           // Two-valued NULLs: NULL is unequal to every value.
           "SELECT g, SUM(x) / COUNT(x), SUM(f), AVG(f), MIN(f)" + from +
               " GROUP BY g HAVING g IS NULL OR g <> " + n + " ORDER BY g" + dir,
           true},
          {"SELECT COUNT(*), SUM(x), AVG(x), MIN(d), MAX(s)" + from + where,
           "SELECT COUNT(*), SUM(x), SUM(x) / COUNT(x), MIN(d), MAX(s)" + from + where, true},
          {"SELECT DISTINCT g, x" + from + " ORDER BY g" + dir + ", x" + dir,
           "SELECT DISTINCT g, x" + from + " ORDER BY g" + dir + ", x" + dir, true},
          {"SELECT DISTINCT f" + from, "SELECT DISTINCT f" + from, false},
          {"SELECT k, x, s" + from + " ORDER BY x" + dir + ", k TOP " + limit,
           "SELECT k, x, s" + from + " ORDER BY x" + dir + ", k LIMIT " + limit, true},
          {"SELECT k, g, d" + from + where + " ORDER BY k" + dir,
           "SELECT k, g, d" + from + where + " ORDER BY k" + dir, true},
          // A sub-select over the indexed column, few of its values in the answer: whether a
          // value is among them is looked up in the sub-select's result for every outer row.
          {"SELECT k, x" + from + " WHERE x IN (SELECT x" + from + " WHERE g = " + n +
               ") ORDER BY k",
           "SELECT k, x" + from + " WHERE x IN (SELECT x" + from + " WHERE g = " + n + ")" +
               nullAmong("g = " + n) + " ORDER BY k",
           true},
          {"SELECT k, g" + from + " WHERE x IN (SELECT x" + from + where + ") ORDER BY k" + dir,
           "SELECT k, g" + from + " WHERE x IN (SELECT x" + from + where + ")" +
               nullAmong(condition) + " ORDER BY k" + dir,
           true},
      };
      for (const TPair& pair : pairs) {
        for (const bool live : {false, true}) {
          std::vector<std::string> engine;
          try {
            TQueryStatement* statement = NewStatement();
            statement->SetMaxNumOfRows(-1);
            statement->SetWantLiveResult(live);
            statement->PrepareStatement(pair.Engine, 1, 1);
            TDataCursor* result = nullptr;
            std::string plan;
            statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
            engine = ResultRows(*result);
          } catch (const EZELTIMEngineError& E) {
            ADD_FAILURE() << pair.Engine << ": " << E.what();
            continue;
          }
          std::vector<std::string> expected = SqliteRows(pair.Sqlite);
          if (!pair.Ordered) {
            std::sort(engine.begin(), engine.end());
            std::sort(expected.begin(), expected.end());
          }
          bool same = engine.size() == expected.size();
          for (size_t i = 0; same && i < engine.size(); ++i) same = SameRow(engine[i], expected[i]);
          EXPECT_TRUE(same) << pair.Engine << (live ? " (live)" : "") << "\nengine:\n"
                            << testing::PrintToString(engine) << "\nsqlite:\n"
                            << testing::PrintToString(expected);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zeltim::test
