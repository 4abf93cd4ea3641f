// The register's own SELECTs over a 100,000-row incoming register ("Gelen", as the program
// creates it), beside SQLite running the same SELECTs over the same rows: the next serial
// number (MAX of the indexed SN), a half year of dates ordered by SN (canned and live), a
// text search by LIKE, and the rows per unit by GROUP BY. SQLite works on a file beside the
// engine's tables with the same indexes, no sync at commit and a page cache of the engine's
// buffers, once at the engine's default buffers and once at 8 MB. Each side reads every result
// row and folds it into one number; the two must agree, and the benchmark reports both times
// and their ratio (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/values/field_types.h"
#include "platform/rtl/date_time.h"

namespace {

using namespace zeltim;

// Both sides generate their rows from this count and the Row functions below, so the two tables
// match only while each fill loop runs over 0 to ROW_COUNT - 1 and calls the same functions.
constexpr int32_t ROW_COUNT = 100000;
// Three of the eight places contain "ank" (ankara, sankaya, kankale), so LIKE_SQL finds 3/8 of the
// rows, 37,500. An edit here changes how selective that search is.
const char* const PLACES[] = {"ankara valiligi", "istanbul", "sankaya belediyesi",
                              "izmir",           "bursa",    "kankale",
                              "konya",           "antalya"};
const char* const UNITS[] = {"yazi isleri", "muhasebe", "personel", "arsiv",
                             "bilgi islem", "hukuk",    "destek"};

// A permutation of 1 to ROW_COUNT: 7919 shares no factor with 100,000, so no serial repeats and
// the unique index SNX accepts every row. Row 0 gets 1, row 1 gets 7920 and row 13 gets 2948
// (102,947 mod 100,000, plus 1). A new ROW_COUNT must stay free of the factor 7919.
int32_t RowSerial(int32_t Row) {
  return static_cast<int32_t>((int64_t{Row} * 7919) % ROW_COUNT) + 1;
}
// Days from 2025-07-01 on, a year round.
int32_t RowDayOffset(int32_t Row) { return (Row * 37) % 365; }
const char* RowPlace(int32_t Row) { return PLACES[Row % 8]; }
// The seven units do not divide 100,000 evenly: the first five get 14,286 rows each and the last
// two 14,285.
const char* RowUnit(int32_t Row) { return UNITS[Row % 7]; }

// Turns the engine's day number back into a calendar date by taking off the DATE_DELTA that
// FirstDay adds. The zero padding matters: SQLite holds TARIH as text, and text compares in date
// order only when year, month and day have fixed widths.
std::string IsoDate(int32_t DayNumber) {
  int32_t year = 0, month = 0, day = 0;
  zplat::DecodeDate(static_cast<zplat::TDateTime>(DayNumber - zplat::DATE_DELTA), year, month, day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The day number the engine's DATE field is filled with, for 2025-07-01. Adding offset 184 gives
// 2026-01-01 and offset 364 gives 2026-06-30.
int32_t FirstDay() {
  return static_cast<int32_t>(zplat::EncodeDate(2025, 7, 1)) + zplat::DATE_DELTA;
}

// Serials run from 1 to ROW_COUNT, so the answer is 100,000, in a single row.
const char* const MAX_SQL = "select MAX(SN) as MAXN from Gelen";
// Keeps day offsets 184 to 364, both ends included: 181 of the 365 days. SN is unique, so the
// ORDER BY leaves one possible row order, which the order-sensitive Fold relies on.
const char* const DATES_SQL =
    "select * from Gelen where TARIH >= '2026-01-01' and TARIH <= '2026-06-30' order by SN";
const char* const LIKE_SQL = "select * from Gelen where YER like '%ank%'";
// Has no ORDER BY, so the folds agree only if both sides deliver the groups in the same order; the
// same holds for the rows of LIKE_SQL.
const char* const GROUP_SQL = "select BIRIM_ADI, count(*) from Gelen group by BIRIM_ADI";

// Every row folds into one number: the row count and, by position, the first numeric
// column's values.
int64_t Fold(int64_t Accumulated, int64_t Position, double Value) {
  // Unsigned arithmetic wraps by definition: the fold only has to be the same on both sides.
  const uint64_t folded = static_cast<uint64_t>(Accumulated) * 31 +
                          static_cast<uint64_t>(Position) * 7 +
                          static_cast<uint64_t>(std::llround(Value));
  // For MAX_SQL the one row gives 0 * 31 + 1 * 7 + 100,000 = 100,007. Because the running number
  // is multiplied at each row, the same values in another order generally fold to another number.
  return static_cast<int64_t>(folded);
}

class TSelectEngineSide {
 public:
  // Creates the table and its index first, then appends the rows through a cursor, which needs the
  // table to exist.
  TSelectEngineSide() : FSession("sql-select-bench", "SelectBench") {
    Run("CREATE TABLE IF NOT EXISTS \"Gelen\" ( \"REF_ID\" AUTOINC, \"SN\" FLOAT, "
        "\"YER\" VARCHAR(100), \"NOSU\" VARCHAR(50), \"TARIH\" DATE, \"CINSI\" VARCHAR(50), "
        "\"EKI\" VARCHAR(50), \"OZU\" VARCHAR(90), \"CNO\" VARCHAR(50), \"DNO\" VARCHAR(50), "
        "\"BIRIM_ADI\" VARCHAR(35), \"UYARI_TARIH\" DATE, PRIMARY KEY (\"REF_ID\") COMPRESS NONE "
        "LOCALE CODE 0 )");
    Run("CREATE UNIQUE INDEX IF NOT EXISTS \"SNX\" ON \"Gelen\" (\"SN\")");
    TDataCursor cursor(FSession.Directory);
    cursor.SetTableName("Gelen");
    cursor.SetExclusive(true);
    cursor.OpenCursor(false);
    std::vector<uint8_t> buffer(cursor.RecordSize());
    const int32_t first = FirstDay();
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
      // One buffer serves all rows, so each row has to be initialized before its fields are put.
      // Fields 1, 7, 9, 10 and 12 are never put; the SQLite INSERT leaves out the same columns.
      cursor.InitRecord(buffer.data());
      const double serial = RowSerial(row);
      // Field numbers count from 1 in the order of the CREATE TABLE, so SN is 2 and BIRIM_ADI is
      // 11. The value is passed by address and must have the field's own type: a double for FLOAT,
      // an int32_t day number for DATE.
      cursor.PutField(2, buffer.data(), &serial, false, false);
      PutText(cursor, 3, buffer.data(), RowPlace(row));
      PutText(cursor, 4, buffer.data(), std::to_string(row).c_str());
      const int32_t date = first + RowDayOffset(row);
      cursor.PutField(5, buffer.data(), &date, false, false);
      PutText(cursor, 6, buffer.data(), "dilekce");
      PutText(cursor, 8, buffer.data(), "ozet metni");
      PutText(cursor, 11, buffer.data(), RowUnit(row));
      cursor.AppendRecord(buffer.data(), false, true, false, false, false);
    }
    // The exclusive cursor is closed before any Select opens the table.
    cursor.CloseCursor(false);
  }

  const std::string& Folder() const { return FSession.Folder.Path; }

  // Runs Sql (live when asked) and folds every row: field Numeric of the result as a number.
  int64_t Select(const char* Sql, bool Live, uint16_t Numeric) {
    // The statement stays alive until the last row is read, and is deleted only then. Preparing,
    // executing, reading and deleting all fall within the engine's measured time.
    TQueryStatement* statement = new TQueryStatement(FSession.Directory);
    statement->SetMaxNumOfRows(-1);
    statement->SetWantLiveResult(Live);
    statement->PrepareStatement(Sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    int64_t folded = 0;
    int64_t position = 0;
    std::vector<uint8_t> buffer(result->RecordSize());
    const TFieldDefinition& field = *result->GetFieldDefinition(Numeric);
    result->SetToBegin();
    while (result->GetNextRecord(buffer.data()) == 0) {
      // A blank field leaves number at 0 but still advances the position, as a NULL does on the
      // SQLite side, where sqlite3_column_double returns 0.0.
      uint8_t value[16] = {};
      bool blank = true;
      result->GetField(Numeric, buffer.data(), value, blank);
      double number = 0;
      // Only float and integer fields contribute their value; a field of another type folds as 0,
      // so Numeric has to name one of these two. SN arrives as a float.
      if (!blank && (field.DataType == dtFloat)) std::memcpy(&number, value, sizeof number);
      if (!blank && field.DataType == dtInteger) {
        int32_t integer = 0;
        std::memcpy(&integer, value, sizeof integer);
        number = integer;
      }
      folded = Fold(folded, ++position, number);
    }
    delete statement;
    return folded;
  }

 private:
  // For statements run for their effect alone, such as CREATE TABLE: the result cursor is not
  // read.
  void Run(const char* Sql) {
    TQueryStatement* statement = new TQueryStatement(FSession.Directory);
    statement->PrepareStatement(Sql, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    delete statement;
  }

  static void PutText(TDataCursor& Cursor, uint16_t Field, uint8_t* Buffer, const char* Text) {
    Cursor.PutField(Field, Buffer, Text, false, false);
  }

  bench::TBenchSession FSession;
};

class TSelectSqliteSide {
 public:
  // The cache size is read from the engine's limits at the moment of construction, index and data
  // buffers together, since SQLite keeps table and index pages in one cache.
  explicit TSelectSqliteSide(const std::string& Folder)
      : FDb(bench::OpenSqliteBeside(Folder, "select.db", bench::TEngineMemory::CacheBytes(true))) {
    // The closing BEGIN puts all the inserts into one transaction; otherwise each would commit by
    // itself. REF_ID is left to SQLite, which numbers an INTEGER PRIMARY KEY itself.
    sqlite3_exec(FDb,
                 "CREATE TABLE Gelen(REF_ID INTEGER PRIMARY KEY, SN REAL, YER TEXT, NOSU TEXT, "
                 "TARIH TEXT, CINSI TEXT, EKI TEXT, OZU TEXT, CNO TEXT, DNO TEXT, BIRIM_ADI "
                 "TEXT, UYARI_TARIH TEXT); CREATE UNIQUE INDEX SNX ON Gelen(SN); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(FDb,
                       "INSERT INTO Gelen(SN, YER, NOSU, TARIH, CINSI, OZU, BIRIM_ADI) "
                       "VALUES(?, ?, ?, ?, 'dilekce', 'ozet metni', ?)",
                       -1, &insert, nullptr);
    const int32_t first = FirstDay();
    for (int32_t row = 0; row < ROW_COUNT; ++row) {
      const std::string number = std::to_string(row);
      const std::string date = IsoDate(first + RowDayOffset(row));
      sqlite3_bind_double(insert, 1, RowSerial(row));
      // Place and unit point into constant arrays that outlive the statement, so SQLite may keep
      // the pointer. The number and date strings end with each pass of the loop, hence
      // SQLITE_TRANSIENT, which makes SQLite copy them.
      sqlite3_bind_text(insert, 2, RowPlace(row), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, number.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, RowUnit(row), -1, SQLITE_STATIC);
      sqlite3_step(insert);
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    // Finalized here because sqlite3_close refuses to close a connection that still has open
    // statements.
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TSelectSqliteSide() { sqlite3_close(FDb); }

  // Folds every row: column Numeric (0-based) as a number.
  int64_t Select(const char* Sql, int Numeric) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(FDb, Sql, -1, &query, nullptr);
    int64_t folded = 0;
    int64_t position = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      folded = Fold(folded, ++position, sqlite3_column_double(query, Numeric));
    }
    sqlite3_finalize(query);
    return folded;
  }

 private:
  sqlite3* FDb = nullptr;
};

// Both sides, SQLite's database in the engine's folder.
struct TSelectSides {
  // The order of the members matters: Sqlite needs Engine's folder when it is built, and being
  // destroyed first, it closes its database before the session's scratch folder is removed.
  TSelectEngineSide Engine;
  TSelectSqliteSide Sqlite{Engine.Folder()};
};

enum class TSelectCase { Max, DatesCanned, DatesLive, Like, Group };

void RunSelect(benchmark::State& State, TSelectCase Case) {
  const bench::TBenchMemory memoryCase = bench::TBenchMemory(State.range(0));
  // Must come before SidesAt: on first use the sides are built under these limits, and SQLite's
  // cache size is taken from them. The old limits return when the function ends.
  const bench::TEngineMemory memory(memoryCase);
  State.SetLabel(bench::MemoryName(memoryCase));
  // The first benchmark of a memory case fills both tables here, outside the timed loop; the later
  // ones reuse them.
  TSelectSides& sides = bench::SidesAt<TSelectSides>(memoryCase);
  TSelectEngineSide& engine = sides.Engine;
  TSelectSqliteSide& sqlite = sides.Sqlite;
  // ROW_COUNT makes the item rate count rows of the table, not rows of the result; true turns
  // differing folds into an error.
  bench::TimeSideBySide(
      State, ROW_COUNT, true,
      [&] {
        // Fields count from 1: MAX_SQL has a single column, SN is second in select *, and the
        // count is second in GROUP_SQL.
        switch (Case) {
          case TSelectCase::Max:
            return engine.Select(MAX_SQL, false, 1);
          case TSelectCase::DatesCanned:
            return engine.Select(DATES_SQL, false, 2);
          case TSelectCase::DatesLive:
            return engine.Select(DATES_SQL, true, 2);
          case TSelectCase::Like:
            return engine.Select(LIKE_SQL, false, 2);
          case TSelectCase::Group:
            break;
        }
        return engine.Select(GROUP_SQL, false, 2);
      },
      [&] {
        switch (Case) {
          case TSelectCase::Max:
            return sqlite.Select(MAX_SQL, 0);
          case TSelectCase::DatesCanned:
          // Canned and live differ only on the engine's side; SQLite runs the same query for both.
          case TSelectCase::DatesLive:
            return sqlite.Select(DATES_SQL, 1);
          case TSelectCase::Like:
            return sqlite.Select(LIKE_SQL, 1);
          case TSelectCase::Group:
            break;
        }
        return sqlite.Select(GROUP_SQL, 1);
      });
}

void BM_SelectMaxSerial(benchmark::State& State) { RunSelect(State, TSelectCase::Max); }
void BM_SelectHalfYearCanned(benchmark::State& State) {
  RunSelect(State, TSelectCase::DatesCanned);
}
void BM_SelectHalfYearLive(benchmark::State& State) { RunSelect(State, TSelectCase::DatesLive); }
void BM_SelectLikePlace(benchmark::State& State) { RunSelect(State, TSelectCase::Like); }
void BM_SelectCountPerUnit(benchmark::State& State) { RunSelect(State, TSelectCase::Group); }

// Argument 0: the default buffers; 1: 8 MB.
BENCHMARK(BM_SelectMaxSerial)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Manual time is the engine's time alone, which TimeSideBySide sets in every iteration; SQLite's
// time appears in the counters.
BENCHMARK(BM_SelectHalfYearCanned)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectHalfYearLive)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectLikePlace)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectCountPerUnit)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
