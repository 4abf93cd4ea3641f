// The incoming register book over a large register: every page laid out and the PDF made, in
// memory, beside SQLite reading the same rows and columns from its own copy in the same run.
// The rows come from KORVADIN_BENCH_BOOK_ROWS: 2,000 by default, which runs in a few
// seconds; the full figure of 100,000 takes minutes (about 1.2 ms a record, nearly all of it
// the book's layout and PDF, against microseconds for SQLite's read).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/data/table_creation.h"
#include "app/dates/program_dates.h"
#include "app/reports/register_reports.h"
#include "bench/support/side_by_side.h"
#include "components/database/zeltim_database.h"
#include "components/engine/components_unit.h"
#include "components/query/zeltim_query.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/report_filters/report_filters.h"

namespace {

int BookRows() {
  const char* Value = std::getenv("KORVADIN_BENCH_BOOK_ROWS");
  const int Rows = Value != nullptr ? std::atoi(Value) : 0;
  return Rows > 0 ? Rows : 2000;
}

// The report lays its texts out with the screen's fonts, so it needs an application object.
void EnsureApplication() {
  static std::unique_ptr<QApplication> Application = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int Argc = 1;
    static char Name[] = "register_book_bench";
    static char* Argv[] = {Name, nullptr};
    return std::make_unique<QApplication>(Argc, Argv);
  }();
  if (!zeltim::EngineInstance()) zeltim::InitializeZELTIMComponents();
  korvadin::ApplyProgramDateFormat();
}

struct TRow {
  std::string SN, Place, Number, Kind, Attached, Summary, Reply, File;
};

TRow RowOf(int SN) {
  const std::string N = std::to_string(SN);
  return {N,
          "Ankara Valiliği İl Milli Eğitim Müdürlüğü Şube " + N,
          "İÇŞ-" + N,
          "Yazı",
          SN % 3 == 0 ? "" : "2 sayfa",
          "Öğrenci işleri çağrısı ve görevlendirme hakkında " + N,
          "C-" + N,
          "D-" + N};
}

// The register in the engine (through the program's own table) and in SQLite.
struct TRegisters {
  explicit TRegisters(int Rows) : Scratch("register-book-bench") {
    Folder = Scratch.Path + "/";
    {
      zeltim::TZELTIMQuery Query;
      korvadin::CreatePeriodTables(Query, Folder);
    }
    Table.SetDatabaseName(Folder);
    Table.SetTableName("Gelen");
    Table.Open();
    sqlite3_open(":memory:", &Sqlite);
    sqlite3_exec(Sqlite,
                 "CREATE TABLE Gelen (REF_ID INTEGER PRIMARY KEY, SN REAL UNIQUE, YER TEXT, NOSU "
                 "TEXT, TARIH TEXT, CINSI TEXT, EKI TEXT, OZU TEXT, CNO TEXT, DNO TEXT);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(Sqlite,
                       "INSERT INTO Gelen (SN, YER, NOSU, TARIH, CINSI, EKI, OZU, CNO, DNO) "
                       "VALUES (?, ?, ?, '2026-09-17', ?, ?, ?, ?, ?)",
                       -1, &Insert, nullptr);
    const zplat::TDateTime Day = zplat::EncodeDate(2026, 9, 17);
    for (int SN = 1; SN <= Rows; ++SN) {
      const TRow Row = RowOf(SN);
      Table.Append();
      Table.FieldByName("SN")->SetAsInteger(SN);
      Table.FieldByName("YER")->SetAsString(Row.Place);
      Table.FieldByName("NOSU")->SetAsString(Row.Number);
      Table.FieldByName("TARIH")->SetAsDateTime(Day);
      Table.FieldByName("CINSI")->SetAsString(Row.Kind);
      Table.FieldByName("EKI")->SetAsString(Row.Attached);
      Table.FieldByName("OZU")->SetAsString(Row.Summary);
      Table.FieldByName("CNO")->SetAsString(Row.Reply);
      Table.FieldByName("DNO")->SetAsString(Row.File);
      Table.Post();
      sqlite3_bind_int(Insert, 1, SN);
      const std::string* Texts[] = {&Row.Place,   &Row.Number, &Row.Kind, &Row.Attached,
                                    &Row.Summary, &Row.Reply,  &Row.File};
      for (int I = 0; I < 7; ++I)
        sqlite3_bind_text(Insert, I + 2, Texts[I]->c_str(), int(Texts[I]->size()),
                          SQLITE_TRANSIENT);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    sqlite3_exec(Sqlite, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TRegisters() {
    Table.Close();
    sqlite3_close(Sqlite);
  }

  zeltim::bench::TScratchFolder Scratch;
  std::string Folder;
  zeltim::TZELTIMTable Table;
  sqlite3* Sqlite = nullptr;
};

// Every row's report columns read as text, as the book's cells read them.
int64_t SqliteReadRows(sqlite3* Db) {
  sqlite3_stmt* Select = nullptr;
  sqlite3_prepare_v2(Db,
                     "SELECT SN, YER, NOSU, TARIH, CINSI, EKI, OZU, CNO, DNO FROM Gelen "
                     "ORDER BY REF_ID",
                     -1, &Select, nullptr);
  int64_t Bytes = 0;
  while (sqlite3_step(Select) == SQLITE_ROW)
    for (int I = 0; I < 9; ++I) Bytes += sqlite3_column_bytes(Select, I);
  sqlite3_finalize(Select);
  return Bytes;
}

void BM_RegisterBookToPdf(benchmark::State& State) {
  EnsureApplication();
  const int Rows = BookRows();
  TRegisters Registers(Rows);
  for (auto _ : State) {
    size_t PdfSize = 0, Pages = 0;
    const zeltim::bench::TPhase Engine = zeltim::bench::TimePhase([&] {
      korvadin::TRegisterReport Book(korvadin::TRegisterKind::rkIncoming, &Registers.Table);
      Book.Report.Generate();
      Pages = Book.Report.Document().Pages.size();
      PdfSize = zplat::PdfBytes(Book.Report.Document()).size();
    });
    int64_t Read = 0;
    const zeltim::bench::TPhase Sqlite =
        zeltim::bench::TimePhase([&] { Read = SqliteReadRows(Registers.Sqlite); });
    benchmark::DoNotOptimize(Read);
    zeltim::bench::ReportPhases(State, Engine, Sqlite, Rows);
    State.counters["pages"] = double(Pages);
    State.counters["pdf_mb"] = double(PdfSize) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_RegisterBookToPdf)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
