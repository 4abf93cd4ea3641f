// The SQLite side of the join tests: an in-memory database holding the same rows as the
// engine's test tables (deleted rows left out), queried under the engine's two-valued NULL
// rules written out, its rows given in the engine tests' row text.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/sql/join/join_fixture.h"

namespace zeltim::test {

class TSqliteJoinModel {
 public:
  static std::string SqlValue(const std::optional<int32_t>& Value) {
    return Value ? std::to_string(*Value) : "NULL";
  }

  static std::string SqlText(const std::optional<std::string>& Value) {
    return Value ? "'" + *Value + "'" : "NULL";
  }

  static std::string SqlFloat(const std::optional<double>& Value) {
    return Value ? JoinTest::FormatDouble(*Value) : "NULL";
  }

  TSqliteJoinModel() { sqlite3_open(":memory:", &FDb); }
  ~TSqliteJoinModel() { sqlite3_close(FDb); }
  TSqliteJoinModel(const TSqliteJoinModel&) = delete;
  TSqliteJoinModel& operator=(const TSqliteJoinModel&) = delete;

  void Execute(const std::string& Text) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(FDb, Text.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "") << "\n"
        << Text;
  }

  void AddTable(const std::string& Name, const std::vector<TJoinRow>& Rows) {
    Execute("CREATE TABLE " + Name + "(K INTEGER, S TEXT, F REAL)");
    for (const TJoinRow& row : Rows) {
      if (row.Deleted) continue;
      Execute("INSERT INTO " + Name + " VALUES(" + SqlValue(row.K) + ", " + SqlText(row.S) + ", " +
              SqlFloat(row.F) + ")");
    }
  }

  // Rows of Columns columns (K, S, F per table) in the engine's row text, the "?" markers
  // bound to Params in order.
  std::vector<std::string> Rows(const std::string& Text, int Tables,
                                const std::vector<int32_t>& Params = {}) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(FDb, Text.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(FDb) << "\n"
        << Text;
    for (size_t i = 0; statement != nullptr && i < Params.size(); ++i) {
      sqlite3_bind_int(statement, static_cast<int>(i + 1), Params[i]);
    }
    std::vector<std::string> rows;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int t = 0; t < Tables; ++t) {
        const int k = t * 3;
        row += sqlite3_column_type(statement, k) == SQLITE_NULL
                   ? "N"
                   : std::to_string(sqlite3_column_int(statement, k));
        row += sqlite3_column_type(statement, k + 1) == SQLITE_NULL
                   ? "|N"
                   : "|" + std::string(reinterpret_cast<const char*>(
                               sqlite3_column_text(statement, k + 1)));
        row += sqlite3_column_type(statement, k + 2) == SQLITE_NULL
                   ? "|N"
                   : "|" + JoinTest::FormatDouble(sqlite3_column_double(statement, k + 2));
        row += "; ";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

 private:
  sqlite3* FDb = nullptr;
};

}  // namespace zeltim::test
