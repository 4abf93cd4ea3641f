// Set operations and IN sub-selects against SQLite: random small tables with duplicates and
// NULLs, random chains of two to four operands (left to right, as SQLite evaluates them too)
// and [NOT] IN sub-selects. SQLite has no INTERSECT ALL or EXCEPT ALL: chains holding them are
// formed from SQLite's results of the single operands in the test's multiset model, and those
// two kinds also run alone over tables of many equal rows. The dialect's rules are
// written into the SQLite side: set operations and IN take NULL as equal to NULL (x IN (...)
// is EXISTS (... AND y IS x)); NULL sorts lowest; an empty text is NULL, so none is made.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/sql/select/select_fixture.h"

namespace zeltim::test {
namespace {

// A row of two columns: an integer and a text, either NULL.
struct TPairRow {
  std::optional<int64_t> A;
  std::optional<std::string> S;
  std::string Text() const { return (A ? std::to_string(*A) : "N") + "|" + (S ? *S : "N"); }
  // NULL lowest, then by value; texts by their bytes.
  bool operator<(const TPairRow& Other) const {
    if (A != Other.A) return !A || (Other.A && *A < *Other.A);
    if (S != Other.S) return !S || (Other.S && *S < *Other.S);
    return false;
  }
};

using TPairRows = std::vector<TPairRow>;

class SetOperationsSqliteTest : public SelectExecutionTest {
 protected:
  void SetUp() override {
    SelectExecutionTest::SetUp();
    sqlite3_open(":memory:", &FDb);
  }
  void TearDown() override {
    sqlite3_close(FDb);
    SelectExecutionTest::TearDown();
  }

  // A table of few distinct values, so that operands share rows; Width is the text column's,
  // Values the number of integers the other column takes.
  void MakeRandomTable(std::mt19937& Random, const std::string& Name, int Width, int Values = 4) {
    Exec("CREATE TABLE " + Name + " (a INTEGER, s TEXT)");
    std::vector<TSelectRow> cells;
    const int count = 6 + static_cast<int>(Random() % 10);
    for (int i = 0; i < count; ++i) {
      // Both cells NULL unless given a value.
      TSelectRow row(2);
      std::string sql = "INSERT INTO " + Name + " VALUES(";
      if (Random() % 6 == 0) {
        sql += "NULL,";
      } else {
        const int64_t a = static_cast<int64_t>(Random() % static_cast<unsigned>(Values));
        row[0].emplace<int64_t>(a);
        sql += std::to_string(a) + ",";
      }
      if (Random() % 6 == 0) {
        sql += "NULL)";
      } else {
        const int length = 1 + static_cast<int>(Random() % Width);
        std::string text(static_cast<size_t>(length), 'a');
        for (char& c : text) c = "ab"[Random() % 2];
        row[1].emplace<std::string>(text);
        sql += "'" + text + "')";
      }
      cells.push_back(row);
      Exec(sql);
    }
    MakeTable("CREATE TABLE " + Name + " (a INTEGER, s VARCHAR(" + std::to_string(Width) + "))",
              Name, cells);
  }

  // An operand over Table, live or canned (DISTINCT, or a WHERE over two columns), as the
  // engine's text and SQLite's.
  static std::pair<std::string, std::string> RandomOperand(std::mt19937& Random,
                                                           const std::string& Table,
                                                           const std::string& K) {
    switch (Random() % 3) {
      case 0:
        return {"SELECT a, s FROM " + Table, "SELECT a, s FROM " + Table};
      case 1:
        return {"SELECT DISTINCT a, s FROM " + Table + " WHERE a > " + K,
                "SELECT DISTINCT a, s FROM " + Table + " WHERE a > " + K};
      default:
        // NULL is unequal to every value.
        return {"SELECT a, s FROM " + Table + " WHERE a <> " + K,
                "SELECT a, s FROM " + Table + " WHERE a IS NULL OR a <> " + K};
    }
  }

  void Exec(const std::string& Text) {
    ASSERT_EQ(sqlite3_exec(FDb, Text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << Text;
  }

  TPairRows SqliteRows(const std::string& Text) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDb, Text.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(FDb) << " " << Text;
    TPairRows rows;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      TPairRow row;
      if (sqlite3_column_type(statement, 0) != SQLITE_NULL) {
        row.A = sqlite3_column_int64(statement, 0);
      }
      if (sqlite3_column_type(statement, 1) != SQLITE_NULL) {
        row.S = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

  static std::vector<std::string> Texts(const TPairRows& Rows, bool Sort) {
    std::vector<std::string> texts;
    for (const TPairRow& row : Rows) texts.push_back(row.Text());
    if (Sort) std::sort(texts.begin(), texts.end());
    return texts;
  }

  sqlite3* FDb = nullptr;
};

// Counts of each row, by its text.
std::map<std::string, std::pair<TPairRow, int>> CountRows(const TPairRows& Rows) {
  std::map<std::string, std::pair<TPairRow, int>> counts;
  for (const TPairRow& row : Rows) {
    auto& entry = counts[row.Text()];
    entry.first = row;
    ++entry.second;
  }
  return counts;
}

// One step of a chain on multisets, as the standard defines the six kinds.
TPairRows Combine(const TPairRows& Left, const std::string& Kind, const TPairRows& Right) {
  const auto left = CountRows(Left);
  const auto right = CountRows(Right);
  TPairRows out;
  auto emit = [&](const TPairRow& Row, int Times) {
    for (int i = 0; i < Times; ++i) out.push_back(Row);
  };
  if (Kind == "UNION ALL") {
    out = Left;
    out.insert(out.end(), Right.begin(), Right.end());
  } else if (Kind == "UNION") {
    auto all = left;
    for (const auto& [text, entry] : right) all[text] = entry;
    for (const auto& [text, entry] : all) emit(entry.first, 1);
  } else {
    for (const auto& [text, entry] : left) {
      const auto found = right.find(text);
      const int other = found == right.end() ? 0 : found->second.second;
      if (Kind == "INTERSECT") emit(entry.first, other > 0 ? 1 : 0);
      if (Kind == "INTERSECT ALL") emit(entry.first, std::min(entry.second, other));
      if (Kind == "EXCEPT") emit(entry.first, other > 0 ? 0 : 1);
      if (Kind == "EXCEPT ALL") emit(entry.first, std::max(entry.second - other, 0));
    }
  }
  return out;
}

TEST_F(SetOperationsSqliteTest, RandomChainsAgreeWithSqlite) {
  std::mt19937 random(20261213);
  const char* const kinds[] = {"UNION",         "UNION ALL", "INTERSECT",
                               "INTERSECT ALL", "EXCEPT",    "EXCEPT ALL"};
  for (int round = 0; round < 3; ++round) {
    const std::string suffix = std::to_string(round);
    const std::string p = "p" + suffix, q = "q" + suffix, r = "r" + suffix;
    MakeRandomTable(random, p, 2);
    MakeRandomTable(random, q, 5);
    MakeRandomTable(random, r, 3);
    const std::string tables[] = {p, q, r};
    for (int n = 0; n < 25; ++n) {
      // The first query: plain, DISTINCT or grouped.
      std::string first;
      switch (random() % 3) {
        case 0:
          first = "SELECT a, s FROM " + p;
          break;
        case 1:
          first = "SELECT DISTINCT a, s FROM " + p;
          break;
        default:
          first = "SELECT a, MIN(s) AS s FROM " + p + " GROUP BY a";
          break;
      }
      TPairRows expected = SqliteRows(first);
      std::string engineText = first;
      std::string sqliteText = first;
      bool sqliteHasKinds = true;
      const int operands = 1 + static_cast<int>(random() % 3);
      for (int o = 0; o < operands; ++o) {
        const std::string kind = kinds[random() % 6];
        const std::string& table = tables[random() % 3];
        const std::string k = std::to_string(random() % 4);
        const auto [operand, sqliteOperand] = RandomOperand(random, table, k);
        expected = Combine(expected, kind, SqliteRows(sqliteOperand));
        engineText += " " + kind + " " + operand;
        if (kind == "INTERSECT ALL" || kind == "EXCEPT ALL") sqliteHasKinds = false;
        sqliteText += " " + kind + " " + sqliteOperand;
      }
      // SQLite itself where it has every kind of the chain.
      if (sqliteHasKinds) {
        EXPECT_EQ(Texts(expected, true), Texts(SqliteRows(sqliteText), true)) << sqliteText;
      }
      bool ordered = random() % 2 == 0;
      int top = -1;
      if (ordered) {
        engineText += " ORDER BY a, s";
        std::stable_sort(expected.begin(), expected.end());
        if (random() % 2 == 0) {
          top = static_cast<int>(random() % 5);
          engineText += " TOP " + std::to_string(top);
          if (static_cast<int>(expected.size()) > top) expected.resize(static_cast<size_t>(top));
        }
      }
      try {
        std::vector<std::string> engine = Select(engineText);
        if (!ordered) std::sort(engine.begin(), engine.end());
        EXPECT_EQ(engine, Texts(expected, !ordered)) << engineText;
      } catch (const EZELTIMEngineError& E) {
        ADD_FAILURE() << engineText << ": " << E.what();
      }
    }
  }
}

// INTERSECT ALL and EXCEPT ALL alone, which SQLite lacks: each operand's rows from SQLite,
// combined in the test's multiset model. Tables of few distinct rows, so that a row stands
// many times on both sides, and operands that are the first query's own table as often as
// another one.
TEST_F(SetOperationsSqliteTest, AllKindsKeepEachRowsCount) {
  std::mt19937 random(971);
  const char* const kinds[] = {"INTERSECT ALL", "EXCEPT ALL"};
  for (int round = 0; round < 4; ++round) {
    const std::string suffix = std::to_string(round);
    const std::string p = "ap" + suffix, q = "aq" + suffix;
    MakeRandomTable(random, p, 1, 2);
    MakeRandomTable(random, q, 1, 2);
    const std::string tables[] = {p, q};
    for (int n = 0; n < 20; ++n) {
      const bool filtered = random() % 3 == 0;
      std::string engineText = "SELECT a, s FROM " + p + (filtered ? " WHERE a <> 0" : "");
      TPairRows expected =
          SqliteRows("SELECT a, s FROM " + p + (filtered ? " WHERE a IS NULL OR a <> 0" : ""));
      const int operands = 1 + static_cast<int>(random() % 3);
      for (int o = 0; o < operands; ++o) {
        const std::string kind = kinds[random() % 2];
        const std::string& table = tables[random() % 2];
        const std::string k = std::to_string(random() % 2);
        const auto [operand, sqliteOperand] = RandomOperand(random, table, k);
        expected = Combine(expected, kind, SqliteRows(sqliteOperand));
        engineText += " " + kind + " " + operand;
      }
      try {
        std::vector<std::string> engine = Select(engineText);
        std::sort(engine.begin(), engine.end());
        EXPECT_EQ(engine, Texts(expected, true)) << engineText;
      } catch (const EZELTIMEngineError& E) {
        ADD_FAILURE() << engineText << ": " << E.what();
      }
    }
  }
}

TEST_F(SetOperationsSqliteTest, RandomInSubSelectsAgreeWithSqlite) {
  std::mt19937 random(1213);
  for (int round = 0; round < 3; ++round) {
    const std::string suffix = std::to_string(round);
    const std::string p = "p" + suffix, q = "q" + suffix;
    MakeRandomTable(random, p, 3);
    MakeRandomTable(random, q, 3);
    for (int n = 0; n < 12; ++n) {
      const bool negated = random() % 2 == 0;
      const bool onText = random() % 2 == 0;
      const std::string column = onText ? "s" : "a";
      const std::string k = std::to_string(random() % 4);
      const std::string inner = " WHERE a <> " + k;
      const std::string sqliteInner = " WHERE (a IS NULL OR a <> " + k + ")";
      const std::string engineText = "SELECT a, s FROM " + p + " WHERE " + column +
                                     (negated ? " NOT IN" : " IN") + " (SELECT " + column +
                                     " FROM " + q + inner + ")";
      const std::string sqliteText = "SELECT a, s FROM " + p + " WHERE " + (negated ? "NOT " : "") +
                                     "EXISTS (SELECT 1 FROM " + q + sqliteInner + " AND " + q +
                                     "." + column + " IS " + p + "." + column + ")";
      try {
        EXPECT_EQ(Texts(SqliteRows(sqliteText), true), [&] {
          std::vector<std::string> rows = Select(engineText);
          std::sort(rows.begin(), rows.end());
          return rows;
        }()) << engineText;
      } catch (const EZELTIMEngineError& E) {
        ADD_FAILURE() << engineText << ": " << E.what();
      }
    }
  }
}

}  // namespace
}  // namespace zeltim::test
