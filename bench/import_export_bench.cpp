// Delimited import and export of one million lines (an integer, a text, a
// number with decimals and a date per line) beside SQLite inserting the same
// rows with one prepared statement in one transaction and reading them back
// with one prepared SELECT. Each benchmark reports both times and their ratio
// (engine / SQLite).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/values/field_types.h"

namespace {

using namespace zeltim;

// Times moving the same rows into and out of both stores. The engine imports a delimited file that
// WriteSourceFile makes from Rows(), while SQLite binds the rows straight from memory. Both
// benchmarks share one TEngineSide and one TSqliteSide, each with its own scratch folder, so rows
// loaded by one call remain for the next. Loading empties the table first, and reading loads it
// when the expected row count is not met, so either benchmark can run alone.
constexpr int32_t LINE_COUNT = 1000000;

struct TRow {
  int32_t Id;
  std::string Name;
  double Amount;
  std::string Day; // yyyy-mm-dd
};

const std::vector<TRow> &Rows() {
  static const std::vector<TRow> rows = [] {
    std::vector<TRow> made;
    made.reserve(LINE_COUNT);
    char day[16];
    for (int32_t i = 1; i <= LINE_COUNT; ++i) {
      std::snprintf(day, sizeof day, "%04d-%02d-%02d", 1990 + i % 30,
                    1 + i % 12, 1 + i % 28);
      // The quotes and comma in the name make quoting necessary in the file. The product needs 64
      // bits, as 1,000,000 * 7919 exceeds an int32_t. A fraction of .25 is exact in binary, so two
      // decimals print it without rounding.
      made.push_back({i,
                      "name \"" + std::to_string(int64_t(i) * 7919 % 100000) + "\", x",
                      double(i % 100000) + 0.25, day});
    }
    return made;
  }();
  return rows;
}

struct TScratchFolder {
  TScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "impexp-bench-XXXXXX")
            .string();
    // mkdtemp writes the final name into the buffer it is given, so the pattern must be a writable
    // string.
    Path = mkdtemp(pattern.data());
  }
  ~TScratchFolder() { std::filesystem::remove_all(Path); }
  std::string Path;
};

// The rows as the delimited file import reads, written once.
std::string WriteSourceFile(const std::string &Path) {
  std::FILE *file = std::fopen(Path.c_str(), "wb");
  for (const TRow &row : Rows()) {
    std::string name = "\"";
    for (char c : row.Name)
      name += c == '"' ? std::string("\"\"") : std::string(1, c);
    std::fprintf(file, "%d,%s\",%.2f,%s\r\n", row.Id, name.c_str(), row.Amount,
                 row.Day.c_str());
  }
  std::fclose(file);
  return Path;
}

class TEngineSide {
public:
  TEngineSide() {
    TDataEngine &engine = *GetDataEngine();
    if (!engine.Initialized())
      engine.Initialize("zeltim.lck");
    engine.StartDataSession(FSession);
    FDirectory =
        FSession->OpenDataDirectory("Bench", FFolder.Path, false, false, true);
    FCursor = std::make_unique<TDataCursor>(FDirectory);
    FCursor->SetTableName("lines");
    FCursor->SetExclusive(true);
    std::vector<TFieldDefinition> fields(4);
    const char *names[] = {"Id", "Name", "Amount", "Day"};
    const uint8_t types[] = {dtInteger, dtString, dtFloat, dtDate};
    for (uint16_t i = 0; i < 4; ++i) {
      fields[i].FieldNum = uint16_t(i + 1);
      fields[i].FieldName = names[i];
      fields[i].DataType = types[i];
    }
    // Names reach at most 15 characters, within this length.
    fields[1].Length = 30;
    TDataCursor::TIndexDefinitionArray indexes{};
    FCursor->CreateTable(0, 1, 0, false, "", "Bench", 4096, 512, 0, nullptr, {},
                         {}, true, fields, 0, indexes, true);
    // Field numbers start at 1. The list follows the column order of the source file, and both
    // Import and Export pass it.
    for (uint16_t i = 1; i <= 4; ++i)
      FList.push_back(*FCursor->GetFieldDefinition(i));
    FSource = WriteSourceFile(FFolder.Path + "/source.txt");
  }
  ~TEngineSide() {
    // The cursor goes before its session closes. FFolder is the first member and so is destroyed
    // last, after everything that uses its files.
    FCursor.reset();
    GetDataEngine()->CloseDataSession(FSession);
  }

  int64_t Import() {
    // Without this, each iteration would add to the rows of the one before. The separator, decimal
    // point and date format below match WriteSourceFile.
    FCursor->EmptyTable();
    return FCursor->ImportTable(FSource, ',', false, false, '.', "hh:mm:ss",
                                "yyyy-mm-dd", 1023, FList);
  }
  int64_t Export() {
    if (FCursor->RecordCount() != LINE_COUNT)
      Import();
    // The export has its own file name, so the source stays intact for later imports.
    return FCursor->ExportTable(FFolder.Path + "/export.txt", ',', false, false,
                                '.', "hh:mm:ss", "yyyy-mm-dd", 1023, FList);
  }

private:
  TScratchFolder FFolder;
  TDataSession *FSession = nullptr;
  TDataDirectory *FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
  TDataCursor::TDelimitedFieldList FList;
  std::string FSource;
};

class TSqliteSide {
public:
  TSqliteSide() {
    sqlite3_open((FFolder.Path + "/lines.db").c_str(), &FDb);
    sqlite3_exec(
        FDb, "CREATE TABLE t (id INTEGER, name TEXT, amount REAL, day TEXT)",
        nullptr, nullptr, nullptr);
  }
  ~TSqliteSide() { sqlite3_close(FDb); }

  int64_t Insert() {
    // Runs before BEGIN and so commits on its own; the inserts then share one transaction.
    sqlite3_exec(FDb, "DELETE FROM t", nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert,
                       nullptr);
    int64_t count = 0;
    for (const TRow &row : Rows()) {
      sqlite3_bind_int(insert, 1, row.Id);
      sqlite3_bind_text(insert, 2, row.Name.c_str(), int(row.Name.size()),
                        SQLITE_STATIC);
      sqlite3_bind_double(insert, 3, row.Amount);
      sqlite3_bind_text(insert, 4, row.Day.c_str(), int(row.Day.size()),
                        SQLITE_STATIC);
      // A failed insert is not counted, so the result falls short of LINE_COUNT.
      count += sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    return count;
  }
  int64_t Select() {
    // FRows starts at 0, so the first call loads the table; once it equals LINE_COUNT, later calls
    // only read.
    if (FRows != LINE_COUNT)
      FRows = Insert();
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(FDb, "SELECT id, name, amount, day FROM t", -1, &select,
                       nullptr);
    int64_t count = 0, sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      // Touching all four columns makes SQLite deliver each value; the texts add their byte
      // lengths.
      sum += sqlite3_column_int(select, 0) + sqlite3_column_bytes(select, 1) +
             int64_t(sqlite3_column_double(select, 2)) +
             sqlite3_column_bytes(select, 3);
      ++count;
    }
    // Keeps the compiler from dropping the sum and the work behind it.
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(select);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    return count;
  }

private:
  TScratchFolder FFolder;
  sqlite3 *FDb = nullptr;
  int64_t FRows = 0;
};

TEngineSide &Engine() {
  static TEngineSide side;
  return side;
}
TSqliteSide &Sqlite() {
  static TSqliteSide side;
  return side;
}

void BM_ImportLines(benchmark::State &State) {
  zeltim::bench::TimeSideBySide(
      State, LINE_COUNT, true, [] { return Engine().Import(); },
      [] { return Sqlite().Insert(); });
}
// Registered before the export, so in a full run the engine's table is already loaded when Export
// checks it.
BENCHMARK(BM_ImportLines)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The engine writes a file here, while SQLite only reads its columns into a sum.
void BM_ExportLines(benchmark::State &State) {
  zeltim::bench::TimeSideBySide(
      State, LINE_COUNT, true, [] { return Engine().Export(); },
      [] { return Sqlite().Select(); });
}
BENCHMARK(BM_ExportLines)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
