// Random INSERT, UPDATE and DELETE statements (constant rows, WHERE clauses on an indexed
// column, NULLs, a memo, joined updates and deletes, INSERT ... SELECT from the target
// itself) run on the engine and on SQLite holding the same rows; after each statement the
// rows and the count of rows affected must agree. The dialect's rules written into the
// SQLite side: a joined UPDATE or DELETE is written with SQLite's FROM or IN (the joined
// table's key is unique, so each target row meets at most one joined row); NULL compares
// unequal to every value, as in both.
// The same kinds of statements again with "?" parameters, each prepared once on both sides
// and run many times with new values (NULLs, texts and memos among them). The dialect's rules
// written into the SQLite side there: = holds between two NULLs (SQLite's IS); SET values go
// one by one into the row, so a later value that reads an earlier column reads its new value.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/expr/tree/param_blob_slot.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/values/field_types.h"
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

// A parameter's kind: an integer, a text of up to three characters or a memo text.
enum class TChangeParamKind { Integer, Text, Memo };

struct TChangeParam {
  TChangeParamKind Kind = TChangeParamKind::Integer;
  std::optional<int32_t> Integer;
  std::optional<std::string> Text;
  bool IsNull() const { return Kind == TChangeParamKind::Integer ? !Integer : !Text; }
};

// Values laid out as the engine binds them: a flag byte and the value, or a memo's slot of
// its length and the address of its bytes (kept in the object).
class TChangeParamBuffer {
 public:
  explicit TChangeParamBuffer(const std::vector<TChangeParam>& Values) : FValues(Values) {
    FDefinitions.resize(Values.size());
    for (size_t i = 0; i < Values.size(); ++i) {
      const TChangeParam& value = FValues[i];
      TFieldDefinition& definition = FDefinitions[i];
      definition.DataType = value.Kind == TChangeParamKind::Integer ? dtInteger
                            : value.Kind == TChangeParamKind::Text  ? dtString
                                                                    : dtBlob;
      definition.SubType = value.Kind == TChangeParamKind::Memo ? stMemo : 0;
      definition.Length = value.Kind == TChangeParamKind::Text ? 4 : 0;
      CalcFieldDataSize(definition);
      definition.Offset = static_cast<uint16_t>(FBytes.size());
      const size_t size =
          value.Kind == TChangeParamKind::Memo ? PARAM_BLOB_SLOT_SIZE : definition.DataSize;
      FBytes.resize(FBytes.size() + 1 + size, 0);
      uint8_t* slot = FBytes.data() + definition.Offset;
      slot[0] = value.IsNull() ? 0 : 1;
      if (value.Kind == TChangeParamKind::Integer && value.Integer) {
        for (int b = 0; b < 4; ++b) {
          slot[1 + b] = static_cast<uint8_t>(static_cast<uint32_t>(*value.Integer) >> (8 * b));
        }
      } else if (value.Kind == TChangeParamKind::Text && value.Text) {
        std::memcpy(slot + 1, value.Text->data(), value.Text->size());
      } else if (value.Kind == TChangeParamKind::Memo && value.Text) {
        WriteParamBlobSlot(slot + 1, static_cast<int32_t>(value.Text->size()),
                           FValues[i].Text->data());
      }
    }
    for (TFieldDefinition& definition : FDefinitions) FPointers.push_back(&definition);
  }
  TChangeParamBuffer(const TChangeParamBuffer&) = delete;
  TChangeParamBuffer& operator=(const TChangeParamBuffer&) = delete;

  uint16_t Count() const { return static_cast<uint16_t>(FDefinitions.size()); }
  TFieldDefinition* const* Definitions() const { return FPointers.data(); }
  const void* Data() const { return FBytes.data(); }

 private:
  std::vector<TChangeParam> FValues;
  std::vector<TFieldDefinition> FDefinitions;
  std::vector<TFieldDefinition*> FPointers;
  std::vector<uint8_t> FBytes;
};

// One statement of the parameterised run: the engine's text, SQLite's text and the kinds of
// its markers in order (SQLite's numbered markers take the engine's by number).
// SQLite's prepared statements, finalised with the object.
struct TSqliteStatements {
  ~TSqliteStatements() {
    for (sqlite3_stmt* statement : List) sqlite3_finalize(statement);
  }
  std::vector<sqlite3_stmt*> List;
};

struct TParamStatement {
  const char* Engine;
  const char* Sqlite;
  std::vector<TChangeParamKind> Kinds;
};

TEST_F(ChangeSqliteTest, RandomParameterisedChangesAgreeWithSqlite) {
  using K = TChangeParamKind;
  const TParamStatement statements[] = {
      {"INSERT INTO t VALUES (?, ?, ?, ?)",
       "INSERT INTO t VALUES (?, ?, ?, ?)",
       {K::Integer, K::Integer, K::Text, K::Memo}},
      {"UPDATE t SET a = a + ? WHERE a BETWEEN ? AND ?",
       "UPDATE t SET a = a + ? WHERE a BETWEEN ? AND ?",
       {K::Integer, K::Integer, K::Integer}},
      {"UPDATE t SET s = ?, m = ? WHERE k < ? OR s = ?",
       "UPDATE t SET s = ?, m = ? WHERE k < ? OR s IS ?",
       {K::Text, K::Memo, K::Integer, K::Text}},
      {"UPDATE t SET a = w + ? FROM t, u WHERE t.k = u.k AND u.w > ?",
       "UPDATE t SET a = u.w + ? FROM u WHERE t.k = u.k AND u.w > ?",
       {K::Integer, K::Integer}},
      {"DELETE FROM t WHERE a < ? OR s = ?",
       "DELETE FROM t WHERE a < ? OR s IS ?",
       {K::Integer, K::Text}},
      {"DELETE FROM t, u WHERE t.k = u.k AND u.w < ?",
       "DELETE FROM t WHERE k IN (SELECT k FROM u WHERE w < ?)",
       {K::Integer}},
      // Only rows inserted by VALUES are copied, so that the table does not double each time;
      // a column of a SELECT takes no parameter.
      {"INSERT INTO t SELECT k + 100, a, s, m FROM t WHERE k < 100 AND (a > ? OR m = ?)",
       "INSERT INTO t SELECT k + 100, a, s, m FROM t WHERE k < 100 AND (a > ? OR m IS ?)",
       {K::Integer, K::Memo}},
      {"UPDATE t SET a = ?, m = ? WHERE k = ? COMMIT INTERVAL 2",
       "UPDATE t SET a = ?, m = ? WHERE k IS ?",
       {K::Integer, K::Memo, K::Integer}},
      // The memo reads the text just set.
      {"UPDATE t SET s = ?, m = s WHERE a = ?",
       "UPDATE t SET s = ?1, m = ?1 WHERE a IS ?2",
       {K::Text, K::Integer}},
  };
  for (const uint32_t seed : {20261214u, 11u}) {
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
    // Each statement prepared once on each side, run again and again with new values.
    std::vector<std::unique_ptr<TQueryStatement>> prepared;
    TSqliteStatements sqlitePrepared;
    for (const TParamStatement& statement : statements) {
      prepared.emplace_back(NewStatement());
      prepared.back()->PrepareStatement(statement.Engine, 1, 1);
      ASSERT_EQ(prepared.back()->ParametersCount(), static_cast<int32_t>(statement.Kinds.size()))
          << statement.Engine;
      sqlite3_stmt* sqlite = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(FDb, statement.Sqlite, -1, &sqlite, nullptr), SQLITE_OK)
          << sqlite3_errmsg(FDb);
      sqlitePrepared.List.push_back(sqlite);
    }
    auto value = [&](K Kind) {
      TChangeParam param;
      param.Kind = Kind;
      if (random() % 6 == 0) return param;
      if (Kind == K::Integer) {
        param.Integer = static_cast<int32_t>(random() % 25) - 2;
      } else {
        const char alphabet[] = "ab_";
        std::string text;
        for (int c = 1 + static_cast<int>(random() % 3); c > 0; --c) text += alphabet[random() % 3];
        param.Text = text;
      }
      return param;
    };
    int nextKey = 0;
    for (int step = 0; step < 90 && !HasFailure(); ++step) {
      // Rows are inserted more often than the other statements run, so that the deletes do
      // not keep the table empty.
      const size_t pick = random() % (std::size(statements) + 4);
      const size_t which = pick < std::size(statements) ? pick : 0;
      const TParamStatement& statement = statements[which];
      std::vector<TChangeParam> values;
      for (const K kind : statement.Kinds) values.push_back(value(kind));
      // New rows get new keys; the update by key mostly names one that was inserted.
      if (which == 0) values[0].Integer = nextKey++;
      if (which == 7 && values[2].Integer) {
        values[2].Integer = static_cast<int32_t>(random() % (nextKey + 2));
      }
      std::string shown = statement.Engine;
      for (const TChangeParam& param : values) {
        shown += param.IsNull()             ? " | NULL"
                 : param.Kind == K::Integer ? " | " + std::to_string(*param.Integer)
                                            : " | '" + *param.Text + "'";
      }
      SCOPED_TRACE(shown);

      const TChangeParamBuffer buffer(values);
      int32_t engineRows = -1;
      const auto error = EngineErrorOf([&] {
        TDataCursor* result = nullptr;
        std::string plan;
        prepared[which]->ExecuteStatement(result, buffer.Count(), buffer.Definitions(),
                                          buffer.Data(), false, plan);
        engineRows = prepared[which]->RowsAffected();
      });
      ASSERT_FALSE(error.has_value()) << error->what();

      sqlite3_stmt* sqlite = sqlitePrepared.List[which];
      sqlite3_reset(sqlite);
      sqlite3_clear_bindings(sqlite);
      for (size_t i = 0; i < values.size(); ++i) {
        const int position = static_cast<int>(i + 1);
        if (values[i].IsNull()) {
          sqlite3_bind_null(sqlite, position);
        } else if (values[i].Kind == K::Integer) {
          sqlite3_bind_int(sqlite, position, *values[i].Integer);
        } else {
          sqlite3_bind_text(sqlite, position, values[i].Text->c_str(), -1, SQLITE_TRANSIENT);
        }
      }
      EXPECT_EQ(sqlite3_step(sqlite), SQLITE_DONE) << sqlite3_errmsg(FDb);
      EXPECT_EQ(engineRows, sqlite3_changes(FDb));
      sqlite3_reset(sqlite);
      EXPECT_EQ(EngineRows(), SqliteRows("SELECT k, a, s, m FROM t"));
    }
  }
}

}  // namespace
}  // namespace zeltim::test
